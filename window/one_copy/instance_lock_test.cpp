#include "instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

// The lock on every system: one holder at a time, and the system lets go with the holder,
// however it ends. What only the Unix lock file has (left-over files, folders it cannot write)
// is in instance_lock_unix_test.cpp.

namespace {

using window::InstanceLock;

constexpr char kHoldEnv[] = "HALVORA_TEST_HOLD_LOCK";

class InstanceLockTest : public testing::Test {
protected:
    // Locks of this test's own, apart from the user's real one and from tests running at once:
    // a file in a folder of its own on Unix (made closed to others, as the lock needs), a name
    // of its own on Windows.
    QString name(const QString &which = QString()) const
    {
        const QString folder = which.isEmpty() ? m_dir.path() : m_dir.path() + u'/' + which;
        QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return folder + QStringLiteral("/halvora.lock");
    }

private:
    QTemporaryDir m_dir;
};

TEST_F(InstanceLockTest, FirstCopyTakesTheLockSecondIsRefused)
{
    InstanceLock first(name());
    ASSERT_FALSE(first.anotherIsRunning());
    EXPECT_TRUE(first.isHeld());
    InstanceLock second(name());
    EXPECT_TRUE(second.anotherIsRunning());
    EXPECT_FALSE(second.isHeld());
    EXPECT_FALSE(first.anotherIsRunning()) << "asking again must not lose the lock";
}

TEST_F(InstanceLockTest, LockEndsWithItsHolder)
{
    {
        InstanceLock first(name());
        ASSERT_FALSE(first.anotherIsRunning());
    }
    InstanceLock next(name());
    EXPECT_FALSE(next.anotherIsRunning());
}

TEST_F(InstanceLockTest, OtherNamesAreOtherLocks)
{
    InstanceLock first(name());
    ASSERT_FALSE(first.anotherIsRunning());
    InstanceLock other(name(QStringLiteral("-other")));
    EXPECT_FALSE(other.anotherIsRunning());
}

TEST_F(InstanceLockTest, LeftOverFileNamingThisVeryProcessDoesNotBlock)
{
    // What a copy killed by the system leaves where the lock is a file that names its holder,
    // found by a next start that was given the same process ID: no other copy runs.
    QFile file(name());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
               QCoreApplication::applicationName().toUtf8() + '\n' +
               QSysInfo::machineHostName().toUtf8() + '\n');
    file.close();
    InstanceLock lock(name());
    EXPECT_FALSE(lock.anotherIsRunning());
    QFile::remove(name());
}

TEST_F(InstanceLockTest, LockOfAKilledProcessDoesNotBlock)
{
    // A real process, killed by the system (SIGKILL, TerminateProcess) while it holds the lock.
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kHoldEnv), name());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(child.waitForStarted(60'000)) << child.errorString().toStdString();
    while (!child.readAllStandardOutput().contains("held"))
        ASSERT_TRUE(child.waitForReadyRead(60'000)) << "the child never took the lock";
    InstanceLock meanwhile(name());
    EXPECT_TRUE(meanwhile.anotherIsRunning()) << "the child's lock did not hold";

    child.kill();
    ASSERT_TRUE(child.waitForFinished(60'000));
    InstanceLock next(name());
    EXPECT_FALSE(next.anotherIsRunning());
    EXPECT_TRUE(next.isHeld());
}

// The child of LockOfAKilledProcessDoesNotBlock: takes the lock, says so, and waits to be
// killed holding it.
[[noreturn]] void HoldUntilKilled(const QString &name)
{
    auto *lock = new InstanceLock(name); // never freed: the process dies holding it
    if (lock->anotherIsRunning())
        std::exit(3);
    std::fputs("held\n", stdout);
    std::fflush(stdout);
    for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(60));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv); // for the program's own path, which the child runs
    if (const QString name = qEnvironmentVariable(kHoldEnv); !name.isEmpty())
        HoldUntilKilled(name);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
