// What the systems' exchanges share: which addresses the game sends to.
#include "platform/http.h"

namespace platform {

bool httpaddress(const std::string& text, std::string& error)
{
    std::size_t after = 0;
    if (text.rfind("http://", 0) == 0)
        after = 7;
    else if (text.rfind("https://", 0) == 0)
        after = 8;
    else {
        error = "an address begins with http:// or https://";
        return false;
    }
    if (text.size() > 2000) {
        error = "an address that long is no board's";
        return false;
    }
    for (unsigned char c : text)
        if (c <= 0x20 || c >= 0x7f) {
            error = "an address holds no spaces or other characters than ASCII's";
            return false;
        }
    if (text.find_first_of("?#") != std::string::npos) {
        error = "the board's address has no ? or # part";
        return false;
    }
    // Without a slash find returns npos, and the huge count makes substr run to the end.
    const std::string host = text.substr(after, text.find('/', after) - after);
    if (host.find('@') != std::string::npos) {
        error = "the board's address holds no user name or password";
        return false;
    }
    const std::size_t colon = host.rfind(':');
    const bool bracketed = !host.empty() && host[0] == '[';
    // A bracketed IPv6 host has colons of its own, so only one after the ']' starts a port:
    // "[::1]:8080" gives "[::1]", and "[::1]" stays whole.
    const std::string name = colon != std::string::npos && (!bracketed || colon > host.find(']')) ? host.substr(0, colon) : host;
    if (name.empty() || name == "[]") {
        error = "the address names no host";
        return false;
    }
    // The sizes differ only when a port colon was cut off, so "host:" gets here with an empty port
    // and is refused.
    if (name.size() != host.size()) {
        const std::string port = host.substr(colon + 1);
        // Length and digits are tested first, so stol sees one to five digits and cannot throw.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stol(port) < 1 || std::stol(port) > 65535) {
            error = "the port is a whole number from 1 to 65535";
            return false;
        }
    }
    return true;
}

} // namespace platform
