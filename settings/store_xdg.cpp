// The store of a Linux or BSD desktop: an INI file under the XDG config home, read and written
// by Qt's QSettings once its place has been checked.
#include "store.h"

#include "user_files.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

namespace userfiles = settings::userfiles;

// The store is three short texts and a place. A file far larger than that at its place is not
// ours (a log or a disk image saved there by mistake): reading it would hold up the start and
// every save would read and write it all again, so it reads as empty and is never written. The
// limit still leaves room for a great many keys that someone keeps beside ours.
constexpr qint64 kLargestStore = 16 * 1024 * 1024;

QByteArray Native(const QString &path)
{
    return QFile::encodeName(path);
}

// Where the store is kept, or "" where this run keeps its choices to itself. The XDG
// base-directory rules: a relative XDG_CONFIG_HOME is invalid and ignored, and without a home
// folder (none named, or one that is not there) there is no place for the store at all (never
// "/.config"). A home of another user
// (root started with the user's HOME) must be left no file of this run's.
QString StorePath()
{
    QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configHome.startsWith(u'/')) {
        const QString home = qEnvironmentVariable("HOME");
        configHome = home.startsWith(u'/') && !userfiles::IsHomeMissing()
                         ? home + QStringLiteral("/.config")
                         : QString();
    }
    if (configHome.isEmpty() || userfiles::IsHomeOfAnotherUser())
        return {};
    const QString name = QString::fromUtf8(kApplication.data(), qsizetype(kApplication.size()));
    return configHome + u'/' + name + u'/' + name + QStringLiteral(".conf");
}

// What a program with no store of its own saved, for as long as it runs.
QVariantMap &SessionValues()
{
    static QVariantMap values;
    return values;
}

enum class Kind { Missing, PlainFile, Other };

// What is at the path once symlinks are followed: a store in a dotfiles folder, linked from
// the config home, is a plain file like any other. A FIFO would block the widget for good on
// its first read, a device (/dev/zero) would feed it without end, and a store reached through a
// folder that another user may change (a config home in /tmp, a home open to all) may be a link
// they planted to a file of the user's, which a save would rewrite.
Kind KindOf(const QString &path)
{
    const QByteArray native = Native(path);
    if (!userfiles::IsReachedSafely(native.toStdString()))
        return Kind::Other;
    struct stat info {};
    if (::stat(native.constData(), &info) != 0)
        return errno == ENOENT ? Kind::Missing : Kind::Other;
    return S_ISREG(info.st_mode) && info.st_size <= kLargestStore ? Kind::PlainFile : Kind::Other;
}

// The file that a write through the path lands in, symlinks followed as Qt's own saving does.
QString TargetOf(const QString &path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 32 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.absoluteFilePath();
}

struct Stamp {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const Stamp &) const = default;
};

std::optional<Stamp> StampOf(const QString &path)
{
    struct stat info {};
    if (::stat(Native(path).constData(), &info) != 0)
        return std::nullopt;
    return Stamp{info.st_dev, info.st_ino};
}

bool IsOwnedByUs(const QString &path)
{
    struct stat info {};
    return ::stat(Native(path).constData(), &info) == 0 && info.st_uid == ::geteuid();
}

// Each save is made in a folder of its own beside the store, flocked for as long as the save
// lasts; the system lets go of the flock with the process, however it ends.
std::string SaveFolderPrefix(const QString &name)
{
    return '.' + Native(name).toStdString() + ".saving-";
}

// The save folder, flocked by us, or -1. A save that removed it before we held it gets none.
int OpenSaveFolder(int parent, const std::string &name)
{
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat held {};
    struct stat there {};
    if (fd >= 0 && (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &held) != 0 ||
                    held.st_uid != ::geteuid() ||
                    ::fstatat(parent, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 ||
                    held.st_ino != there.st_ino || held.st_dev != there.st_dev)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A save killed on the way (kill -9, a power cut) leaves its folder, with a copy of the whole
// store in it. Whatever such folder no save holds is one of these.
void RemoveLeftoverSaves(const QString &folder, const QString &name)
{
    const std::string prefix = SaveFolderPrefix(name);
    const int parent = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0)
        return;
    DIR *listing = ::fdopendir(::dup(parent));
    while (const dirent *entry = listing ? ::readdir(listing) : nullptr) {
        const std::string entryName = entry->d_name;
        if (!entryName.starts_with(prefix))
            continue;
        if (const int fd = OpenSaveFolder(parent, entryName); fd >= 0) {
            std::error_code error;
            std::filesystem::remove_all(Native(folder).toStdString() + '/' + entryName, error);
            ::close(fd);
        }
    }
    if (listing)
        ::closedir(listing);
    ::close(parent);
}

// Qt keeps what a QSettings was told in a cache that every later QSettings of the same file
// shares, and keeps it there when writing the file failed: the next read would show a value
// the file never took, and the next write would put it over whatever the file holds by then.
// So each change is made on a copy of the file under a path of its own, used once, and the
// copy replaces the file only once Qt has written it.
bool WriteThroughCopy(const QString &target, const QVariantMap &values, bool fileExists)
{
    QByteArray content;
    QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner;
    if (fileExists) {
        QFile file(target);
        // A file the user may not write stays as it is, even where its folder would allow
        // replacing it; so does one of another user's, which a save would hand to this one.
        if (!IsOwnedByUs(target) || !file.open(QIODevice::ReadWrite))
            return false;
        content = file.readAll();
        permissions = file.permissions();
    }
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    if (!userfiles::MakeFolders(Native(folder).toStdString()) || !IsOwnedByUs(folder))
        return false;
    RemoveLeftoverSaves(folder, targetInfo.fileName());

    std::string saveFolder =
        Native(folder).toStdString() + '/' + SaveFolderPrefix(targetInfo.fileName()) + "XXXXXX";
    if (!::mkdtemp(saveFolder.data()))
        return false;
    const int parent = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int held =
        parent < 0 ? -1 : OpenSaveFolder(parent, saveFolder.substr(saveFolder.rfind('/') + 1));
    if (parent >= 0)
        ::close(parent);
    const QString copyPath =
        QFile::decodeName(QByteArray::fromStdString(saveFolder)) + u'/' + targetInfo.fileName();
    bool written = false;
    if (QFile copy(copyPath); held >= 0 && copy.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const bool copied = copy.write(content) == content.size() && copy.flush();
        copy.close();
        if (copied) {
            const std::optional<Stamp> before = StampOf(copyPath);
            QSettings store(copyPath, QSettings::IniFormat);
            for (auto value = values.begin(); value != values.end(); ++value)
                store.setValue(value.key(), value.value());
            store.sync();
            // Qt replaces a file it wrote in full, so a new file at the copy's name is the
            // proof that it did; its status alone keeps an earlier complaint about the content
            // it read.
            const std::optional<Stamp> after = StampOf(copyPath);
            written =
                store.status() != QSettings::AccessError && before && after && *after != *before;
        }
        written = written && QFile::setPermissions(copyPath, permissions) &&
                  ::rename(Native(copyPath).constData(), Native(target).constData()) == 0;
    }
    std::error_code error;
    std::filesystem::remove_all(saveFolder, error);
    if (held >= 0)
        ::close(held);
    return written;
}

} // namespace

QVariantMap ReadValues(const QStringList &keys)
{
    QVariantMap values;
    const QString path = StorePath();
    if (path.isEmpty()) {
        for (const QString &key : keys)
            if (SessionValues().contains(key))
                values.insert(key, SessionValues().value(key));
        return values;
    }
    if (KindOf(path) != Kind::PlainFile)
        return values;
    // Opened afresh each time, so that a file edited by hand while the widget runs is seen.
    const QSettings store(path, QSettings::IniFormat);
    for (const QString &key : keys)
        if (const QVariant value = store.value(key); value.isValid())
            values.insert(key, value);
    return values;
}

bool WriteValues(const QVariantMap &values)
{
    const QString path = StorePath();
    if (path.isEmpty()) {
        SessionValues().insert(values);
        return true;
    }
    const Kind kind = KindOf(path);
    if (kind == Kind::Other)
        return false;
    return WriteThroughCopy(TargetOf(path), values, kind == Kind::PlainFile);
}

} // namespace settings
