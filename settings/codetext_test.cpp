/*
 * Pins down how CodeOfText reads texts and what the field table holds. One parameterized test runs
 * over a table of texts, each with the code it must give or none. A second repeats three readings
 * while Qt's default locale, and the C library's where available, are German, then puts both back
 * because they are process-wide. The last compares keys, start values and start order with
 * literals.
 */
#include "fields.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#include <locale>

namespace {

using settings::CodeOfText;

// The tag becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct CodeTextRow {
    const char *tag;
    const char *text;
    std::optional<int> code;
};

// clang-format off
const CodeTextRow kCodeTextRows[] = {
    {"plain",             "8",      8},
    {"leading_zero",      "08",     8},
    {"decimal_zero",      "8.0",    8},
    {"blanks_around",     " 8 ",    8},
    {"tab_and_newline",   "\t8\r\n", 8},
    {"plus_sign",         "+8",     8},
    {"fifteen",           "15",     15},
    {"exponent",          "1e1",    10},
    {"negative",          "-3",     -3},
    {"empty",             "",       std::nullopt},
    {"blanks_only",       "   ",    std::nullopt},
    {"letters",           "abc",    std::nullopt},
    {"trailing_letter",   "8a",     std::nullopt},
    {"fraction",          "8.5",    std::nullopt},
    {"overflow",          "1e400",  std::nullopt},
    {"beyond_int",        "1e12",   std::nullopt},
    {"comma_decimal",     "8,0",    std::nullopt},
    {"two_numbers",       "8 9",    std::nullopt},
    {"hex",               "0x8",    std::nullopt},
    {"infinity",          "inf",    std::nullopt},
    {"not_a_number",      "nan",    std::nullopt},
    {"double_sign",       "+-8",    std::nullopt},
    {"plus_alone",        "+",      std::nullopt},
    {"arabic_indic_eight", "\u0668", std::nullopt},
};
// clang-format on

class CodeTextTest : public testing::TestWithParam<CodeTextRow> {};

TEST_P(CodeTextTest, ReadsAsNumber)
{
    // The text is printed in quotes on failure, so that blanks around it show.
    EXPECT_EQ(CodeOfText(GetParam().text), GetParam().code) << '"' << GetParam().text << '"';
}

INSTANTIATE_TEST_SUITE_P(Texts, CodeTextTest, testing::ValuesIn(kCodeTextRows),
                         [](const auto &info) { return std::string(info.param.tag); });

// A German locale writes 8,0 for eight; the stored texts must read the same there.
TEST(CodeText, LocaleDoesNotChangeTheReading)
{
    const QLocale previousQt;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // A null locale only asks for the current one. The next setlocale may overwrite what the
    // returned pointer refers to, hence the copy in savedC.
    const char *previousC = std::setlocale(LC_ALL, nullptr);
    const std::string savedC = previousC ? previousC : "C";
    // Best effort: the C library's own German locale is only there where it was generated.
    std::setlocale(LC_ALL, "de_DE.UTF-8");

    EXPECT_EQ(CodeOfText("8.0"), 8);
    EXPECT_EQ(CodeOfText("8,0"), std::nullopt);
    // In German the point groups thousands, so a reading bound to the locale would give 1000 here.
    EXPECT_EQ(CodeOfText("1.000"), 1);

    std::setlocale(LC_ALL, savedC.c_str());
    QLocale::setDefault(previousQt);
}

TEST(Fields, KeysAndStartValues)
{
    // Spelled out rather than taken from the table: a changed key would leave choices already
    // stored under the old one unread.
    EXPECT_EQ(settings::RowOf(settings::Field::Text1).key, "SaveInText1");
    EXPECT_EQ(settings::RowOf(settings::Field::Text2).key, "SaveInText2");
    EXPECT_EQ(settings::RowOf(settings::Field::Text3).key, "SaveInText3");
    EXPECT_EQ(settings::RowOf(settings::Field::Text1).startValue, "1");
    EXPECT_EQ(settings::RowOf(settings::Field::Text2).startValue, "9");
    EXPECT_EQ(settings::RowOf(settings::Field::Text3).startValue, "10");
    const std::array<settings::Field, 3> startOrder{settings::Field::Text3, settings::Field::Text2,
                                                    settings::Field::Text1};
    EXPECT_EQ(settings::kStartOrder, startOrder);
}

} // namespace
