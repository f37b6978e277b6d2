#include "timetable.h"

namespace timetable {

std::optional<int> OffsetCodeForText(std::string_view text)
{
    // Highest code first ("GMT: +7" down to "GMT: -7"); the texts are distinct, so this
    // order never changes the answer.
    for (int code = kLastOffsetCode; code >= kFirstOffsetCode; --code) {
        for (const ZoneEntry &entry : kZoneList) {
            if (entry.offsetCode == code && entry.text == text)
                return code;
        }
    }
    return std::nullopt;
}

std::string HourText(int hour)
{
    const int h = ((hour % 24) + 24) % 24;
    return std::string{char('0' + h / 10), char('0' + h % 10)} + ":00";
}

Timetable TimetableForCode(int offsetCode)
{
    const int shift = offsetCode - 8;
    Timetable texts;
    std::size_t field = 0;
    for (const Centre &centre : kCentres) {
        texts[field++] = HourText(centre.opensAtGmt + shift);
        texts[field++] = HourText(centre.closesAtGmt + shift);
    }
    return texts;
}

} // namespace timetable
