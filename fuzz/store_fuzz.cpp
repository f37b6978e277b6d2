// The store's read path over any file: the input becomes the settings file, then the three
// fields are read back as the window's "Last Sittings" reads them.
#include "check.h"
#include "fields.h"
#include "store.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

std::string g_root;
std::string g_file;
long g_written = 0;

void RemoveScratch()
{
    ::unlink(g_file.c_str());
    ::rmdir((g_root + "/Halvora").c_str());
    ::rmdir(g_root.c_str());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The store's location is fixed at its first use, so the scratch folder must be in place
    // before anything reads it; the caller's own XDG_CONFIG_HOME is never used.
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/halvora-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        std::abort();
    g_root = pattern;
    ::mkdir((g_root + "/Halvora").c_str(), 0700);
    g_file = g_root + "/Halvora/Halvora.conf";
    ::setenv("XDG_CONFIG_HOME", g_root.c_str(), 1);
    std::atexit(RemoveScratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const int fd = ::open(g_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(size == 0 || ::write(fd, data, size) == ssize_t(size));
    // Qt keeps a parsed file while its size and time stamp stay the same; a new time for every
    // input makes it read each one instead of the one before.
    ++g_written;
    const timeval stamp[2] = {
        {1'000'000'000 + g_written, 0},
        {1'000'000'000 + g_written, 0}
    };
    ::futimes(fd, stamp);
    ::close(fd);

    // Texts need not be valid UTF-16: Qt passes a hand-edited file's stray bytes through, and
    // the window only ever reads them as numbers.
    const std::array<QString, 3> texts = settings::ReadAllFields();
    for (const QString &text : texts)
        (void)settings::CodeOfText(text.toStdString());

    // Read again from the unchanged file (Qt's cached copy this time): the same three texts.
    FUZZ_CHECK(settings::ReadAllFields() == texts);
    return 0;
}
