// The one-copy lock of a Unix system: an flock on a file in a folder that belongs to the user
// alone. The kernel holds it for as long as the file stays open and drops it with the process
// however that ends, so no owner's PID or file age ever has to be guessed at.
#include "instance_lock.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace window {

struct InstanceLock::Held {
    int fd = -1;
    ~Held()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

namespace {

constexpr char kLockName[] = "halvora.lock";

// A folder that nobody but the user can enter or change.
bool IsPrivateFolder(const struct stat &info)
{
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

// An absolute path from the environment, or nothing: the XDG rules make a relative one invalid.
QByteArray AbsoluteFromEnvironment(const char *name)
{
    const QByteArray value = qgetenv(name);
    return value.startsWith('/') ? value : QByteArray();
}

// The session's runtime folder, where the system (logind, a login manager) made one for the
// user: owned by the user, closed to everyone else and writable.
QByteArray RuntimeFolder()
{
    const QByteArray path = AbsoluteFromEnvironment("XDG_RUNTIME_DIR");
    struct stat info {};
    if (path.isEmpty() || ::stat(path.constData(), &info) != 0 || !IsPrivateFolder(info) ||
        ::access(path.constData(), W_OK | X_OK) != 0)
        return {};
    return path;
}

// Without a usable runtime folder (su, sudo -u, ssh without a login manager, cron) the lock
// lives in a folder of our own under the user's cache home, never in a folder that other users
// share: whatever they leave there must not stop, freeze or spin our start.
QByteArray CacheFolder()
{
    QByteArray cache = AbsoluteFromEnvironment("XDG_CACHE_HOME");
    if (cache.isEmpty()) {
        const QByteArray home = AbsoluteFromEnvironment("HOME");
        if (home.isEmpty())
            return {};
        cache = home + "/.cache";
        ::mkdir(cache.constData(), 0700);
    }
    const QByteArray folder = cache + "/halvora";
    ::mkdir(folder.constData(), 0700);
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0 || !IsPrivateFolder(info))
        return {};
    return folder;
}

bool IsOurRegularFile(int fd)
{
    struct stat info {};
    return ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid();
}

// The lock file, opened without following a symlink and without blocking on a FIFO; -1 with
// errno set when what is there cannot be our lock.
int OpenLockFile(int folder)
{
    const int fd =
        ::openat(folder, kLockName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (!IsOurRegularFile(fd)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Whatever else sits at the lock's place in our own folder (a FIFO, a folder, a symlink, a
// file we cannot open) is a leftover: it is renamed, kept for whoever wants to look at it.
// Copies starting at the same instant take turns, so that none moves a lock file another has
// just made and taken.
void MoveLeftoverAside(int folder)
{
    if (::flock(folder, LOCK_EX) != 0)
        return;
    const int fd = OpenLockFile(folder);
    if (fd >= 0) {
        ::close(fd); // someone else already put a good one in its place
    } else {
        const QByteArray aside = QByteArray(kLockName) + ".moved-" +
                                 QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + '-' +
                                 QByteArray::number(::getpid());
        ::renameat(folder, kLockName, folder, aside.constData());
    }
    ::flock(folder, LOCK_UN);
}

bool IsStillAtItsPlace(int folder, int fd)
{
    struct stat there {};
    struct stat held {};
    return ::fstatat(folder, kLockName, &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &held) == 0 && there.st_dev == held.st_dev && there.st_ino == held.st_ino;
}

enum class Outcome { Taken, HeldByAnother, Unavailable };

Outcome Take(const QString &path, int &result)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0 || path.mid(slash + 1) != QLatin1String(kLockName))
        return Outcome::Unavailable;
    const QByteArray folderPath =
        QFile::encodeName(slash == 0 ? QStringLiteral("/") : path.left(slash));
    // What counts is the folder actually opened, whatever path led to it.
    const int folder = ::open(folderPath.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return Outcome::Unavailable;
    struct stat info {};
    Outcome outcome = Outcome::Unavailable;
    if (::fstat(folder, &info) == 0 && IsPrivateFolder(info)) {
        for (int attempt = 0; attempt < 3 && outcome == Outcome::Unavailable; ++attempt) {
            const int fd = OpenLockFile(folder);
            if (fd < 0) {
                MoveLeftoverAside(folder);
                continue;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                outcome = errno == EWOULDBLOCK ? Outcome::HeldByAnother : Outcome::Unavailable;
                ::close(fd);
                if (outcome == Outcome::HeldByAnother)
                    break;
            } else if (IsStillAtItsPlace(folder, fd)) {
                result = fd;
                outcome = Outcome::Taken;
            } else {
                ::close(fd); // moved away under us: take the one now in its place
            }
        }
    }
    ::close(folder);
    return outcome;
}

} // namespace

QString InstanceLock::DefaultPath()
{
    QByteArray folder = RuntimeFolder();
    if (folder.isEmpty())
        folder = CacheFolder();
    if (folder.isEmpty())
        return {};
    return QFile::decodeName(folder) + u'/' + QLatin1String(kLockName);
}

InstanceLock::InstanceLock(QString path)
    : m_path(std::move(path))
    , m_held(std::make_unique<Held>())
{}

InstanceLock::~InstanceLock() = default;
InstanceLock::InstanceLock(InstanceLock &&) noexcept = default;
InstanceLock &InstanceLock::operator=(InstanceLock &&) noexcept = default;

bool InstanceLock::isHeld() const
{
    return m_held && m_held->fd >= 0;
}

bool InstanceLock::anotherIsRunning()
{
    if (isHeld() || !m_held)
        return false;
    // Where no private folder can hold a lock, run rather than refuse: nothing that another
    // user can do then stops the start.
    return Take(m_path, m_held->fd) == Outcome::HeldByAnother;
}

} // namespace window
