/*
 * Exercises the settings store from both sides: values saved with SaveField are looked up through
 * nativestore, and raw content put in place through nativestore is read back with ReadAllFields.
 * main points the store at a scratch folder before any test runs, and the tests share that folder,
 * so StoreTest's SetUp calls nativestore::Remove ahead of each one. On Unix, further cases put a
 * directory at the store's path or take permissions away, the latter with the access made from an
 * unprivileged child process.
 */
#include "store.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "native_store.h"

#ifdef Q_OS_UNIX
#include "child_process.h"
#include "unix_files.h"

#include <functional>

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using settings::Field;
using settings::ReadAllFields;
using settings::SaveField;
using Texts = std::array<QString, 3>;
namespace nativestore = testsupport::nativestore;

// Set once by main before the tests run; the Unix paths below are built from it, so with it still
// empty StoreDir would give "/Halvora" at the root of the file system.
QString g_configHome;

#ifdef Q_OS_UNIX
QString StoreDir()
{
    return g_configHome + QStringLiteral("/Halvora");
}
// The folder and file names are spelt out here, while the store builds them from kApplication, so
// the two must agree.
QString StorePath()
{
    return StoreDir() + QStringLiteral("/Halvora.conf");
}

using testsupport::ReadBytes;
using testsupport::WriteBytes;
#endif

// A missing key and an empty value both come back as an empty string; a test that must tell them
// apart asks nativestore::Contains.
QString StoredText(const QString &key)
{
    return nativestore::Value(QStringLiteral("Settings/") + key).toString();
}

class StoreTest : public testing::Test {
protected:
    void SetUp() override
    {
#ifdef Q_OS_UNIX
        // a refused-write case leaves the folder and the file read-only
        if (QFileInfo::exists(StoreDir())) {
            // Removing a file needs write permission on its folder, so the folder's mode has to be
            // restored before the Remove below.
            chmod(QFile::encodeName(StoreDir()).constData(), 0755);
            chmod(QFile::encodeName(StorePath()).constData(), 0644);
        }
#endif
        nativestore::Remove();
    }
};

TEST_F(StoreTest, NeverSavedReadsEmpty)
{
    // QString compares null and empty as equal, so either one satisfies the "" entries here and in
    // the other tests.
    EXPECT_EQ(ReadAllFields(), (Texts{"", "", ""}));
}

TEST_F(StoreTest, SaveTrimsAndReachesTheFileAtOnce)
{
    SaveField(Field::Text1, QStringLiteral("  7 "));
    EXPECT_EQ(StoredText(QStringLiteral("SaveInText1")), QStringLiteral("7"));
}

TEST_F(StoreTest, EachFieldUnderItsOwnKey)
{
    // Saved in reverse order and with three different values, so that a mix-up of keys or
    // positions shows.
    SaveField(Field::Text3, QStringLiteral("11"));
    SaveField(Field::Text2, QStringLiteral("6"));
    SaveField(Field::Text1, QStringLiteral("3"));
    EXPECT_EQ(StoredText(QStringLiteral("SaveInText1")), QStringLiteral("3"));
    EXPECT_EQ(StoredText(QStringLiteral("SaveInText2")), QStringLiteral("6"));
    EXPECT_EQ(StoredText(QStringLiteral("SaveInText3")), QStringLiteral("11"));
    EXPECT_EQ(ReadAllFields(), (Texts{"3", "6", "11"}));
}

TEST_F(StoreTest, LaterSaveReplacesEarlier)
{
    SaveField(Field::Text3, QStringLiteral("10"));
    SaveField(Field::Text3, QStringLiteral("1"));
    EXPECT_EQ(ReadAllFields(), (Texts{"", "", "1"}));
}

TEST_F(StoreTest, EmptyTextIsSavedAsEmpty)
{
    SaveField(Field::Text3, QStringLiteral("10"));
    SaveField(Field::Text3, QString());
    // The key must still be there: reading alone gives "" for a removed key too.
    EXPECT_TRUE(nativestore::Contains(QStringLiteral("Settings/SaveInText3")));
    EXPECT_EQ(ReadAllFields(), (Texts{"", "", ""}));
}

TEST_F(StoreTest, EditedWhileRunningIsSeen)
{
    SaveField(Field::Text1, QStringLiteral("2"));
    // This first read matters: a value remembered from it would show as "2" after the file has
    // changed underneath.
    ASSERT_EQ(ReadAllFields()[0], QStringLiteral("2"));
    nativestore::Write("[Settings]\nSaveInText1=5\nSaveInText2=8\n");
    EXPECT_EQ(ReadAllFields(), (Texts{"5", "8", ""}));
}

TEST_F(StoreTest, OtherSectionsAndKeysSurviveOurWrites)
{
    nativestore::Write("[Other]\nkeep=yes\n\n[Settings]\nSaveInText2=4\nForeign=x y\n");
    SaveField(Field::Text1, QStringLiteral("9"));
    EXPECT_EQ(nativestore::Value(QStringLiteral("Other/keep")).toString(), QStringLiteral("yes"));
    EXPECT_EQ(nativestore::Value(QStringLiteral("Settings/Foreign")).toString(),
              QStringLiteral("x y"));
    EXPECT_EQ(ReadAllFields(), (Texts{"9", "4", ""}));
}

// On Windows the rows become registry values of the types Qt reads the text as (a number, a
// list, bytes); the rows about a file's own bytes have no registry form.
struct StoredFileRow {
    // Becomes the last part of the test's name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char *tag;
    QByteArray content;
    Texts expected;
    bool fileBytesOnly = false;
};

void SkipWhereThereIsNoFile(const StoredFileRow &row)
{
#ifdef Q_OS_WIN
    if (row.fileBytesOnly)
        GTEST_SKIP() << "the Windows store is the registry: it has no file whose bytes are read";
#else
    Q_UNUSED(row);
#endif
}

QByteArray BinaryGarbage()
{
    QByteArray bytes;
    quint32 x = 2463534242u; // fixed seed: the same garbage every run
    for (int i = 0; i < 4096; ++i) {
        // An xorshift step; the state must not start at zero, as shifting and xoring zero gives
        // zero for good.
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes.append(char(x & 0xFF));
    }
    return bytes;
}

// Takes WithParamInterface rather than TestWithParam, which would bring in testing::Test a second
// time beside StoreTest's.
class StoredFileTest : public StoreTest, public testing::WithParamInterface<StoredFileRow> {};

TEST_P(StoredFileTest, ReadsWhatIsText)
{
    SkipWhereThereIsNoFile(GetParam());
    nativestore::Write(GetParam().content);
    EXPECT_EQ(ReadAllFields(), GetParam().expected);
}

TEST_P(StoredFileTest, SaveStillWorksAndKeepsTheOtherKeys)
{
    SkipWhereThereIsNoFile(GetParam());
    nativestore::Write(GetParam().content);
    // The neighbours are compared with what was read before the save. In the quoted row " 8 " must
    // keep its blanks, although SaveField trims the text it is given; in the plain row 1, 9, 10
    // becomes 1, 7, 10.
    const Texts before = ReadAllFields();
    SaveField(Field::Text2, QStringLiteral("7"));
    const Texts after = ReadAllFields();
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], QStringLiteral("7"));
    EXPECT_EQ(after[2], before[2]);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Files, StoredFileTest,
    testing::Values(
        StoredFileRow{"plain", "[Settings]\nSaveInText1=1\nSaveInText2=9\nSaveInText3=10\n", {"1", "9", "10"}},
        StoredFileRow{"bom_and_crlf", "\xEF\xBB\xBF[Settings]\r\nSaveInText1=4\r\nSaveInText3=12\r\n", {"4", "", "12"}, true},
        StoredFileRow{"duplicate_keys_last_wins", "[Settings]\nSaveInText1=2\nSaveInText1=5\n", {"5", "", ""}},
        StoredFileRow{"quoted_blanks_kept", "[Settings]\nSaveInText1=\" 8 \"\n", {" 8 ", "", ""}},
        // a number read from a @Variant is written back by Qt as plain digits, which then read
        // as text: the rect stays what it was through the save below
        StoredFileRow{"non_text_values",
                      "[Settings]\nSaveInText1=@Rect(1 2 3 4)\nSaveInText2=8, 9\n"
                      "SaveInText3=@ByteArray(11)\n",
                      {"", "", ""}},
        StoredFileRow{"binary_garbage", BinaryGarbage(), {"", "", ""}, true},
        StoredFileRow{"empty_file", "", {"", "", ""}}),
    [](const auto &info) { return std::string(info.param.tag); });
// clang-format on

#ifdef Q_OS_UNIX
// A folder in the file's place and file modes that refuse us are Unix cases: Windows has no
// file, and under Wine, which runs these tests, one user holds the whole registry.

int InUnprivilegedChild(const std::function<bool()> &body)
{
    // The child is needed because root passes over file modes. Callers take 0 to mean that the
    // body returned true.
    return testsupport::InChild(body, testsupport::As::Unprivileged);
}

TEST_F(StoreTest, DirectoryInPlaceOfTheFile)
{
    // Makes a directory named Halvora.conf. KindOf reports it as Other, so reads give nothing and
    // WriteValues gives up before any copy is made.
    ASSERT_TRUE(QDir().mkpath(StorePath()));
    EXPECT_EQ(ReadAllFields(), (Texts{"", "", ""}));
    SaveField(Field::Text1, QStringLiteral("3"));
    EXPECT_TRUE(QFileInfo(StorePath()).isDir());
    EXPECT_EQ(ReadAllFields(), (Texts{"", "", ""}));
}

TEST_F(StoreTest, UnreadableFileReadsEmpty)
{
    // The file holds a real value, so an empty result cannot come from an empty file.
    WriteBytes(StorePath(), "[Settings]\nSaveInText1=4\n");
    chmod(QFile::encodeName(StorePath()).constData(), 0);
    EXPECT_EQ(InUnprivilegedChild([] { return ReadAllFields() == Texts{"", "", ""}; }), 0);
}

struct RefusedWriteRow {
    const char *tag;
    bool fileExists;
    mode_t fileMode;
    // The two modes refuse in different ways: 0444 in a 0777 folder could be replaced but not
    // written, while 0666 in a 0555 folder could be written in place but not replaced.
    mode_t dirMode;
};

class RefusedWriteTest : public StoreTest, public testing::WithParamInterface<RefusedWriteRow> {};

TEST_P(RefusedWriteTest, OldFileStaysIntact)
{
    // Compared byte for byte afterwards, so even a rewrite that kept the values but changed the
    // layout would fail.
    const QByteArray original = "[Other]\nkeep=yes\n[Settings]\nSaveInText1=4\n";
    if (GetParam().fileExists) {
        WriteBytes(StorePath(), original);
        chmod(QFile::encodeName(StorePath()).constData(), GetParam().fileMode);
    } else {
        QDir().mkpath(StoreDir());
    }
    // Done last, since a folder at 0555 would already refuse the creation of the file above.
    chmod(QFile::encodeName(StoreDir()).constData(), GetParam().dirMode);

    EXPECT_EQ(InUnprivilegedChild([] {
                  // One save changes an existing key and the other adds a new one. The body
                  // returns true whatever they do; the verdict comes from the file afterwards.
                  SaveField(Field::Text1, QStringLiteral("6"));
                  SaveField(Field::Text3, QStringLiteral("1"));
                  return true;
              }),
              0);

    // SetUp does not run after the last case, and the scratch folder can only be emptied if this
    // one is writable again.
    chmod(QFile::encodeName(StoreDir()).constData(), 0755);
    if (GetParam().fileExists)
        EXPECT_EQ(ReadBytes(StorePath()), original);
    else
        EXPECT_FALSE(QFileInfo::exists(StorePath()));
}

INSTANTIATE_TEST_SUITE_P(Stores, RefusedWriteTest,
                         testing::Values(RefusedWriteRow{"read_only_file", true, 0444, 0777},
                                         RefusedWriteRow{"read_only_directory", true, 0666, 0555},
                                         RefusedWriteRow{"read_only_directory_no_file", false, 0,
                                                         0555}),
                         [](const auto &info) { return std::string(info.param.tag); });
#endif

} // namespace

int main(int argc, char **argv)
{
    // The store's location is fixed at first use, so it is pointed at a scratch folder before
    // anything touches it; the folders are opened to "nobody" for the unprivileged cases, to
    // enter, not to write: a config home that others may write holds no store.
    QTemporaryDir scratch;
    // Exit code 2 keeps a failed setup apart from failed tests, for which RUN_ALL_TESTS returns 1.
    if (!scratch.isValid())
        return 2;
    g_configHome = nativestore::UseScratchFolder(scratch.path());
    QDir().mkpath(g_configHome);
#ifdef Q_OS_UNIX
    // QTemporaryDir creates its folder for the owner alone, which would stop the unprivileged
    // child on the way to the store.
    chmod(QFile::encodeName(scratch.path()).constData(), 0755);
    chmod(QFile::encodeName(g_configHome).constData(), 0755);
#endif
    testing::InitGoogleTest(&argc, argv);
    // The result is computed before scratch goes out of scope, so the folder outlives every test
    // and is deleted on return.
    return RUN_ALL_TESTS();
}
