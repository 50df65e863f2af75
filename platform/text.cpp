#include "platform/text.h"

namespace platform {

std::string uppercase(std::string_view latin1)
{
    std::string out(latin1);
    for (char& ch : out) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
            ch = static_cast<char>(c - 0x20);
    }
    return out;
}

std::string chr(int code)
{
    if (code < 1 || code > 255)
        return {};
    return std::string(1, static_cast<char>(code));
}

} // namespace platform
