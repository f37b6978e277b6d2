/*
 * Holds the zone list, the text lookup and the hour arithmetic to a table of expected results. The
 * rows of that table run through the ZoneTest cases, which follow the program's own path: list
 * entry to text, text to code, code to eight hour texts. The other tests cover texts that must
 * give no code, the wrap around midnight and the order of the session fields. A zone added to the
 * list needs a row here too, since the two sizes are compared.
 */
#include "timetable.h"

#include <gtest/gtest.h>

namespace {

using timetable::OffsetCodeForText;
using timetable::TimetableForCode;

struct ZoneRow {
    std::size_t listPosition; // 1-based, as the list shows it
    const char *text;
    int code;
    timetable::Timetable hours; // NY open, close; London; Sedny; Tokyo
};

// Worked out by hand from the GMT hours, not from the rule in the code.
// clang-format off
const ZoneRow kZoneRows[] = {
    {1,  "GMT: 00.00", 8,  {"13:00", "21:00", "08:00", "16:00", "22:00", "06:00", "00:00", "08:00"}},
    {2,  "GMT: +1",    9,  {"14:00", "22:00", "09:00", "17:00", "23:00", "07:00", "01:00", "09:00"}},
    {3,  "GMT: +2",    10, {"15:00", "23:00", "10:00", "18:00", "00:00", "08:00", "02:00", "10:00"}},
    {4,  "GMT: +3",    11, {"16:00", "00:00", "11:00", "19:00", "01:00", "09:00", "03:00", "11:00"}},
    {5,  "GMT: +4",    12, {"17:00", "01:00", "12:00", "20:00", "02:00", "10:00", "04:00", "12:00"}},
    {6,  "GMT: +5",    13, {"18:00", "02:00", "13:00", "21:00", "03:00", "11:00", "05:00", "13:00"}},
    {7,  "GMT: +6",    14, {"19:00", "03:00", "14:00", "22:00", "04:00", "12:00", "06:00", "14:00"}},
    {8,  "GMT: +7",    15, {"20:00", "04:00", "15:00", "23:00", "05:00", "13:00", "07:00", "15:00"}},
    {9,  "GMT: -1",    7,  {"12:00", "20:00", "07:00", "15:00", "21:00", "05:00", "23:00", "07:00"}},
    {10, "GMT: -2",    6,  {"11:00", "19:00", "06:00", "14:00", "20:00", "04:00", "22:00", "06:00"}},
    {11, "GMT: -3",    5,  {"10:00", "18:00", "05:00", "13:00", "19:00", "03:00", "21:00", "05:00"}},
    {12, "GMT: -4",    4,  {"09:00", "17:00", "04:00", "12:00", "18:00", "02:00", "20:00", "04:00"}},
    {13, "GMT: -5",    3,  {"08:00", "16:00", "03:00", "11:00", "17:00", "01:00", "19:00", "03:00"}},
    {14, "GMT: -6",    2,  {"07:00", "15:00", "02:00", "10:00", "16:00", "00:00", "18:00", "02:00"}},
    {15, "GMT: -7",    1,  {"06:00", "14:00", "01:00", "09:00", "15:00", "23:00", "17:00", "01:00"}},
};
// clang-format on

class ZoneTest : public testing::TestWithParam<ZoneRow> {};

TEST_P(ZoneTest, ListPositionHoldsText)
{
    const ZoneRow &row = GetParam();
    // Ends the test when the list is shorter than the table, as the next line would then index
    // past its end.
    ASSERT_LE(row.listPosition, timetable::kZoneList.size());
    EXPECT_EQ(timetable::kZoneList[row.listPosition - 1].text, row.text);
}

TEST_P(ZoneTest, TextGivesCode)
{
    EXPECT_EQ(OffsetCodeForText(GetParam().text), GetParam().code);
}

TEST_P(ZoneTest, CodeGivesEightHours)
{
    // Compares the eight texts in one go, so their order counts as well. For code 12 the shift is
    // 4: New York's closing hour 21 becomes 25 and wraps to "01:00".
    EXPECT_EQ(TimetableForCode(GetParam().code), GetParam().hours);
}

TEST_P(ZoneTest, TokyoClosesWhenLondonOpens)
{
    const auto hours = TimetableForCode(GetParam().code);
    // London opens and Tokyo closes at 8 GMT, so a shift moves both alike. Field 2 is London's
    // opening, field 7 Tokyo's closing.
    EXPECT_EQ(hours[7], hours[2]);
}

// The cases are named by code because a test name may hold letters, digits and underscores but not
// the blanks, colons and signs of the list texts.
INSTANTIATE_TEST_SUITE_P(AllZones, ZoneTest, testing::ValuesIn(kZoneRows),
                         [](const auto &info) { return "code" + std::to_string(info.param.code); });

TEST(ZoneList, HasFifteenDistinctCodes)
{
    EXPECT_EQ(timetable::kZoneList.size(), std::size(kZoneRows));
    // Sixteen slots let codes 1 to 15 serve as indexes; at() throws on a code outside the array.
    // With fifteen entries and one in each of those slots, none is left over for slot 0.
    std::array<int, 16> seen{};
    for (const auto &entry : timetable::kZoneList)
        ++seen.at(entry.offsetCode);
    for (int code = 1; code <= 15; ++code)
        EXPECT_EQ(seen[code], 1) << "code " << code;
}

class UnknownTextTest : public testing::TestWithParam<const char *> {};

TEST_P(UnknownTextTest, GivesNoCode)
{
    EXPECT_EQ(OffsetCodeForText(GetParam()), std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(Texts, UnknownTextTest,
                         testing::Values("",             // no entry chosen
                                         "GMT: 0",       // zero without decimals
                                         "GMT: +0",      //
                                         "GMT: +8",      // beyond the list
                                         "GMT: -8",      //
                                         "gmt: +1",      // case matters
                                         "GMT: +1 ",     // no trimming
                                         " GMT: +1",     //
                                         "GMT:+1",       // blank after the colon
                                         "GMT: 1",       // sign required
                                         "GMT: \u22121", // Unicode minus, not hyphen-minus
                                         "GMT: +1\n",    //
                                         "GMT: 00.00.",  //
                                         "GMT: +"));

TEST(ZoneText, EmbeddedNulDoesNotMatch)
{
    using namespace std::string_view_literals;
    // The sv suffix keeps the NUL in the view, which is then 8 characters long against the 7 of
    // the list text. A plain C string would end at the NUL and match.
    EXPECT_EQ(OffsetCodeForText("GMT: +1\0"sv), std::nullopt);
    EXPECT_EQ(OffsetCodeForText("GMT: +1\0garbage"sv), std::nullopt);
}

TEST(HourText, LeadingZeroAndWrap)
{
    EXPECT_EQ(timetable::HourText(0), "00:00");
    EXPECT_EQ(timetable::HourText(6), "06:00");
    EXPECT_EQ(timetable::HourText(23), "23:00");
    EXPECT_EQ(timetable::HourText(24), "00:00");
    // The remainder of a negative number is negative in C++, so HourText adds 24 before it takes
    // the second remainder: -1 + 24 gives 23.
    EXPECT_EQ(timetable::HourText(-1), "23:00");
}

TEST(SessionFields, FieldOrder)
{
    const std::array<std::string_view, 8> expected{"Label33", "Label35", "Label36", "Label37",
                                                   "Label38", "Label39", "Label40", "Label41"};
    EXPECT_EQ(timetable::kSessionFields, expected);
}

} // namespace
