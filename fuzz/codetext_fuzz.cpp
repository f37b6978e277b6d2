// settings::CodeOfText over any bytes, with the properties its callers rely on.
#include "check.h"
#include "fields.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    const std::optional<int> code = settings::CodeOfText(text);

    // Blanks around a text never change what it stands for.
    FUZZ_CHECK(settings::CodeOfText(" \t" + text + "\r\n ") == code);

    // A code read back from its own decimal text is the same code.
    if (code)
        FUZZ_CHECK(settings::CodeOfText(std::to_string(*code)) == code);

    // Plain digits are plain numbers.
    if (!text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == text.npos)
        FUZZ_CHECK(code == std::stoi(text));
    return 0;
}
