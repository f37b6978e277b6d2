/*
 * Looks a colour code up by its position, so code 4 is entry 3; codes outside the range give null
 * or nullopt.
 */
#include "palette.h"

namespace appearance {

const PaletteEntry *PaletteEntryOfCode(int code)
{
    if (code < kFirstColourCode || code > kLastColourCode)
        return nullptr;
    return &kPalette[std::size_t(code - kFirstColourCode)];
}

std::optional<ColourValue> ColourOfCode(int code)
{
    if (const PaletteEntry *entry = PaletteEntryOfCode(code))
        return entry->value;
    return std::nullopt;
}

} // namespace appearance
