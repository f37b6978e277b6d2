#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace settings {

// The three remembered choices, each kept as the text of a hidden field of the window.
enum class Field { Text1, Text2, Text3 };

struct FieldRow {
    Field field;
    std::string_view element;
    std::string_view holds;
    std::string_view startValue;
    std::string_view key;
};

// clang-format off
inline constexpr std::array<FieldRow, 3> kFields{{
    {Field::Text1, "Text1", "back-colour code", "1",  "SaveInText1"},
    {Field::Text2, "Text2", "text-colour code", "9",  "SaveInText2"},
    {Field::Text3, "Text3", "offset code",      "10", "SaveInText3"},
}};
// clang-format on

// Start-up fills the fields last to first.
inline constexpr std::array<Field, 3> kStartOrder{Field::Text3, Field::Text2, Field::Text1};

inline constexpr std::string_view kApplication = "Halvora";
inline constexpr std::string_view kSection = "Settings";

constexpr const FieldRow &RowOf(Field field)
{
    return kFields[static_cast<std::size_t>(field)];
}

// The code a field's text stands for: the text read as a decimal number ("8", "08", "8.0" and
// " 8 " are all 8). Empty texts, texts that are not a number and numbers that are not whole
// give none. The reading never depends on the locale.
std::optional<int> CodeOfText(std::string_view text);

} // namespace settings
