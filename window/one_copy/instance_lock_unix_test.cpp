// What only the Unix lock file has: its folder, what may be left at its place, other users.
#include "instance_lock.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "child_process.h"
#include "unix_files.h"

#include <chrono>
#include <functional>
#include <string_view>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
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
    bool anotherUsers = false; // left root's, where the user is nobody
};

class LeftoverLockTest : public LockFileTest, public testing::WithParamInterface<LeftoverRow> {};

TEST_P(LeftoverLockTest, NeitherBlocksNorStopsTheNextCopyBeingRefused)
{
    const LeftoverRow &row = GetParam();
    if (row.anotherUsers && geteuid() != 0)
        GTEST_SKIP() << "needs root to leave a file of another user";
    const QString own = folder(QStringLiteral("own"), 0700, row.as == As::Unprivileged);
    const QString lockPath = own + QStringLiteral("/halvora.lock");
    row.leave(lockPath);
    if (row.as == As::Unprivileged && geteuid() == 0 && !row.anotherUsers)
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
        WriteBytes(p, "12\n"); chmod(Native(p).constData(), 0); SetAge(p, 3600); }, true, As::Unprivileged},
    // readable, and lockable so, but another user's: not a lock of ours
    LeftoverRow{"another_users_file", [](const QString &p) {
        WriteBytes(p, ""); chmod(Native(p).constData(), 0644); }, true, As::Unprivileged, true}),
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

// Where a start's HOME and XDG variables point: names of the fixture's folders, "" for unset.
// Each start of the same user may see others (a desktop start, one from su -, ssh or cron).
struct Environment {
    const char *home = "home";
    const char *runtime = "";
    const char *cache = "";
    const char *tmp = "tmp";
};

class PlacesTest : public LockFileTest {
public:
    void SetUp() override
    {
        LockFileTest::SetUp();
        for (const char *name : {"home", "home2", "run", "run2"})
            folder(QString::fromLatin1(name), 0700, true);
        for (const char *name : {"cache", "cache2"})
            folder(QString::fromLatin1(name), 0755, true);
        for (const char *name : {"tmp", "tmp2"})
            folder(QString::fromLatin1(name), 01777, false);
    }
    QString at(const char *name) const { return dir.path() + u'/' + QString::fromLatin1(name); }
    void use(const Environment &environment) const
    {
        const auto set = [this](const char *variable, const char *name) {
            SetEnv(variable, *name ? Native(at(name)) : QByteArray());
        };
        set("HOME", environment.home);
        set("XDG_RUNTIME_DIR", environment.runtime);
        set("XDG_CACHE_HOME", environment.cache);
        set("TMPDIR", environment.tmp);
    }
    // The one place under the home that every start of that home finds.
    QString homeLock(const char *home = "home") const
    {
        return at(home) + QStringLiteral("/.cache/halvora/halvora.lock");
    }
    // The lock files in a folder that more than one home may share, named after their home.
    QStringList sharedLocks(const QString &folder) const
    {
        return QDir(folder).entryList({QStringLiteral("halvora*.lock")}, QDir::Files);
    }
};

// Two starts of one user, the second with another environment: one home is one widget, however
// the two starts were made; another home is another profile, with a widget of its own.
struct EnvironmentRow {
    const char *tag;
    Environment first;
    Environment second;
    bool secondRefused;
    const char *madePrivate = ""; // a base folder that did not exist, made with mode 0700
};

class EnvironmentTest : public PlacesTest, public testing::WithParamInterface<EnvironmentRow> {};

TEST_P(EnvironmentTest, OneHomeIsOneWidget)
{
    const EnvironmentRow &row = GetParam();
    EXPECT_EQ(InChild(
                  [&] {
                      use(row.first);
                      InstanceLock first(InstanceLock::DefaultPath());
                      const bool firstRuns = !first.anotherIsRunning();
                      use(row.second);
                      InstanceLock second(InstanceLock::DefaultPath());
                      return firstRuns && second.anotherIsRunning() == row.secondRefused;
                  },
                  As::Unprivileged),
              0);
    for (const char *tmp : {"tmp", "tmp2"})
        EXPECT_TRUE(QDir(at(tmp)).isEmpty()) << "the shared temporary folder holds no lock";
    if (*row.madePrivate) {
        struct stat info {};
        ASSERT_EQ(stat(Native(at(row.madePrivate)).constData(), &info), 0) << "not made";
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Starts, EnvironmentTest, testing::Values(
    EnvironmentRow{"desktop_then_terminal",  {"home", "run", "cache"}, {"home", "", ""}, true},
    EnvironmentRow{"terminal_then_desktop",  {"home", "", ""}, {"home", "run", "cache"}, true},
    EnvironmentRow{"another_cache_home",     {"home", "", "cache"}, {"home", "", "cache2"}, true},
    EnvironmentRow{"another_runtime_folder", {"home", "run", ""}, {"home", "run2", ""}, true},
    EnvironmentRow{"another_tmpdir",         {"home", "", "", "tmp"}, {"home", "", "", "tmp2"}, true},
    // a new account, or a profile that sets it to a folder nobody made yet
    EnvironmentRow{"cache_home_not_made_yet", {"", "", "home/.local/cache"}, {"", "", "home/.local/cache"}, true, "home/.local/cache"},
    EnvironmentRow{"without_a_home",         {"", "run", ""}, {"", "run", ""}, true},
    EnvironmentRow{"another_home_same_session", {"home", "run", "cache"}, {"home2", "run", "cache"}, false},
    // nowhere to hold a lock: the copy runs rather than refuse
    EnvironmentRow{"nowhere_at_all",         {"", "", ""}, {"", "", ""}, false}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

// Each state of the runtime folder: only a runtime folder of the user alone holds a lock, and
// whatever it is, the place under the home holds one too; never the shared temporary folder,
// where any user can plant whatever they like.
struct PlaceRow {
    const char *tag;
    std::function<QByteArray(LockFileTest &)> runtime; // XDG_RUNTIME_DIR, null to unset
    bool inRuntime;
};

class LockPlaceTest : public PlacesTest, public testing::WithParamInterface<PlaceRow> {};

TEST_P(LockPlaceTest, OnlyInAFolderOfTheUserAlone)
{
    if (geteuid() != 0 && GetParam().tag == std::string_view("someone_elses"))
        GTEST_SKIP() << "needs root to make a folder of another user";
    const QString temp = at("tmp");
    // what other users left in the shared folders, including where Qt would make a
    // runtime folder of its own
    mkfifo(Native(temp + QStringLiteral("/halvora.lock")).constData(), 0666);
    mkfifo(Native(temp + QStringLiteral("/halvora-65534.lock")).constData(), 0666);
    QDir().mkpath(temp + QStringLiteral("/runtime-nobody"));
    const QStringList planted =
        QDir(temp).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    use({"home", "", "cache", "tmp"});
    const QByteArray runtime = GetParam().runtime(*this);
    SetEnv("XDG_RUNTIME_DIR", runtime);
    const QString expected = homeLock();
    EXPECT_EQ(InChild(
                  [&] {
                      const QString place = InstanceLock::DefaultPath();
                      InstanceLock first(place), second(place);
                      struct stat info {};
                      return place == expected && !first.anotherIsRunning() && first.isHeld() &&
                             second.anotherIsRunning() &&
                             stat(Native(place.section(u'/', 0, -2)).constData(), &info) == 0 &&
                             (info.st_mode & 0777) == 0700 && info.st_uid == getuid() &&
                             IsLockedByAnyone(place);
                  },
                  As::Unprivileged),
              0)
        << "expected the lock at " << expected.toStdString();
    const QString runtimeFolder = QFile::decodeName(runtime);
    EXPECT_EQ(QFileInfo(runtimeFolder).isDir() && runtimeFolder.startsWith(u'/') &&
                  !sharedLocks(runtimeFolder).isEmpty(),
              GetParam().inRuntime);
    EXPECT_EQ(sharedLocks(at("cache") + QStringLiteral("/halvora")).size(), 1);
    EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
              planted);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runtime, LockPlaceTest, testing::Values(
    PlaceRow{"own_private", [](LockFileTest &t) { return Native(t.folder(QStringLiteral("rt"), 0700, true)); }, true},
    PlaceRow{"unset",       [](LockFileTest &) { return QByteArray(); }, false},
    PlaceRow{"relative",    [](LockFileTest &) { return QByteArray("rt"); }, false},
    PlaceRow{"missing",     [](LockFileTest &t) { return Native(t.dir.path() + QStringLiteral("/none")); }, false},
    PlaceRow{"a_file",      [](LockFileTest &t) {
        WriteBytes(t.dir.path() + QStringLiteral("/file"), ""); return Native(t.dir.path() + QStringLiteral("/file")); }, false},
    PlaceRow{"world_writable", [](LockFileTest &t) { return Native(t.folder(QStringLiteral("rt"), 0777, true)); }, false},
    // a runtime folder is the user's alone: its group may neither enter nor write it
    PlaceRow{"open_to_its_group", [](LockFileTest &t) { return Native(t.folder(QStringLiteral("rt"), 0770, true)); }, false},
    PlaceRow{"readable_by_all", [](LockFileTest &t) { return Native(t.folder(QStringLiteral("rt"), 0755, true)); }, false},
    PlaceRow{"unwritable",  [](LockFileTest &t) { return Native(t.folder(QStringLiteral("rt"), 0500, true)); }, false},
    // made first by someone else, as anybody can in the temporary folder
    PlaceRow{"someone_elses", [](LockFileTest &t) { return Native(t.folder(QStringLiteral("rt"), 0700, false)); }, false}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

// The folder the lock is kept in under the home, and the folders on the way to it: the user's
// own folder is the user's to put right, anything another user could change holds no lock, and
// nothing is made in a home of another user.
struct OwnFolderRow {
    const char *tag;
    std::function<void(PlacesTest &)> make;
    bool held;
    mode_t modeAfter = 0;     // of home/.cache/halvora, where it is checked
    As as = As::Unprivileged; // the user: nobody, or root where another user's folder is nobody's
};

class OwnFolderTest : public PlacesTest, public testing::WithParamInterface<OwnFolderRow> {};

TEST_P(OwnFolderTest, TheUsersToPutRightOthersNotToTrust)
{
    const OwnFolderRow &row = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make the folders of two users";
    GetParam().make(*this);
    const QString lock = homeLock();
    EXPECT_EQ(InChild(
                  [&] {
                      use({"home", "", "", "tmp"});
                      InstanceLock first(InstanceLock::DefaultPath()), second(lock);
                      return !first.anotherIsRunning() && first.isHeld() == row.held &&
                             second.anotherIsRunning() == row.held;
                  },
                  row.as),
              0);
    if (row.modeAfter != 0) {
        struct stat info {};
        ASSERT_EQ(lstat(Native(at("home") + QStringLiteral("/.cache/halvora")).constData(), &info),
                  0);
        EXPECT_EQ(info.st_mode & 07777, row.modeAfter);
    }
}

// Makes home/<path> with the mode, for "nobody" (the user) or for root (another user).
void Make(PlacesTest &t, const char *path, mode_t mode, bool users = true)
{
    const QString made = t.at("home") + u'/' + QString::fromLatin1(path);
    QDir().mkpath(made);
    if (users)
        chown(Native(made).constData(), kNobody, kNobody);
    chmod(Native(made).constData(), mode);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Folders, OwnFolderTest, testing::Values(
    // as a copy of the home that kept no modes leaves it
    OwnFolderRow{"loose_after_a_copy", [](PlacesTest &t) { Make(t, ".cache", 0755); Make(t, ".cache/halvora", 0755); }, true, 0700},
    OwnFolderRow{"open_to_all",        [](PlacesTest &t) { Make(t, ".cache", 0700); Make(t, ".cache/halvora", 0777); }, true, 0700},
    // what another user put in it while it was open is moved aside
    OwnFolderRow{"sticky_with_a_plant", [](PlacesTest &t) {
        Make(t, ".cache", 0700); Make(t, ".cache/halvora", 01777);
        mkfifo(Native(t.homeLock()).constData(), 0666); }, true, 0700},
    OwnFolderRow{"cache_missing",      [](PlacesTest &) {}, true, 0700},
    OwnFolderRow{"someone_elses",      [](PlacesTest &t) { Make(t, ".cache", 0755); Make(t, ".cache/halvora", 0700, false); }, false, 0700},
    // a home of another user's (root's here) holds nothing of ours, even a folder of the user's
    OwnFolderRow{"in_a_home_of_another_user", [](PlacesTest &t) {
        chown(Native(t.at("home")).constData(), 0, 0); chmod(Native(t.at("home")).constData(), 0755);
        Make(t, ".cache", 0755, false); Make(t, ".cache/halvora", 0700); }, false, 0700},
    // root's own home, with a private folder of another user's where the lock's would be
    OwnFolderRow{"someone_elses_in_roots_home", [](PlacesTest &t) {
        chown(Native(t.at("home")).constData(), 0, 0); Make(t, ".cache", 0700, false);
        Make(t, ".cache/halvora", 0700); }, false, 0700, As::Us},
    OwnFolderRow{"a_link_to_a_folder", [](PlacesTest &t) {
        Make(t, ".cache", 0700); Make(t, "elsewhere", 0755);
        symlink(Native(t.at("home") + QStringLiteral("/elsewhere")).constData(),
                Native(t.at("home") + QStringLiteral("/.cache/halvora")).constData()); }, false},
    OwnFolderRow{"a_file",             [](PlacesTest &t) {
        Make(t, ".cache", 0700); WriteBytes(t.at("home") + QStringLiteral("/.cache/halvora"), ""); }, false},
    // another user may rename a folder of ours out of one that they can write, and put theirs
    OwnFolderRow{"cache_open_to_all",  [](PlacesTest &t) { Make(t, ".cache", 0777); }, false},
    OwnFolderRow{"home_open_to_all",   [](PlacesTest &t) { chmod(Native(t.at("home")).constData(), 0777); }, false},
    OwnFolderRow{"home_of_another_user", [](PlacesTest &t) {
        chown(Native(t.at("home")).constData(), 0, 0); chmod(Native(t.at("home")).constData(), 0777); }, false}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

TEST_F(PlacesTest, RootStartedWithAUsersHomeLeavesNothingThere)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    // sudo -E: root's copy sees the user's HOME, runtime folder and cache home
    use({"home", "run", "cache", "tmp"});
    {
        InstanceLock roots(InstanceLock::DefaultPath());
        EXPECT_FALSE(roots.anotherIsRunning()) << "nothing of the user's stops root's copy";
        EXPECT_FALSE(roots.isHeld());
    }
    for (const char *name : {"home", "run", "cache"}) {
        QDirIterator entries(at(name),
                             QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                             QDirIterator::Subdirectories);
        while (entries.hasNext())
            ADD_FAILURE() << "root left " << entries.next().toStdString();
    }
    EXPECT_EQ(InChild(
                  [&] {
                      InstanceLock first(InstanceLock::DefaultPath()),
                          second(InstanceLock::DefaultPath());
                      return !first.anotherIsRunning() && second.anotherIsRunning();
                  },
                  As::Unprivileged),
              0)
        << "the user's own starts are one widget afterwards";
}

// Removed while the copy runs (a cache cleaner, rm -rf ~/.cache, the file in the runtime folder
// deleted): the copy takes its place again, so the next start is still refused.
struct RemovedRow {
    const char *tag;
    std::function<QString(PlacesTest &)> remove; // returns the lock file that is gone
};

class RemovedWhileRunningTest : public PlacesTest,
                                public testing::WithParamInterface<RemovedRow> {};

TEST_P(RemovedWhileRunningTest, TheCopyTakesItsPlaceAgain)
{
    use({"home", "run", "", "tmp"});
    // root's own folders here: the copy runs in this process, whose event loop sees the removal
    for (const char *name : {"home", "run"})
        chown(Native(at(name)).constData(), geteuid(), getegid());
    InstanceLock running(InstanceLock::DefaultPath());
    ASSERT_FALSE(running.anotherIsRunning());
    const QString gone = GetParam().remove(*this);
    ASSERT_FALSE(IsLockedByAnyone(gone)) << "the removal left the lock in its place";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!IsLockedByAnyone(gone) && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(IsLockedByAnyone(gone)) << "not taken again: " << gone.toStdString();
    InstanceLock next(gone);
    EXPECT_TRUE(next.anotherIsRunning());
}

QString RuntimeLock(PlacesTest &t)
{
    return t.at("run") + u'/' + t.sharedLocks(t.at("run")).value(0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Removals, RemovedWhileRunningTest, testing::Values(
    RemovedRow{"lock_file", [](PlacesTest &t) { QFile::remove(t.homeLock()); return t.homeLock(); }},
    RemovedRow{"whole_cache", [](PlacesTest &t) {
        QDir(t.at("home") + QStringLiteral("/.cache")).removeRecursively(); return t.homeLock(); }},
    RemovedRow{"lock_folder_renamed", [](PlacesTest &t) {
        const QString folder = t.at("home") + QStringLiteral("/.cache/halvora");
        QFile::rename(folder, folder + QStringLiteral(".old")); return t.homeLock(); }},
    RemovedRow{"lock_file_replaced", [](PlacesTest &t) {
        WriteBytes(t.homeLock() + QStringLiteral(".new"), "");
        ::rename(Native(t.homeLock() + QStringLiteral(".new")).constData(), Native(t.homeLock()).constData());
        return t.homeLock(); }},
    RemovedRow{"runtime_lock_file", [](PlacesTest &t) {
        const QString lock = RuntimeLock(t); QFile::remove(lock); return lock; }}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

// A copy whose lock file a cache cleaner removed, still holding the removed file, and not yet
// holding one at the path again (here it never does: no event loop runs in its process). A
// start then makes a new file and takes it; it must see the running copy all the same, and only
// a copy of its own home.
struct HeldRemovedRow {
    const char *tag;
    Environment first;
    std::function<void(PlacesTest &)> remove;
    Environment second;
    bool secondRefused;
};

class HeldRemovedTest : public PlacesTest, public testing::WithParamInterface<HeldRemovedRow> {};

TEST_P(HeldRemovedTest, AStartSeesTheRunningCopyThroughTheRemovedFile)
{
    const HeldRemovedRow &row = GetParam();
    int ready[2];
    int done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    const pid_t running = fork();
    if (running == 0) {
        alarm(60);
        close(ready[0]);
        close(done[1]);
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(3);
        // as after the exec of a program started as that user: its /proc entries are its own
        prctl(PR_SET_DUMPABLE, 1);
        use(row.first);
        InstanceLock first(InstanceLock::DefaultPath());
        if (first.anotherIsRunning())
            _exit(1);
        char byte = 'x';
        if (write(ready[1], &byte, 1) != 1)
            _exit(2);
        read(done[0], &byte, 1); // until the test is done
        _exit(0);
    }
    close(ready[1]);
    close(done[0]);
    char byte = 0;
    ASSERT_EQ(read(ready[0], &byte, 1), 1) << "the first copy did not start";
    row.remove(*this);
    EXPECT_EQ(InChild(
                  [&] {
                      use(row.second);
                      InstanceLock second(InstanceLock::DefaultPath());
                      return second.anotherIsRunning() == row.secondRefused;
                  },
                  As::Unprivileged),
              0);
    close(done[1]);
    close(ready[0]);
    int status = 0;
    waitpid(running, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Removals, HeldRemovedTest, testing::Values(
    HeldRemovedRow{"lock_file", {"home", "", ""}, [](PlacesTest &t) { QFile::remove(t.homeLock()); },
                   {"home", "", ""}, true},
    HeldRemovedRow{"whole_cache", {"home", "", ""}, [](PlacesTest &t) {
        QDir(t.at("home") + QStringLiteral("/.cache")).removeRecursively(); }, {"home", "", ""}, true},
    HeldRemovedRow{"whole_cache_desktop_then_terminal", {"home", "run", "cache"}, [](PlacesTest &t) {
        QDir(t.at("home") + QStringLiteral("/.cache")).removeRecursively(); }, {"home", "", ""}, true},
    HeldRemovedRow{"whole_cache_terminal_then_desktop", {"home", "", ""}, [](PlacesTest &t) {
        QDir(t.at("home") + QStringLiteral("/.cache")).removeRecursively(); }, {"home", "run", "cache"}, true},
    HeldRemovedRow{"lock_file_replaced", {"home", "", ""}, [](PlacesTest &t) {
        WriteBytes(t.homeLock() + QStringLiteral(".new"), "");
        ::rename(Native(t.homeLock() + QStringLiteral(".new")).constData(), Native(t.homeLock()).constData()); },
        {"home", "", ""}, true},
    // another home is another profile: its removed lock stops nobody else
    HeldRemovedRow{"another_homes_lock", {"home2", "", ""}, [](PlacesTest &t) {
        QFile::remove(t.homeLock("home2")); }, {"home", "", ""}, false}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

// A runtime folder that cannot hold a lock leaves the other places to decide.
struct UnusableRow {
    const char *tag;
    const char *options; // of the tmpfs mounted as the runtime folder
    unsigned long flags;
};

class UnusableRuntimeTest : public PlacesTest, public testing::WithParamInterface<UnusableRow> {
public:
    void TearDown() override
    {
        if (mounted)
            umount2(Native(at("run")).constData(), MNT_DETACH);
    }
    bool mounted = false;
};

TEST_P(UnusableRuntimeTest, TheNextPlaceHoldsTheLock)
{
    mounted = ::mount("tmpfs", Native(at("run")).constData(), "tmpfs", GetParam().flags,
                      GetParam().options) == 0;
    if (!mounted)
        GTEST_SKIP() << "cannot mount a tmpfs here";
    // root's, as the mounted folder is
    chown(Native(at("home")).constData(), geteuid(), getegid());
    use({"home", "run", "", "tmp"});
    EXPECT_EQ(InChild([&] {
                  InstanceLock first(InstanceLock::DefaultPath()),
                      second(InstanceLock::DefaultPath());
                  return !first.anotherIsRunning() && first.isHeld() && second.anotherIsRunning();
              }),
              0);
    EXPECT_TRUE(sharedLocks(at("run")).isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Runtime, UnusableRuntimeTest, testing::Values(
    // the tmpfs's own folder takes its one inode
    UnusableRow{"out_of_inodes", "size=64k,nr_inodes=1,mode=0700", 0},
    UnusableRow{"read_only",     "size=64k,mode=0700", MS_RDONLY}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

// Any process of the user may hold the folder's flock, which is the turn at moving a leftover
// aside, for as long as it likes: the start goes on without that place instead of waiting for
// good (with SIGTERM caught by then, it could not even be ended).
TEST_F(LockFileTest, AFolderHeldByAnotherProcessDoesNotHoldUpTheStart)
{
    const QString lock = path();
    mkfifo(Native(lock).constData(), 0600);
    const int folder = ::open(Native(dir.path() + QStringLiteral("/private")).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(folder, LOCK_EX), 0);
    EXPECT_EQ(InChild(
                  [&] {
                      InstanceLock start(lock);
                      return !start.anotherIsRunning() && !start.isHeld();
                  },
                  As::Us, 30),
              0)
        << "the start waited for the folder's flock";
    ::close(folder);
    InstanceLock later(lock);
    EXPECT_FALSE(later.anotherIsRunning());
    EXPECT_TRUE(later.isHeld()) << "once the folder is free, the leftover is moved aside";
}

// Each start that finds a leftover moves it aside; only the newest few are kept.
TEST_F(LockFileTest, OnlyTheNewestLeftoversAreKept)
{
    const QString lock = path();
    const QString moved = lock + QStringLiteral(".moved-");
    // six starts ago and older, as a folder with something in it, a FIFO and plain files
    QDir().mkpath(moved + QStringLiteral("1000-1/inside"));
    mkfifo(Native(moved + QStringLiteral("2000-1")).constData(), 0600);
    for (const char *rest : {"3000-1", "4000-1", "5000-1", "6000-1"})
        WriteBytes(moved + QString::fromLatin1(rest), "");
    mkfifo(Native(lock).constData(), 0600);
    InstanceLock start(lock);
    EXPECT_FALSE(start.anotherIsRunning());
    const QStringList kept =
        QDir(dir.path() + QStringLiteral("/private"))
            .entryList({QStringLiteral("halvora.lock.moved-*")}, QDir::AllEntries | QDir::System);
    EXPECT_EQ(kept.size(), 3) << kept.join(u' ').toStdString();
    for (const char *newest : {"5000-1", "6000-1"})
        EXPECT_TRUE(kept.contains(moved.section(u'/', -1) + QString::fromLatin1(newest)))
            << kept.join(u' ').toStdString();
}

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
