/*
 * Checks the palette tables against a second copy of their values written out here, so a change to
 * one side alone fails. One table of rows drives two parameterised tests, from code to colour and
 * from swatch element back to code. The other tests cover codes outside the range, the encoding of
 * system colours, and the two target lists, both for their exact order and for which swatches they
 * hold.
 */
#include "palette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

namespace {

using namespace appearance;

struct PaletteRow {
    int code;
    const char *name;
    std::uint32_t decimal; // the same value as an integer, as the colour table lists it
    // Listed apart from the packed value so that swapped channels show: orange is 33023, or
    // 0x0080FF, whose low byte 255 is red and whose middle byte 128 is green.
    int red, green, blue;
    const char *backSwatch;
    const char *textSwatch;
};

// clang-format off
const PaletteRow kPaletteRows[] = {
    {1, "red",     255,      255, 0,   0,   "Label26", "Label8"},
    {2, "grey",    8421504,  128, 128, 128, "Label25", "Label9"},
    {3, "orange",  33023,    255, 128, 0,   "Label24", "Label10"},
    {4, "yellow",  65535,    255, 255, 0,   "Label23", "Label11"},
    {5, "green",   65280,    0,   255, 0,   "Label22", "Label12"},
    {6, "cyan",    16776960, 0,   255, 255, "Label21", "Label13"},
    {7, "blue",    16711680, 0,   0,   255, "Label20", "Label14"},
    {8, "magenta", 16711935, 255, 0,   255, "Label19", "Label15"},
    {9, "white",   16777215, 255, 255, 255, "Label28", "Label27"},
};
// clang-format on

class PaletteTest : public testing::TestWithParam<PaletteRow> {};

TEST_P(PaletteTest, CodeGivesColour)
{
    const PaletteRow &row = GetParam();
    const auto colour = ColourOfCode(row.code);
    // Ends the row's test here on a missing colour, because the lines below dereference the
    // optional.
    ASSERT_TRUE(colour.has_value());
    EXPECT_EQ(colour->raw(), row.decimal);
    EXPECT_FALSE(colour->isSystem());
    EXPECT_EQ(colour->red(), row.red);
    EXPECT_EQ(colour->green(), row.green);
    EXPECT_EQ(colour->blue(), row.blue);
    EXPECT_EQ(PaletteEntryOfCode(row.code)->name, row.name);
}

TEST_P(PaletteTest, SwatchesOfferTheCode)
{
    const PaletteRow &row = GetParam();
    const auto find = [](std::string_view element) {
        // Returns the first match, which is enough because EighteenDistinctElements checks that no
        // element is listed twice.
        return std::find_if(kSwatches.begin(), kSwatches.end(),
                            [&](const Swatch &s) { return s.element == element; });
    };
    const auto back = find(row.backSwatch);
    ASSERT_NE(back, kSwatches.end());
    EXPECT_EQ(back->kind, ColourKind::Back);
    EXPECT_EQ(back->code, row.code);
    const auto text = find(row.textSwatch);
    ASSERT_NE(text, kSwatches.end());
    EXPECT_EQ(text->kind, ColourKind::Text);
    EXPECT_EQ(text->code, row.code);
    EXPECT_EQ(PaletteEntryOfCode(row.code)->backSwatch, row.backSwatch);
    EXPECT_EQ(PaletteEntryOfCode(row.code)->textSwatch, row.textSwatch);
}

// The colour name becomes the suffix of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(AllCodes, PaletteTest, testing::ValuesIn(kPaletteRows),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Palette, NoColourOutsideTheCodes)
{
    // 0 and 10 lie just past either end of the range.
    for (int code : {0, -1, 10, 255, 1 << 30})
        EXPECT_EQ(ColourOfCode(code), std::nullopt) << code;
}

TEST(Swatches, EighteenDistinctElements)
{
    std::set<std::string_view> names;
    for (const Swatch &s : kSwatches)
        names.insert(s.element);
    // The set drops duplicates, so 18 names from 2 x 9 swatches mean that no element serves two
    // codes or both kinds.
    EXPECT_EQ(names.size(), 18u);
}

TEST(SystemColours, IndexInLowByte)
{
    EXPECT_EQ(kWindowBackground.raw(), 0x80000005u);
    EXPECT_EQ(kCaptionText.raw(), 0x80000009u);
    EXPECT_EQ(kHighlight.raw(), 0x8000000Du);
    EXPECT_TRUE(kHighlight.isSystem());
    EXPECT_EQ(kHighlight.systemIndex(), 13);
}

const std::vector<std::string_view> kExpectedBackTargets{
    "Form1",   "Frame1",  "Label1",  "Label2",  "Label3",  "Label4",  "Label5",
    "Label6",  "Label16", "Label17", "Label32", "Label33", "Label35", "Label36",
    "Label37", "Label38", "Label39", "Label40", "Label41", "Label29", "Label30",
    "Label31", "Label18", "Label7",  "Label34", "Label42"};

const std::vector<std::string_view> kExpectedTextTargets{
    "Frame1",  "Label42", "Label1",  "Label2",  "Label3",  "Label4",  "Label6",
    "Label7",  "Label8",  "Label9",  "Label10", "Label11", "Label12", "Label13",
    "Label14", "Label15", "Label17", "Label32", "Label33", "Label35", "Label36",
    "Label37", "Label38", "Label39", "Label40", "Label41", "Label29", "Label30",
    "Label31", "Label18", "Label16", "Label5",  "Label34"};

TEST(Targets, BackListInOrder)
{
    // Vector equality compares length and order too, so a name that only moved also fails.
    EXPECT_EQ(std::vector<std::string_view>(kBackColourTargets.begin(), kBackColourTargets.end()),
              kExpectedBackTargets);
}

TEST(Targets, TextListInOrder)
{
    EXPECT_EQ(std::vector<std::string_view>(kTextColourTargets.begin(), kTextColourTargets.end()),
              kExpectedTextTargets);
}

TEST(Targets, BackListHoldsNoSwatch)
{
    for (const Swatch &s : kSwatches)
        EXPECT_EQ(std::count(kBackColourTargets.begin(), kBackColourTargets.end(), s.element), 0)
            << s.element;
}

TEST(Targets, TextListHoldsTextSwatchesOneToEightOnly)
{
    for (const Swatch &s : kSwatches) {
        // Label8 to Label15 must each appear exactly once, so a duplicate fails as well; Label27,
        // the text swatch of code 9, and the back swatches must be absent.
        const bool expected = s.kind == ColourKind::Text && s.code <= 8;
        EXPECT_EQ(std::count(kTextColourTargets.begin(), kTextColourTargets.end(), s.element),
                  expected ? 1 : 0)
            << s.element;
    }
}

} // namespace
