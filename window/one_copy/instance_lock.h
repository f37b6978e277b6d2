#pragma once

#include <QString>

#include <memory>

namespace window {

// One running copy per user, held for the life of the program. The system drops the lock with
// the process, so a copy that crashed or was killed never blocks the next start.
class InstanceLock {
public:
    // Where the user's own lock lives on this system: a file on Unix, the name of a kernel
    // object on Windows (any other name gives a lock of its own, as a test needs). On Unix the
    // user's own lock is held in more than one place at once, and this names the first: a fixed
    // one under HOME that every start of that home finds.
    static QString DefaultPath();

    explicit InstanceLock(QString path = DefaultPath());
    ~InstanceLock();
    InstanceLock(InstanceLock &&) noexcept;
    InstanceLock &operator=(InstanceLock &&) noexcept;

    // True when another copy holds the lock; otherwise this copy takes it.
    bool anotherIsRunning();

    bool isHeld() const;
    QString path() const { return m_path; }

private:
    // What the system holds for us while we own the lock; one kind per system.
    struct Held;

    QString m_path;
    std::unique_ptr<Held> m_held;
};

} // namespace window
