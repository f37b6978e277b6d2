// Where the store is looked for, what is found there, and what a failed save leaves behind.
#include "store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "child_process.h"
#include "unix_files.h"

#include <functional>

#include <sys/stat.h>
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
