#pragma once

#include <QLockFile>
#include <QString>

#include <memory>

namespace window {

// One running copy per user: a lock file in the user's runtime directory, held for the life
// of the program. The system drops it with the process, so a copy that crashed or was killed
// never blocks the next start.
class InstanceLock {
public:
    // The lock's file in the user's runtime directory.
    static QString DefaultPath();

    explicit InstanceLock(QString path = DefaultPath());

    // True when another copy holds the lock; otherwise this copy takes it.
    bool anotherIsRunning();

    bool isHeld() const { return m_lock && m_lock->isLocked(); }
    QString path() const { return m_path; }

private:
    bool tryTake(const QString &path);

    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

} // namespace window
