// What only the Unix lock file has: its folder, what may be left at its place, other users.
#include "instance_lock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "child_process.h"
#include "unix_files.h"

#include <functional>
#include <string_view>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using window::InstanceLock;

using testsupport::As;
using testsupport::InChild;
using testsupport::LinkToZeros;
using testsupport::Native;
using testsupport::SetEnv;
using testsupport::WriteBytes;

constexpr uid_t kNobody = 65534;

void SetAge(const QString &path, int seconds)
{
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    utimes(Native(path).constData(), times);
}

// Whether a process holds the kernel lock on the file, asked the way a second copy would.
bool IsLockedByAnyone(const QString &path)
{
    const int fd = ::open(Native(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return locked;
}

class LockFileTest : public testing::Test {
public:
    QTemporaryDir dir;
    // in a folder of the user alone, as the lock must be
    QString path() const { return dir.path() + QStringLiteral("/private/halvora.lock"); }

    // A folder of the test's own, handed to the unprivileged user when the test runs as root.
    QString folder(const QString &name, mode_t mode, bool forNobody)
    {
        const QString made = dir.path() + u'/' + name;
        QDir().mkpath(made);
        if (forNobody && geteuid() == 0) {
            EXPECT_EQ(chown(Native(made).constData(), kNobody, kNobody), 0);
        }
        chmod(Native(made).constData(), mode);
        return made;
    }
    void SetUp() override
    {
        // the unprivileged user must reach the folders made below
        chmod(Native(dir.path()).constData(), 0755);
        folder(QStringLiteral("private"), 0700, false);
    }
    testsupport::SavedEnvironment environment{"XDG_RUNTIME_DIR", "XDG_CACHE_HOME", "HOME",
                                              "TMPDIR"};
};

// Taking, refusing and letting go are InstanceLockTest's on every system; here, that what
// holds it is the kernel's lock on the file, asked as a second copy would ask.
TEST_F(LockFileTest, TheKernelHoldsTheFileForAsLongAsItsHolderLives)
{
    {
        InstanceLock first(path());
        ASSERT_FALSE(first.anotherIsRunning());
        EXPECT_TRUE(IsLockedByAnyone(path()));
    }
    // The file stays: removing it could race with a copy that has just opened it and would
    // then hold a lock on a file no longer there. What matters is that nobody holds it.
    EXPECT_FALSE(IsLockedByAnyone(path()));
    InstanceLock next(path());
    EXPECT_FALSE(next.anotherIsRunning());
    EXPECT_TRUE(IsLockedByAnyone(path()));
}

TEST_F(LockFileTest, LockOfAKilledCopyDoesNotBlock)
{
    // The child takes the lock and dies without letting go, as under kill -9.
    ASSERT_EQ(InChild([this] {
                  auto *lock = new InstanceLock(path());
                  return !lock->anotherIsRunning();
              }),
              0);
    ASSERT_TRUE(QFile::exists(path()));
    InstanceLock next(path());
    EXPECT_FALSE(next.anotherIsRunning());
}

// What a crash, an older version or the user may have left at the lock's place. The kernel
// lock says whether a copy runs, so neither the content nor the age of a plain file counts
// (the old lock guessed from both, and a young empty file blocked), and anything that is not
// a plain file of the user is moved aside.
struct LeftoverRow {
    const char *tag;
    std::function<void(const QString &path)> leave;
    bool movedAside;
    As as = As::Us;
};

class LeftoverLockTest : public LockFileTest, public testing::WithParamInterface<LeftoverRow> {};

TEST_P(LeftoverLockTest, NeitherBlocksNorStopsTheNextCopyBeingRefused)
{
    const LeftoverRow &row = GetParam();
    const QString own = folder(QStringLiteral("own"), 0700, row.as == As::Unprivileged);
    const QString lockPath = own + QStringLiteral("/halvora.lock");
    row.leave(lockPath);
    if (row.as == As::Unprivileged && geteuid() == 0)
        lchown(Native(lockPath).constData(), kNobody, kNobody);
    EXPECT_EQ(InChild(
                  [&] {
                      InstanceLock first(lockPath);
                      InstanceLock second(lockPath);
                      return !first.anotherIsRunning() && first.isHeld() &&
                             second.anotherIsRunning();
                  },
                  row.as),
              0);
    const QStringList moved = QDir(own).entryList({QStringLiteral("halvora.lock.moved-*")},
                                                  QDir::AllEntries | QDir::System);
    EXPECT_EQ(moved.size(), row.movedAside ? 1 : 0) << moved.join(u' ').toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Leftovers, LeftoverLockTest, testing::Values(
    LeftoverRow{"old_garbage",   [](const QString &p) { WriteBytes(p, "\x01\x02garbage\xff\n\n"); SetAge(p, 60); }, false},
    LeftoverRow{"dead_pid",      [](const QString &p) { WriteBytes(p, "999999\nhalvora\n\n"); }, false},
    LeftoverRow{"young_empty",   [](const QString &p) { WriteBytes(p, ""); }, false},
    // a FIFO would block an open for reading for good
    LeftoverRow{"fifo",          [](const QString &p) { mkfifo(Native(p).constData(), 0600); }, true},
    LeftoverRow{"folder",        [](const QString &p) { QDir().mkpath(p); }, true},
    LeftoverRow{"dangling_link", [](const QString &p) { symlink("/nonexistent/halvora", Native(p).constData()); }, true},
    // reading zeros as a lock's content never ends
    LeftoverRow{"link_to_zero",  LinkToZeros, true},
    // a link to a file of the user would pass a check of the owner made through it
    LeftoverRow{"link_to_own_file", [](const QString &p) {
        WriteBytes(p + QStringLiteral(".target"), "");
        symlink(Native(p + QStringLiteral(".target")).constData(), Native(p).constData()); }, true},
    LeftoverRow{"unreadable_old_file", [](const QString &p) {
        WriteBytes(p, "12\n"); chmod(Native(p).constData(), 0); SetAge(p, 3600); }, true, As::Unprivileged}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

TEST_F(LockFileTest, AFolderOthersCanEnterHoldsNoLock)
{
    // Where anybody could put something at the lock's place, nothing there may decide: the
    // copy runs without a lock rather than refuse to start.
    const QString shared = folder(QStringLiteral("shared"), 01777, false);
    const QString lockPath = shared + QStringLiteral("/halvora.lock");
    WriteBytes(lockPath, "");
    InstanceLock lock(lockPath);
    EXPECT_FALSE(lock.anotherIsRunning());
    EXPECT_FALSE(lock.isHeld());
}

// Where the lock lives for each state of the runtime folder: only a runtime folder of the user
// alone holds it; otherwise a folder of ours under the cache home, never the shared
// temporary folder, where any user can plant whatever they like.
struct PlaceRow {
    const char *tag;
    std::function<QByteArray(LockFileTest &)> runtime; // XDG_RUNTIME_DIR, null to unset
    bool inRuntime;
};

class LockPlaceTest : public LockFileTest, public testing::WithParamInterface<PlaceRow> {};

TEST_P(LockPlaceTest, OnlyInAFolderOfTheUserAlone)
{
    if (geteuid() != 0 && GetParam().tag == std::string_view("someone_elses"))
        GTEST_SKIP() << "needs root to make a folder of another user";
    const QString temp = folder(QStringLiteral("tmp"), 01777, false);
    const QString cache = folder(QStringLiteral("cache"), 0755, true);
    // what other users left in the shared folders, including where Qt would make a
    // runtime folder of its own
    mkfifo(Native(temp + QStringLiteral("/halvora.lock")).constData(), 0666);
    mkfifo(Native(temp + QStringLiteral("/halvora-65534.lock")).constData(), 0666);
    QDir().mkpath(temp + QStringLiteral("/runtime-nobody"));
    qputenv("TMPDIR", Native(temp));
    qputenv("XDG_CACHE_HOME", Native(cache));
    const QByteArray runtime = GetParam().runtime(*this);
    SetEnv("XDG_RUNTIME_DIR", runtime);
    const QString expected = GetParam().inRuntime
                                 ? QFile::decodeName(runtime) + QStringLiteral("/halvora.lock")
                                 : cache + QStringLiteral("/halvora/halvora.lock");
    EXPECT_EQ(InChild(
                  [&] {
                      const QString place = InstanceLock::DefaultPath();
                      InstanceLock first(place), second(place);
                      struct stat info {};
                      return place == expected && !first.anotherIsRunning() && first.isHeld() &&
                             second.anotherIsRunning() &&
                             stat(Native(place.section(u'/', 0, -2)).constData(), &info) == 0 &&
                             (info.st_mode & 0777) == 0700 && info.st_uid == getuid();
                  },
                  As::Unprivileged),
              0)
        << "expected the lock at " << expected.toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runtime, LockPlaceTest, testing::Values(
    PlaceRow{"own_private", [](LockFileTest &t) { return Native(t.folder(QStringLiteral("run"), 0700, true)); }, true},
    PlaceRow{"unset",       [](LockFileTest &) { return QByteArray(); }, false},
    PlaceRow{"relative",    [](LockFileTest &) { return QByteArray("run"); }, false},
    PlaceRow{"missing",     [](LockFileTest &t) { return Native(t.dir.path() + QStringLiteral("/none")); }, false},
    PlaceRow{"a_file",      [](LockFileTest &t) {
        WriteBytes(t.dir.path() + QStringLiteral("/file"), ""); return Native(t.dir.path() + QStringLiteral("/file")); }, false},
    PlaceRow{"world_writable", [](LockFileTest &t) { return Native(t.folder(QStringLiteral("run"), 0777, true)); }, false},
    PlaceRow{"unwritable",  [](LockFileTest &t) { return Native(t.folder(QStringLiteral("run"), 0500, true)); }, false},
    // made first by someone else, as anybody can in the temporary folder
    PlaceRow{"someone_elses", [](LockFileTest &t) { return Native(t.folder(QStringLiteral("run"), 0700, false)); }, false}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

TEST_F(LockFileTest, WithoutACacheHomeTheFolderIsUnderHome)
{
    const QString home = folder(QStringLiteral("home"), 0700, false);
    qunsetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_CACHE_HOME");
    qputenv("HOME", Native(home));
    EXPECT_EQ(InstanceLock::DefaultPath(), home + QStringLiteral("/.cache/halvora/halvora.lock"));
    qunsetenv("HOME");
    EXPECT_EQ(InstanceLock::DefaultPath(), QString()) << "no home, no lock: the copy runs";
}

} // namespace
