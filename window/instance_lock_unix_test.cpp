// What only the Unix lock file has: a file that outlives its holder, left-over files of every
// kind, and a runtime folder that cannot hold it.
#include "instance_lock.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "child_process.h"

#include <functional>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

using window::InstanceLock;

using testsupport::As;
using testsupport::InChild;

void SetAge(const QString &path, int seconds)
{
    timeval times[2];
    gettimeofday(&times[0], nullptr);
    times[0].tv_sec -= seconds;
    times[1] = times[0];
    utimes(QFile::encodeName(path).constData(), times);
}

class LockFileTest : public testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.path() + QStringLiteral("/halvora.lock"); }

    // A runtime folder the unprivileged user cannot write, and a temporary folder of this test's
    // own for the fallback, so that no other test shares it.
    QString unwritableRuntime()
    {
        const QString runtime = dir.path() + QStringLiteral("/runtime");
        const QString temp = dir.path() + QStringLiteral("/tmp");
        QDir().mkpath(runtime);
        QDir().mkpath(temp);
        chmod(QFile::encodeName(dir.path()).constData(), 0755);
        chmod(QFile::encodeName(runtime).constData(), 0555);
        chmod(QFile::encodeName(temp).constData(), 01777);
        qputenv("TMPDIR", QFile::encodeName(temp));
        return runtime;
    }
    void TearDown() override { qunsetenv("TMPDIR"); }
};

TEST_F(LockFileTest, FileGoesWithItsHolder)
{
    {
        InstanceLock first(path());
        ASSERT_FALSE(first.anotherIsRunning());
        EXPECT_TRUE(QFile::exists(path()));
    }
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(LockFileTest, FileOfACopyThatDiedDoesNotBlock)
{
    // The child takes the lock and leaves without letting go: its file stays behind.
    ASSERT_EQ(InChild([this] {
                  auto *lock = new InstanceLock(path());
                  return !lock->anotherIsRunning();
              }),
              0);
    ASSERT_TRUE(QFile::exists(path()));
    InstanceLock next(path());
    EXPECT_FALSE(next.anotherIsRunning());
}

struct LeftoverRow {
    const char *tag;
    QByteArray content;
    int ageSeconds;
    bool blocks;
};

class LeftoverLockTest : public LockFileTest, public testing::WithParamInterface<LeftoverRow> {};

TEST_P(LeftoverLockTest, OnlyAYoungUnreadableLockBlocks)
{
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().content);
    file.close();
    SetAge(path(), GetParam().ageSeconds);
    InstanceLock lock(path());
    EXPECT_EQ(lock.anotherIsRunning(), GetParam().blocks);
    EXPECT_EQ(lock.isHeld(), !GetParam().blocks);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Files, LeftoverLockTest, testing::Values(
    LeftoverRow{"old_garbage",   "\x01\x02garbage\xff\n\n", 60, false},
    LeftoverRow{"old_empty",     "",                        60, false},
    LeftoverRow{"dead_pid",      "999999\nhalvora\n\n",     0,  false},
    // an empty file a second old may be a copy starting this instant that has not yet
    // written its name into it
    LeftoverRow{"young_empty",   "",                        0,  true}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

TEST_F(LockFileTest, UnwritableRuntimeDirectoryStillStarts)
{
    const QString lockPath = unwritableRuntime() + QStringLiteral("/halvora.lock");
    EXPECT_EQ(InChild(
                  [&] {
                      InstanceLock first(lockPath);
                      InstanceLock second(lockPath);
                      // the fallback lock still keeps a second copy out
                      return !first.anotherIsRunning() && first.isHeld() &&
                             second.anotherIsRunning();
                  },
                  As::Unprivileged),
              0);
    EXPECT_FALSE(QFile::exists(lockPath));
}

TEST_F(LockFileTest, SomeoneElsesFileInTheSharedFallbackDoesNotBlock)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file of another user";
    const QString runtime = unwritableRuntime();
    // planted by another user (root here) where "nobody" falls back to
    const QString planted = QDir::tempPath() + QStringLiteral("/halvora-65534.lock");
    QFile file(planted);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("not a lock of ours");
    file.close();
    const int status = InChild(
        [&] { return !InstanceLock(runtime + QStringLiteral("/halvora.lock")).anotherIsRunning(); },
        As::Unprivileged);
    QFile::remove(planted);
    EXPECT_EQ(status, 0);
}

} // namespace
