// Where the store is looked for, what is found there, and what a failed save leaves behind.
#include "store.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "child_process.h"
#include "unix_files.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using settings::Field;
using settings::ReadAllFields;
using settings::SaveField;
using Texts = std::array<QString, 3>;
using testsupport::LinkToZeros;
using testsupport::Native;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

class StorePathsTest : public testing::Test {
public:
    QTemporaryDir dir;
    QString configHome() const { return dir.path() + QStringLiteral("/config"); }
    QString storeDir() const { return configHome() + QStringLiteral("/Halvora"); }
    QString storePath() const { return storeDir() + QStringLiteral("/Halvora.conf"); }

protected:
    void SetUp() override
    {
        chmod(Native(dir.path()).constData(), 0755);
        QDir().mkpath(storeDir());
        qputenv("XDG_CONFIG_HOME", Native(configHome()));
        qputenv("HOME", Native(dir.path() + QStringLiteral("/home")));
    }
    testsupport::SavedEnvironment environment{"XDG_CONFIG_HOME", "HOME"};
};

// Something other than a plain file where the store belongs: a FIFO would block the first
// read for good, a device of zeros would never end. Each reads as empty, returns at once and is
// never written.
struct OddStoreRow {
    const char *tag;
    std::function<void(const QString &path)> make;
};

class OddStoreTest : public StorePathsTest, public testing::WithParamInterface<OddStoreRow> {};

TEST_P(OddStoreTest, ReadsEmptyAndIsNeverWritten)
{
    GetParam().make(storePath());
    const auto entries = [this] {
        return QDir(storeDir()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    };
    const QStringList before = entries();
    EXPECT_EQ(ReadAllFields(), (Texts{"", "", ""}));
    EXPECT_FALSE(SaveField(Field::Text1, QStringLiteral("3")));
    EXPECT_EQ(ReadAllFields(), (Texts{"", "", ""}));
    const QFileInfo after(storePath());
    EXPECT_FALSE(after.isFile() && !after.isSymLink()) << "the odd thing was replaced";
    EXPECT_EQ(entries(), before) << "a save left something beside it";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Places, OddStoreTest, testing::Values(
    OddStoreRow{"fifo",         [](const QString &p) { mkfifo(Native(p).constData(), 0600); }},
    OddStoreRow{"folder",       [](const QString &p) { QDir().mkpath(p); }},
    OddStoreRow{"link_to_zeros", LinkToZeros},
    OddStoreRow{"link_to_fifo", [](const QString &p) {
        mkfifo(Native(p + QStringLiteral(".fifo")).constData(), 0600);
        symlink(Native(p + QStringLiteral(".fifo")).constData(), Native(p).constData()); }}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

TEST_F(StorePathsTest, AStoreLinkedFromADotfilesFolderIsSavedThroughTheLink)
{
    const QString dotfiles = dir.path() + QStringLiteral("/dotfiles/Halvora.conf");
    WriteBytes(dotfiles, "[Other]\nkeep=yes\n[Settings]\nSaveInText1=4\n");
    ASSERT_EQ(symlink(Native(dotfiles).constData(), Native(storePath()).constData()), 0);
    EXPECT_EQ(ReadAllFields(), (Texts{"4", "", ""}));
    EXPECT_TRUE(SaveField(Field::Text2, QStringLiteral("7")));
    EXPECT_TRUE(QFileInfo(storePath()).isSymLink());
    const QByteArray saved = ReadBytes(dotfiles);
    EXPECT_TRUE(saved.contains("keep=yes") && saved.contains("SaveInText2=7")) << saved.data();
    EXPECT_EQ(ReadAllFields(), (Texts{"4", "7", ""}));
}

TEST_F(StorePathsTest, WithoutAHomeNothingIsWrittenAndChoicesLastTheSession)
{
    qunsetenv("HOME");
    qunsetenv("XDG_CONFIG_HOME");
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    EXPECT_TRUE(SaveField(Field::Text1, QStringLiteral(" 5 ")));
    EXPECT_EQ(ReadAllFields(), (Texts{"5", "", ""}));
    QDir::setCurrent(here);
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/.config/Halvora")));
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*Halvora*")}).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(storePath()));
}

TEST_F(StorePathsTest, ARelativeConfigHomeIsIgnored)
{
    const QString home = dir.path() + QStringLiteral("/home");
    QDir().mkpath(home);
    const QString here = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    qputenv("XDG_CONFIG_HOME", "config");
    EXPECT_TRUE(SaveField(Field::Text3, QStringLiteral("11")));
    QDir::setCurrent(here);
    EXPECT_FALSE(QFileInfo::exists(storePath())) << "saved under the current folder";
    EXPECT_TRUE(ReadBytes(home + QStringLiteral("/.config/Halvora/Halvora.conf"))
                    .contains("SaveInText3=11"));
}

// A save that the store refuses is not shown by "Last Sittings", and no later save brings it
// back over what the file holds by then (here edited by hand in between).
TEST_F(StorePathsTest, ARefusedSaveLeavesNothingBehind)
{
    WriteBytes(storePath(), "[Settings]\nSaveInText1=4\n");
    if (geteuid() == 0) {
        chown(Native(storeDir()).constData(), 65534, 65534);
        chown(Native(storePath()).constData(), 65534, 65534);
    }
    const QString folder = storeDir(), file = storePath();
    EXPECT_EQ(testsupport::InChild(
                  [&] {
                      const bool saved = SaveField(Field::Text1, QStringLiteral("6"));
                      chmod(Native(folder).constData(), 0555); // no new file can be made
                      const bool refused = !SaveField(Field::Text1, QStringLiteral("7"));
                      const Texts shown = ReadAllFields();
                      QFile edit(file);
                      edit.open(QIODevice::WriteOnly | QIODevice::Truncate);
                      edit.write("[Settings]\nSaveInText1=5\n");
                      testsupport::StampAsNewWrite(edit);
                      edit.close();
                      const Texts edited = ReadAllFields();
                      chmod(Native(folder).constData(), 0755);
                      const bool next = SaveField(Field::Text2, QStringLiteral("2"));
                      const Texts after = ReadAllFields();
                      return saved && refused && shown == Texts{"6", "", ""} &&
                             edited == Texts{"5", "", ""} && next && after == Texts{"5", "2", ""};
                  },
                  testsupport::As::Unprivileged),
              0);
    EXPECT_TRUE(ReadBytes(storePath()).contains("SaveInText1=5"));
}

} // namespace

namespace {

using testsupport::SetEnv;

constexpr uid_t kNobody = 65534;

void GiveToNobody(const QString &path)
{
    lchown(Native(path).constData(), kNobody, kNobody);
}

// A file of the user's that a store reached through a folder of someone else's may be a link
// to: a save through it would rewrite it as INI.
constexpr char kVictim[] = "# the user's own\n[Settings]\nSaveInText1=4\nexport KEEP=1\n";

// The store's folders as another user may have left them. The user is root here (the folders
// every path starts in are root's), "another user" is nobody.
struct ReachRow {
    const char *tag;
    std::function<void(StorePathsTest &, const QString &victim)> make;
    bool trusted;
};

class ReachTest : public StorePathsTest, public testing::WithParamInterface<ReachRow> {};

TEST_P(ReachTest, OnlyFoldersNoOtherUserCanChangeLeadToTheStore)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make the folders of another user";
    const QString victim = dir.path() + QStringLiteral("/victim/.bashrc");
    WriteBytes(victim, kVictim);
    QDir(storeDir()).removeRecursively();
    GetParam().make(*this, victim);
    if (GetParam().trusted) {
        EXPECT_EQ(ReadAllFields(), (Texts{"4", "", ""}));
        EXPECT_TRUE(SaveField(Field::Text2, QStringLiteral("7")));
        EXPECT_EQ(ReadAllFields(), (Texts{"4", "7", ""}));
    } else {
        EXPECT_EQ(ReadAllFields(), (Texts{"", "", ""}));
        EXPECT_FALSE(SaveField(Field::Text2, QStringLiteral("7")));
        EXPECT_EQ(ReadBytes(victim), QByteArray(kVictim)) << "the user's file was rewritten";
    }
}

// Plants the store's folder, made by another user, with the store a link to the victim.
void PlantLink(StorePathsTest &t, const QString &victim)
{
    QDir().mkpath(t.storeDir());
    symlink(Native(victim).constData(), Native(t.storePath()).constData());
    GiveToNobody(t.storePath());
    GiveToNobody(t.storeDir());
}

void ConfigHomeMode(StorePathsTest &t, mode_t mode, gid_t group = 0)
{
    QDir().mkpath(t.configHome());
    chown(Native(t.configHome()).constData(), 0, group);
    chmod(Native(t.configHome()).constData(), mode);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Folders, ReachTest, testing::Values(
    // XDG_CONFIG_HOME=/tmp/x, where x was left open to all
    ReachRow{"config_home_open_to_all", [](StorePathsTest &t, const QString &v) {
        ConfigHomeMode(t, 0777); PlantLink(t, v); }, false},
    // the sticky bit guards only what is the user's: this folder is another user's
    ReachRow{"sticky_config_home_folder_planted", [](StorePathsTest &t, const QString &v) {
        ConfigHomeMode(t, 01777); PlantLink(t, v); }, false},
    ReachRow{"sticky_config_home_own_folder", [](StorePathsTest &t, const QString &v) {
        ConfigHomeMode(t, 01777); QDir().mkpath(t.storeDir());
        symlink(Native(v).constData(), Native(t.storePath()).constData()); }, true},
    ReachRow{"home_open_to_all", [](StorePathsTest &t, const QString &v) {
        qunsetenv("XDG_CONFIG_HOME");
        const QString home = t.dir.path() + QStringLiteral("/home");
        QDir().mkpath(home + QStringLiteral("/.config/Halvora"));
        chmod(Native(home).constData(), 0777);
        symlink(Native(v).constData(), Native(home + QStringLiteral("/.config/Halvora/Halvora.conf")).constData());
        GiveToNobody(home + QStringLiteral("/.config/Halvora/Halvora.conf")); }, false},
    ReachRow{"config_home_of_another_user", [](StorePathsTest &t, const QString &v) {
        ConfigHomeMode(t, 0755); PlantLink(t, v); GiveToNobody(t.configHome()); }, false},
    ReachRow{"group_writable_for_others", [](StorePathsTest &t, const QString &v) {
        ConfigHomeMode(t, 0775, 100); PlantLink(t, v); }, false},
    // what the user made there is no safer: anyone in the group may have replaced it
    ReachRow{"group_writable_for_others_own_folder", [](StorePathsTest &t, const QString &v) {
        ConfigHomeMode(t, 0775, 100); QDir().mkpath(t.storeDir());
        symlink(Native(v).constData(), Native(t.storePath()).constData()); }, false},
    // a link of another user's in a sticky folder, to a folder of root's that looks trusted
    ReachRow{"sticky_config_home_planted_link", [](StorePathsTest &t, const QString &v) {
        ConfigHomeMode(t, 01777);
        const QString elsewhere = t.dir.path() + QStringLiteral("/elsewhere");
        QDir().mkpath(elsewhere);
        symlink(Native(v).constData(), Native(elsewhere + QStringLiteral("/Halvora.conf")).constData());
        symlink(Native(elsewhere).constData(), Native(t.storeDir()).constData());
        GiveToNobody(t.storeDir()); }, false},
    // a user-private group is the user's alone, as where the umask is 002
    ReachRow{"group_writable_own_group", [](StorePathsTest &t, const QString &v) {
        ConfigHomeMode(t, 0775, 0); QDir().mkpath(t.storeDir());
        symlink(Native(v).constData(), Native(t.storePath()).constData()); }, true},
    // a link of the user's own, but into a folder that anybody may change
    ReachRow{"link_into_a_folder_open_to_all", [](StorePathsTest &t, const QString &v) {
        chmod(Native(QFileInfo(v).path()).constData(), 0777);
        QDir().mkpath(t.storeDir());
        symlink(Native(v).constData(), Native(t.storePath()).constData()); }, false},
    ReachRow{"link_into_own_dotfiles", [](StorePathsTest &t, const QString &v) {
        QDir().mkpath(t.storeDir());
        symlink(Native(v).constData(), Native(t.storePath()).constData()); }, true}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

// Accounts and a group made for one test and removed with it, as root only: the user, with a
// private group of a name of its own, and another holder of that group. (Root's own group is
// left alone: tests running beside this one rely on it being root's alone.)
class ThrowawayAccounts {
public:
    explicit ThrowawayAccounts(const std::string &peerGroups)
    {
        const std::string tag = std::to_string(getpid());
        const std::string group = "hvg" + tag;
        m_made = Run("groupadd " + group) && Add("hvu" + tag, "-g " + group) &&
                 Add("hvp" + tag, peerGroups + group);
        if (const passwd *user = m_made ? getpwnam(("hvu" + tag).c_str()) : nullptr) {
            uid = user->pw_uid;
            gid = user->pw_gid;
        }
        m_group = group;
    }
    ~ThrowawayAccounts()
    {
        for (const std::string &name : m_names)
            Run("userdel " + name);
        Run("groupdel " + m_group);
    }
    ThrowawayAccounts(const ThrowawayAccounts &) = delete;
    ThrowawayAccounts &operator=(const ThrowawayAccounts &) = delete;
    bool made() const { return m_made && uid != 0; }
    uid_t uid = 0;
    gid_t gid = 0;

private:
    static bool Run(const std::string &command)
    {
        return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
    }
    bool Add(const std::string &name, const std::string &groups)
    {
        if (!Run("useradd -M -N -d /nonexistent -s /usr/sbin/nologin " + groups + ' ' + name))
            return false;
        m_names.insert(m_names.begin(), name);
        return true;
    }
    std::vector<std::string> m_names;
    std::string m_group;
    bool m_made = false;
};

// The user's primary group is not the user's own where another account has it too, as its
// primary group (never listed among the group's members) or as a member: a link planted in a
// folder that group may write is not followed. Where nobody else has it, it is.
struct PeerRow {
    const char *tag;
    const char *peerGroups; // of the other account, as useradd takes them, before the group's name
    bool trusted;
};

class GroupPeerTest : public StorePathsTest, public testing::WithParamInterface<PeerRow> {};

TEST_P(GroupPeerTest, AGroupAnotherAccountHasIsNotTheUsersOwn)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make accounts";
    const ThrowawayAccounts accounts(GetParam().peerGroups);
    ASSERT_TRUE(accounts.made()) << "useradd or groupadd failed";
    const QString victim = dir.path() + QStringLiteral("/victim/.bashrc");
    WriteBytes(victim, kVictim);
    for (const QString &path : {QFileInfo(victim).path(), victim, configHome(), storeDir()})
        chown(Native(path).constData(), accounts.uid, accounts.gid);
    chmod(Native(storeDir()).constData(), 0775);
    symlink(Native(victim).constData(), Native(storePath()).constData());
    lchown(Native(storePath()).constData(), accounts.uid, accounts.gid);
    const bool trusted = GetParam().trusted;
    EXPECT_EQ(testsupport::InChild([&] {
                  if (setgroups(0, nullptr) != 0 || setgid(accounts.gid) != 0 ||
                      setuid(accounts.uid) != 0)
                      return false;
                  if (!trusted)
                      return ReadAllFields() == Texts{"", "", ""} &&
                             !SaveField(Field::Text2, QStringLiteral("7"));
                  return ReadAllFields() == Texts{"4", "", ""} &&
                         SaveField(Field::Text2, QStringLiteral("7"));
              }),
              0);
    EXPECT_EQ(ReadBytes(victim).contains("SaveInText2=7"), trusted);
}

INSTANTIATE_TEST_SUITE_P(Peers, GroupPeerTest,
                         testing::Values(PeerRow{"primary_group", "-g ", false},
                                         PeerRow{"member", "-g 100 -G ", false},
                                         PeerRow{"nobody_else", "-g 100 -c ", true}),
                         [](const auto &info) { return std::string(info.param.tag); });

// Whether a save makes the store's folder: only where it would be trusted once made, and never
// a home that is not there, nor anything in one. The user is root here, "another user" nobody.
struct MakingRow {
    const char *tag;
    std::function<void(StorePathsTest &)> make;
    bool made;
    bool saved;
};

class StoreMakingTest : public StorePathsTest, public testing::WithParamInterface<MakingRow> {};

TEST_P(StoreMakingTest, TheFolderIsMadeOnlyWhereItWouldBeTrusted)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make the folders of another user";
    QDir(storeDir()).removeRecursively();
    GetParam().make(*this);
    EXPECT_EQ(SaveField(Field::Text1, QStringLiteral("6")), GetParam().saved);
    EXPECT_EQ(QFileInfo::exists(storeDir()), GetParam().made);
    EXPECT_FALSE(QFileInfo::exists(dir.path() + QStringLiteral("/missing"))) << "a home was made";
    if (GetParam().made) {
        EXPECT_EQ(QFileInfo(storeDir()).permissions() & 0x0077, 0) << "not private";
        EXPECT_EQ(ReadAllFields()[0], QStringLiteral("6"));
    }
}

void MissingHome(StorePathsTest &t, bool configHomeThere)
{
    const QString home = t.dir.path() + QStringLiteral("/missing/x");
    qputenv("HOME", Native(home));
    if (configHomeThere)
        qputenv("XDG_CONFIG_HOME", Native(home + QStringLiteral("/.config")));
    else
        qunsetenv("XDG_CONFIG_HOME");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Folders, StoreMakingTest, testing::Values(
    MakingRow{"config_home_open_to_all", [](StorePathsTest &t) { ConfigHomeMode(t, 0777); }, false, false},
    // the sticky bit keeps what the user makes there the user's
    MakingRow{"sticky_config_home", [](StorePathsTest &t) { ConfigHomeMode(t, 01777); }, true, true},
    MakingRow{"group_writable_for_others", [](StorePathsTest &t) { ConfigHomeMode(t, 0775, 100); }, false, false},
    MakingRow{"group_writable_own_group", [](StorePathsTest &t) { ConfigHomeMode(t, 0775, 0); }, true, true},
    MakingRow{"config_home_of_another_user", [](StorePathsTest &t) {
        ConfigHomeMode(t, 0755); GiveToNobody(t.configHome()); }, false, false},
    MakingRow{"config_home_not_made_yet", [](StorePathsTest &t) {
        QDir(t.configHome()).removeRecursively(); }, true, true},
    // no store at all: the choice lasts the run
    MakingRow{"home_not_there", [](StorePathsTest &t) { MissingHome(t, false); }, false, true},
    MakingRow{"config_home_in_a_home_not_there", [](StorePathsTest &t) { MissingHome(t, true); }, false, false}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

// Root started with the user's HOME (sudo -E): the choices last the run, and the home is left
// no file of root's.
TEST_F(StorePathsTest, AHomeOfAnotherUserIsLeftAsItIs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const QString home = dir.path() + QStringLiteral("/home");
    const QString store = home + QStringLiteral("/.config/Halvora/Halvora.conf");
    WriteBytes(store, "[Settings]\nSaveInText1=4\n");
    for (const QString &path :
         {home, home + QStringLiteral("/.config"), QFileInfo(store).path(), store})
        GiveToNobody(path);
    qputenv("HOME", Native(home));
    for (const QByteArray &configHome : {QByteArray(), Native(home + QStringLiteral("/.config"))}) {
        SetEnv("XDG_CONFIG_HOME", configHome);
        EXPECT_TRUE(SaveField(Field::Text1, QStringLiteral("6")));
        EXPECT_EQ(ReadAllFields(), (Texts{"6", "", ""})) << "the choice lasts the run";
    }
    EXPECT_EQ(ReadBytes(store), QByteArray("[Settings]\nSaveInText1=4\n"));
    QDirIterator entries(home,
                         QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        const QString entry = entries.next();
        EXPECT_EQ(QFileInfo(entry).ownerId(), kNobody) << "root left " << entry.toStdString();
    }
}

TEST_F(StorePathsTest, AStoreFileOfAnotherUserIsNotReplaced)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    WriteBytes(storePath(), "[Settings]\nSaveInText1=4\n");
    GiveToNobody(storePath());
    EXPECT_EQ(ReadAllFields(), (Texts{"4", "", ""}));
    EXPECT_FALSE(SaveField(Field::Text1, QStringLiteral("6")));
    EXPECT_EQ(QFileInfo(storePath()).ownerId(), kNobody);
    EXPECT_EQ(ReadBytes(storePath()), QByteArray("[Settings]\nSaveInText1=4\n"));
}

// The store's folder must be the user's own: one of root's that the user's group may write is
// not a place to save in, nor is a save folder of another user's one to clear.
TEST_F(StorePathsTest, FoldersOfOthersBesideTheStoreAreNotOurs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    chown(Native(storeDir()).constData(), 0, kNobody);
    chmod(Native(storeDir()).constData(), 0775);
    const QString folder = storeDir();
    EXPECT_EQ(testsupport::InChild([&] { return !SaveField(Field::Text1, QStringLiteral("6")); },
                                   testsupport::As::Unprivileged),
              0)
        << "saved in a folder of root's";
    EXPECT_FALSE(QFileInfo::exists(storePath()));
    chown(Native(storeDir()).constData(), 0, 0);
    chmod(Native(storeDir()).constData(), 0700);
    const QString others = storeDir() + QStringLiteral("/.Halvora.conf.saving-theirs");
    WriteBytes(others + QStringLiteral("/Halvora.conf"), "theirs");
    GiveToNobody(others + QStringLiteral("/Halvora.conf"));
    GiveToNobody(others);
    EXPECT_TRUE(SaveField(Field::Text1, QStringLiteral("6")));
    EXPECT_TRUE(QFileInfo::exists(others + QStringLiteral("/Halvora.conf")))
        << "a save folder of another user's was cleared";
}

// A save killed on the way leaves its copy of the store behind; the next save clears every one
// that no living save holds.
TEST_F(StorePathsTest, ACopyLeftByAKilledSaveGoesWithTheNextSave)
{
    QByteArray big = "[Settings]\nSaveInText1=4\n[Other]\n";
    for (int line = 0; big.size() < 5'000'000; ++line)
        big += "key" + QByteArray::number(line) + '=' + QByteArray(60, 'x') + '\n';
    WriteBytes(storePath(), big);
    const auto beside = [this] {
        QStringList names =
            QDir(storeDir())
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeOne(QStringLiteral("Halvora.conf"));
        return names;
    };
    for (int kill = 0; kill < 3; ++kill) {
        const pid_t saver = fork();
        if (saver == 0) {
            alarm(60);
            for (int text = 0;; ++text)
                SaveField(Field::Text3, QString::number(text));
        }
        // killed once a save of its own has begun
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        const QStringList before = beside();
        const auto begun = [&] {
            const QStringList now = beside();
            return std::any_of(now.begin(), now.end(),
                               [&](const QString &name) { return !before.contains(name); });
        };
        while (!begun() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ::kill(saver, SIGKILL);
        waitpid(saver, nullptr, 0);
    }
    ASSERT_FALSE(beside().isEmpty()) << "no save was caught on the way";
    // a save under way in another process is left to finish
    const QString underWay = storeDir() + QStringLiteral("/.Halvora.conf.saving-living");
    QDir().mkpath(underWay);
    const int held = ::open(Native(underWay).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    EXPECT_TRUE(SaveField(Field::Text1, QStringLiteral("6")));
    EXPECT_EQ(beside(), QStringList{QStringLiteral(".Halvora.conf.saving-living")});
    ::close(held);
    EXPECT_EQ(ReadAllFields()[0], QStringLiteral("6"));
}

// A file far larger than any store of ours at the store's place is not ours: it reads as empty,
// is never written and is left as it is.
struct SizeRow {
    const char *tag;
    qint64 size;
    bool ours;
};

class StoreSizeTest : public StorePathsTest, public testing::WithParamInterface<SizeRow> {};

TEST_P(StoreSizeTest, AFileFarLargerThanAnyStoreIsNotOurs)
{
    const QByteArray head = "[Settings]\nSaveInText1=4\n[Other]\npad=";
    {
        QFile file(storePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(head);
        // the rest a hole of the file system's, so that even a gigabyte costs nothing to make
        ASSERT_TRUE(file.resize(GetParam().size - 1));
        file.seek(GetParam().size - 1);
        file.write("\n");
        testsupport::StampAsNewWrite(file);
    }
    const QFileInfo before(storePath());
    if (GetParam().ours) {
        EXPECT_EQ(ReadAllFields()[0], QStringLiteral("4"));
        EXPECT_TRUE(SaveField(Field::Text2, QStringLiteral("7")));
        return;
    }
    EXPECT_EQ(ReadAllFields(), (Texts{"", "", ""}));
    EXPECT_FALSE(SaveField(Field::Text2, QStringLiteral("7")));
    const QFileInfo after(storePath());
    EXPECT_EQ(after.size(), before.size());
    EXPECT_EQ(after.lastModified(), before.lastModified());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Sizes, StoreSizeTest, testing::Values(
    // a store holding a great many keys of someone else's beside ours still works
    SizeRow{"many_other_keys",  2 << 20, true},
    SizeRow{"exactly_16_mib",   16 << 20, true},
    SizeRow{"just_over_16_mib", (16 << 20) + 1, false},
    SizeRow{"a_gigabyte",       qint64(1) << 30, false}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

} // namespace
