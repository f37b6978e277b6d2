/*
 * Checks ReadPlacement and SavePlacement against a store in a scratch folder. The table test
 * writes a store as INI text and compares the point read back; the other saves a point beside
 * existing settings and looks at both groups. The tests share that one store, so the fixture
 * clears it before each. The program has its own main because the folder must be chosen before the
 * first test touches the store.
 */
#include "placement.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "native_store.h"

#include <optional>

namespace {

namespace nativestore = testsupport::nativestore;

// The stored place as the store holds it: text of two whole numbers under "Window".
struct ReadCase {
    const char *tag;
    const char *store;
    std::optional<QPoint> expected;
};

// clang-format off
const ReadCase kReadCases[] = {
    {"NeverStored",          "",                                                std::nullopt},
    {"OnlyTheSettings",      "[Settings]\nSaveInText1=3\n",                     std::nullopt},
    {"BothNumbers",          "[Window]\nLeft=120\nTop=45\n",                    QPoint(120, 45)},
    {"Negative",             "[Window]\nLeft=-900\nTop=-3\n",                   QPoint(-900, -3)},
    {"OnlyLeft",             "[Window]\nLeft=120\n",                            std::nullopt},
    {"NotNumbers",           "[Window]\nLeft=abc\nTop=12\n",                    std::nullopt},
    {"Fraction",             "[Window]\nLeft=12.5\nTop=12\n",                   std::nullopt},
    // written by hand with leading zeros: still decimal, not octal
    {"LeadingZeros",         "[Window]\nLeft=010\nTop=0077\n",                  QPoint(10, 77)},
    {"HexadecimalIsNoNumber", "[Window]\nLeft=0x10\nTop=1\n",                   std::nullopt},
    {"TooLongForAnInteger",  "[Window]\nLeft=99999999999999\nTop=1\n",          std::nullopt},
    {"AList",                "[Window]\nLeft=1, 2\nTop=1\n",                    std::nullopt},
    {"QtsPointForm",         "[Window]\nLeft=@Point(1 2)\nTop=1\n",             std::nullopt},
    {"Empty",                "[Window]\nLeft=\nTop=\n",                         std::nullopt},
};
// clang-format on

class ReadPlacementTest : public testing::TestWithParam<ReadCase> {
protected:
    // Without this, NeverStored or OnlyTheSettings could find a point that an earlier test left
    // behind.
    void SetUp() override { nativestore::Remove(); }
};

TEST_P(ReadPlacementTest, ReadsTwoWholeNumbersOrNone)
{
    const ReadCase &c = GetParam();
    // A row without text writes nothing, so the reading meets the store just as SetUp left it.
    if (*c.store)
        nativestore::Write(c.store);
    EXPECT_EQ(settings::ReadPlacement(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Stores, ReadPlacementTest, testing::ValuesIn(kReadCases),
                         [](const auto &info) { return std::string(info.param.tag); });

// Uses the fixture for its clearing alone; a TEST_F has no row, so GetParam() must not be called
// here.
TEST_F(ReadPlacementTest, SavingKeepsTheSettingsAsTheyAre)
{
    nativestore::Write("[Settings]\nSaveInText1=3\nSaveInText2=5\nSaveInText3=11\n");
    settings::SavePlacement(QPoint(-40, 700));
    EXPECT_EQ(settings::ReadPlacement(), QPoint(-40, 700));
    EXPECT_EQ(nativestore::Value(QStringLiteral("Settings/SaveInText1")).toString(), "3");
    EXPECT_EQ(nativestore::Value(QStringLiteral("Settings/SaveInText2")).toString(), "5");
    EXPECT_EQ(nativestore::Value(QStringLiteral("Settings/SaveInText3")).toString(), "11");
    // The raw text is compared too: reading back through ReadPlacement would not notice a change
    // of form that both functions agree on.
    EXPECT_TRUE(nativestore::Snapshot().contains("[Window]\nLeft=-40\nTop=700\n"))
        << nativestore::Snapshot().data();
}

} // namespace

int main(int argc, char **argv)
{
    // The store's location is fixed at first use: a scratch folder, before anything reads it.
    QTemporaryDir scratch;
    // Ends here rather than go on without a scratch folder, since the tests clear and overwrite
    // the store they are given.
    if (!scratch.isValid())
        return 2;
    nativestore::UseScratchFolder(scratch.path());
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
