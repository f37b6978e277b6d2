#pragma once

#include <cstdint>

namespace appearance {

// A colour as the desktop stores it: 0x00BBGGRR, or, with the top bit set, the index of a
// system colour in the low byte, to be resolved against the desktop's current theme.
class ColourValue {
public:
    constexpr ColourValue() = default;
    constexpr explicit ColourValue(std::uint32_t raw)
        : m_raw(raw)
    {}

    static constexpr ColourValue System(int index)
    {
        return ColourValue(kSystemBit | (std::uint32_t(index) & 0xFF));
    }

    constexpr std::uint32_t raw() const { return m_raw; }
    constexpr bool isSystem() const { return (m_raw & kSystemBit) != 0; }
    constexpr int systemIndex() const { return int(m_raw & 0xFF); }
    constexpr int red() const { return int(m_raw & 0xFF); }
    constexpr int green() const { return int((m_raw >> 8) & 0xFF); }
    constexpr int blue() const { return int((m_raw >> 16) & 0xFF); }

    friend constexpr bool operator==(ColourValue, ColourValue) = default;

private:
    static constexpr std::uint32_t kSystemBit = 0x80000000u;
    std::uint32_t m_raw = 0;
};

// The three system colours the window's design uses.
inline constexpr int kSystemWindowBackground = 5; // &H80000005&
inline constexpr int kSystemCaptionText = 9;      // &H80000009&
inline constexpr int kSystemHighlight = 13;       // &H8000000D&

inline constexpr ColourValue kWindowBackground = ColourValue::System(kSystemWindowBackground);
inline constexpr ColourValue kCaptionText = ColourValue::System(kSystemCaptionText);
inline constexpr ColourValue kHighlight = ColourValue::System(kSystemHighlight);

} // namespace appearance
