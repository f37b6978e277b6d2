#pragma once

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace timetable {

struct ZoneEntry {
    std::string_view text;
    int offsetCode;
};

// The time-zone list, top to bottom. An offset code is the offset from GMT in hours plus 8.
// clang-format off
inline constexpr auto kZoneList = std::to_array<ZoneEntry>({
    {"GMT: 00.00", 8},
    {"GMT: +1",    9},
    {"GMT: +2",    10},
    {"GMT: +3",    11},
    {"GMT: +4",    12},
    {"GMT: +5",    13},
    {"GMT: +6",    14},
    {"GMT: +7",    15},
    {"GMT: -1",    7},
    {"GMT: -2",    6},
    {"GMT: -3",    5},
    {"GMT: -4",    4},
    {"GMT: -5",    3},
    {"GMT: -6",    2},
    {"GMT: -7",    1},
});
// clang-format on

inline constexpr int kFirstOffsetCode =
    std::ranges::min(kZoneList, {}, &ZoneEntry::offsetCode).offsetCode;
inline constexpr int kLastOffsetCode =
    std::ranges::max(kZoneList, {}, &ZoneEntry::offsetCode).offsetCode;
static_assert(kLastOffsetCode - kFirstOffsetCode + 1 == int(kZoneList.size()),
              "every offset code between the first and the last has its entry in the list");

constexpr bool IsOffsetCode(int code)
{
    return code >= kFirstOffsetCode && code <= kLastOffsetCode;
}

struct Centre {
    std::string_view caption;
    std::string_view element;
    int opensAtGmt;
    std::string_view openField;
    int closesAtGmt;
    std::string_view closeField;
};

// Left to right on the widget; the session fields read opens, closes for each centre in turn.
// clang-format off
inline constexpr std::array<Centre, 4> kCentres{{
    {"New York", "Label1", 13, "Label33", 21, "Label35"},
    {"London",   "Label2", 8,  "Label36", 16, "Label37"},
    {"Sedny",    "Label4", 22, "Label38", 6,  "Label39"},
    {"Tokyo",    "Label3", 0,  "Label40", 8,  "Label41"},
}};
// clang-format on

inline constexpr std::size_t kFieldCount = 2 * kCentres.size();

// The session fields in the order the eight hour texts are produced and set.
inline constexpr std::array<std::string_view, kFieldCount> kSessionFields{
    kCentres[0].openField, kCentres[0].closeField, kCentres[1].openField, kCentres[1].closeField,
    kCentres[2].openField, kCentres[2].closeField, kCentres[3].openField, kCentres[3].closeField,
};

// What every session field shows when the list text matches no zone.
inline constexpr std::string_view kPlaceholder = ":";

using Timetable = std::array<std::string, kFieldCount>;

// Whole-text, case-sensitive match against the fifteen list texts.
std::optional<int> OffsetCodeForText(std::string_view text);

// The eight hour texts for an offset code, in session-field order.
Timetable TimetableForCode(int offsetCode);

// "hh:00" for an hour of the day, wrapped into 0 ... 23.
std::string HourText(int hour);

} // namespace timetable
