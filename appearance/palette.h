#pragma once

#include "colour.h"

#include <array>
#include <optional>
#include <string_view>

namespace appearance {

struct PaletteEntry {
    int code;
    std::string_view name;
    ColourValue value; // 0x00BBGGRR
    std::string_view backSwatch;
    std::string_view textSwatch;
};

// clang-format off
inline constexpr auto kPalette = std::to_array<PaletteEntry>({
//   code  colour     0x00BBGGRR             back swatch  text swatch
    {1,    "red",     ColourValue(0x0000FF), "Label26",   "Label8"},
    {2,    "grey",    ColourValue(0x808080), "Label25",   "Label9"},
    {3,    "orange",  ColourValue(0x0080FF), "Label24",   "Label10"},
    {4,    "yellow",  ColourValue(0x00FFFF), "Label23",   "Label11"},
    {5,    "green",   ColourValue(0x00FF00), "Label22",   "Label12"},
    {6,    "cyan",    ColourValue(0xFFFF00), "Label21",   "Label13"},
    {7,    "blue",    ColourValue(0xFF0000), "Label20",   "Label14"},
    {8,    "magenta", ColourValue(0xFF00FF), "Label19",   "Label15"},
    {9,    "white",   ColourValue(0xFFFFFF), "Label28",   "Label27"},
});
// clang-format on

inline constexpr int kFirstColourCode = kPalette.front().code;
inline constexpr int kLastColourCode = kPalette.back().code;

// A code is found by its place in the palette.
static_assert(
    [] {
        for (std::size_t i = 0; i < kPalette.size(); ++i)
            if (kPalette[i].code != kFirstColourCode + int(i))
                return false;
        return true;
    }(),
    "the palette's codes must run on from the first without a gap");

enum class ColourKind { Back, Text };

struct Swatch {
    std::string_view element;
    ColourKind kind;
    int code;
};

// The squares of the colour panel, as the palette names them: the back colours in palette
// order, then the text colours.
inline constexpr auto kSwatches = [] {
    std::array<Swatch, 2 * kPalette.size()> swatches{};
    for (std::size_t i = 0; i < kPalette.size(); ++i) {
        swatches[i] = {kPalette[i].backSwatch, ColourKind::Back, kPalette[i].code};
        swatches[kPalette.size() + i] = {kPalette[i].textSwatch, ColourKind::Text,
                                         kPalette[i].code};
    }
    return swatches;
}();

// Every element whose background takes the chosen back colour, in the order they are set.
inline constexpr auto kBackColourTargets = std::to_array<std::string_view>({
    "Form1",   "Frame1",  "Label1",  "Label2",  "Label3",  "Label4",  "Label5",
    "Label6",  "Label16", "Label17", "Label32", "Label33", "Label35", "Label36",
    "Label37", "Label38", "Label39", "Label40", "Label41", "Label29", "Label30",
    "Label31", "Label18", "Label7",  "Label34", "Label42",
});

// Every element whose text takes the chosen text colour. The text swatches of codes 1 to 8
// are in it although they have no caption to show it; the white one is not.
inline constexpr auto kTextColourTargets = std::to_array<std::string_view>({
    "Frame1",  "Label42", "Label1",  "Label2",  "Label3",  "Label4",  "Label6",
    "Label7",  "Label8",  "Label9",  "Label10", "Label11", "Label12", "Label13",
    "Label14", "Label15", "Label17", "Label32", "Label33", "Label35", "Label36",
    "Label37", "Label38", "Label39", "Label40", "Label41", "Label29", "Label30",
    "Label31", "Label18", "Label16", "Label5",  "Label34",
});

// The palette colour of a code, or none outside 1 ... 9.
std::optional<ColourValue> ColourOfCode(int code);

// The palette entry a code names, or none outside 1 ... 9.
const PaletteEntry *PaletteEntryOfCode(int code);

} // namespace appearance
