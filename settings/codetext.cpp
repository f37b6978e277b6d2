/*
 * Reads a stored text as a whole number: blanks at both ends and one plus sign come off,
 * from_chars parses the rest as a double, and later checks turn away whatever int cannot hold
 * exactly.
 */
#include "fields.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace settings {

namespace {

constexpr bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<int> CodeOfText(std::string_view text)
{
    text = Trimmed(text);
    // from_chars takes no plus sign, but "+8" is still the number 8.
    if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+')
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;

    // A double, since an int parse would stop "8.0" at the point and "1e1" at the letter.
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size())
        return std::nullopt;
    if (!std::isfinite(value) || value != std::trunc(value))
        return std::nullopt;
    // Must precede the cast: converting 1e12 to int is undefined.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace settings
