#include "instance_lock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStandardPaths>

#include "platform.h"

namespace window {

struct InstanceLock::Held {
    std::unique_ptr<QLockFile> file;
};

namespace {

constexpr qint64 kYoungLockMs = 3000;

// A lock file whose owner cannot be read (empty or garbage) is left over by something other
// than a running copy, unless it is so young that its owner may still be writing it.
bool IsAbandoned(const QString &path)
{
    qint64 pid = 0;
    QString host, application;
    QLockFile probe(path);
    if (probe.getLockInfo(&pid, &host, &application)) {
        // Readable: QLockFile itself knows whether its owner still runs, except when the owner
        // it names is this very process, as after a copy was killed and the next start was
        // given its ID. Then only a lock of ours that holds the file makes it a live one.
        return pid == QCoreApplication::applicationPid() && !platform::IsFileLockHeld(path);
    }
    const QFileInfo info(path);
    if (!info.exists())
        return false;
    const qint64 age = info.lastModified().msecsTo(QDateTime::currentDateTime());
    if (age >= 0 && age < kYoungLockMs)
        return false;
    return !platform::IsFileLockHeld(path);
}

} // namespace

QString InstanceLock::DefaultPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir + QStringLiteral("/halvora.lock");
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
    return m_held && m_held->file && m_held->file->isLocked();
}

namespace {

bool TryTake(std::unique_ptr<QLockFile> &lock, const QString &path)
{
    lock = std::make_unique<QLockFile>(path);
    // Age alone never makes a lock stale: the widget runs for days.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return true;
    if (lock->error() == QLockFile::LockFailedError && IsAbandoned(path)) {
        lock->removeStaleLockFile();
        return lock->tryLock(0);
    }
    return false;
}

} // namespace

bool InstanceLock::anotherIsRunning()
{
    if (isHeld())
        return false;
    std::unique_ptr<QLockFile> &lock = m_held->file;
    if (TryTake(lock, m_path))
        return false;
    if (lock->error() == QLockFile::LockFailedError)
        return true;
    // The runtime directory cannot hold a lock (unwritable, missing): fall back to a per-user
    // lock in the temporary directory, and where that fails too, run rather than refuse.
    const QString fallback =
        QDir::tempPath() + QStringLiteral("/halvora-%1.lock").arg(platform::UserTag());
    if (TryTake(lock, fallback))
        return false;
    // In a folder shared by all users, a file of that name that someone else made says
    // nothing about our copies.
    return lock->error() == QLockFile::LockFailedError && platform::IsOwnedByUser(fallback);
}

} // namespace window
