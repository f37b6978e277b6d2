#pragma once

#include "colour.h"

#include <array>
#include <optional>
#include <string_view>

namespace appearance {

inline constexpr int kFirstColourCode = 1;
inline constexpr int kLastColourCode = 9;

struct PaletteEntry {
    int code;
    std::string_view name;
    ColourValue value; // 0x00BBGGRR
    std::string_view backSwatch;
    std::string_view textSwatch;
};

// clang-format off
inline constexpr std::array<PaletteEntry, 9> kPalette{{
    {1, "red",     ColourValue(0x0000FF), "Label26", "Label8"},
    {2, "grey",    ColourValue(0x808080), "Label25", "Label9"},
    {3, "orange",  ColourValue(0x0080FF), "Label24", "Label10"},
    {4, "yellow",  ColourValue(0x00FFFF), "Label23", "Label11"},
    {5, "green",   ColourValue(0x00FF00), "Label22", "Label12"},
    {6, "cyan",    ColourValue(0xFFFF00), "Label21", "Label13"},
    {7, "blue",    ColourValue(0xFF0000), "Label20", "Label14"},
    {8, "magenta", ColourValue(0xFF00FF), "Label19", "Label15"},
    {9, "white",   ColourValue(0xFFFFFF), "Label28", "Label27"},
}};
// clang-format on

enum class ColourKind { Back, Text };

struct Swatch {
    std::string_view element;
    ColourKind kind;
    int code;
};

// clang-format off
inline constexpr std::array<Swatch, 18> kSwatches{{
    {"Label26", ColourKind::Back, 1},
    {"Label25", ColourKind::Back, 2},
    {"Label24", ColourKind::Back, 3},
    {"Label23", ColourKind::Back, 4},
    {"Label22", ColourKind::Back, 5},
    {"Label21", ColourKind::Back, 6},
    {"Label20", ColourKind::Back, 7},
    {"Label19", ColourKind::Back, 8},
    {"Label28", ColourKind::Back, 9},
    {"Label8",  ColourKind::Text, 1},
    {"Label9",  ColourKind::Text, 2},
    {"Label10", ColourKind::Text, 3},
    {"Label11", ColourKind::Text, 4},
    {"Label12", ColourKind::Text, 5},
    {"Label13", ColourKind::Text, 6},
    {"Label14", ColourKind::Text, 7},
    {"Label15", ColourKind::Text, 8},
    {"Label27", ColourKind::Text, 9},
}};
// clang-format on

// Every element whose background takes the chosen back colour, in the order they are set.
inline constexpr std::array<std::string_view, 26> kBackColourTargets{
    "Form1",   "Frame1",  "Label1",  "Label2",  "Label3",  "Label4",  "Label5",
    "Label6",  "Label16", "Label17", "Label32", "Label33", "Label35", "Label36",
    "Label37", "Label38", "Label39", "Label40", "Label41", "Label29", "Label30",
    "Label31", "Label18", "Label7",  "Label34", "Label42",
};

// Every element whose text takes the chosen text colour. The text swatches of codes 1 to 8
// are in it although they have no caption to show it; the white one is not.
inline constexpr std::array<std::string_view, 33> kTextColourTargets{
    "Frame1",  "Label42", "Label1",  "Label2",  "Label3",  "Label4",  "Label6",
    "Label7",  "Label8",  "Label9",  "Label10", "Label11", "Label12", "Label13",
    "Label14", "Label15", "Label17", "Label32", "Label33", "Label35", "Label36",
    "Label37", "Label38", "Label39", "Label40", "Label41", "Label29", "Label30",
    "Label31", "Label18", "Label16", "Label5",  "Label34",
};

// The palette colour of a code, or none outside 1 ... 9.
std::optional<ColourValue> ColourOfCode(int code);

// The palette entry a code names, or none outside 1 ... 9.
const PaletteEntry *PaletteEntryOfCode(int code);

} // namespace appearance
