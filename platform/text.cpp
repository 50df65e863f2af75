/*
 * Capitalises by character number alone: uppercase passes each byte through uppercasecode, whose
 * result for a byte stays within 0..255.
 */
#include "platform/text.h"

namespace platform {

int uppercasecode(int code)
{
    // The capital sits 0x20 lower: 0xE9 becomes 0xC9.
    if ((code >= 'a' && code <= 'z') || (code >= 0xE0 && code <= 0xFE && code != 0xF7))
        return code - 0x20;
    if (code == 0x131)  // dotless i
        return 'I';
    if (code == 0x17F)  // long s
        return 'S';
    return code;
}

std::string uppercase(std::string_view latin1)
{
    std::string out(latin1);
    for (char& ch : out)
        ch = static_cast<char>(uppercasecode(static_cast<unsigned char>(ch)));
    return out;
}

std::string chr(int code)
{
    if (code < 1 || code > 255)
        return {};
    return std::string(1, static_cast<char>(code));
}

} // namespace platform
