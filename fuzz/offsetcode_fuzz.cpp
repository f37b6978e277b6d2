// timetable::OffsetCodeForText over any bytes: only the fifteen list texts have a code, each
// its own, and every code gives eight well-formed hours.
#include "check.h"
#include "timetable.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    const std::optional<int> code = timetable::OffsetCodeForText(text);

    bool listed = false;
    for (const timetable::ZoneEntry &entry : timetable::kZoneList) {
        if (entry.text == text) {
            listed = true;
            FUZZ_CHECK(code == entry.offsetCode);
        }
    }
    FUZZ_CHECK(listed == code.has_value());
    if (!code)
        return 0;

    FUZZ_CHECK(timetable::IsOffsetCode(*code));
    for (const std::string &hour : timetable::TimetableForCode(*code)) {
        FUZZ_CHECK(hour.size() == 5 && hour.substr(2) == ":00");
        FUZZ_CHECK(hour[0] >= '0' && hour[0] <= '2' && hour[1] >= '0' && hour[1] <= '9');
        FUZZ_CHECK((hour[0] - '0') * 10 + (hour[1] - '0') < 24);
    }
    return 0;
}
