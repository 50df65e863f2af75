/*
 * Turns a sender's address into a keyed hash, so that equal senders can be counted without keeping
 * the address. Text is first reduced to one canonical name per sender, then that name is run
 * through HMAC-SHA-256, and text that is no address stays empty all the way through. The key comes
 * from a file, which is created on first use and then read back, so servers sharing a folder work
 * with the same key. Hashes can be compared only while that key stays the same.
 */
#include "server/privacy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/files.h"
#include "platform/sha256.h"

namespace board {
namespace {

std::string hex(const unsigned char* p, std::size_t n)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    return out;
}

bool unhex(const std::string& text, std::vector<unsigned char>& out)
{
    // On failure out may hold the bytes decoded so far, so callers go by the return value. Only
    // lowercase digits are accepted, which is what hex() writes.
    out.clear();
    if (text.size() % 2 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const auto digit = [](char c) {
            return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        };
        const int hi = digit(text[i]), lo = digit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<unsigned char>(hi * 16 + lo));
    }
    return true;
}

bool readkey(const std::string& file, std::vector<unsigned char>& key, std::string& error)
{
    std::vector<unsigned char> bytes;
    if (!platform::readfile(file, 4096, bytes, error)) {
        error = file + ": " + error;
        return false;
    }
    std::string text(bytes.begin(), bytes.end());
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // An empty file decodes without error to an empty key, so the length test is what rejects it.
    if (!unhex(text, key) || key.size() < 16) {
        error = file + ": not a key (64 hex digits); remove it to have a new one made";
        return false;
    }
    return true;
}

} // namespace

bool loadkey(const std::string& file, std::vector<unsigned char>& key, std::string& error)
{
    // Whatever already stands at this path is read, not replaced: a fresh key would make every
    // stored hash unmatchable.
    if (platform::filetype(file) != platform::FileType::None)
        return readkey(file, key, error);
    unsigned char made[32];
    if (getrandom(made, sizeof made, 0) != ssize_t(sizeof made)) {
        error = std::string("no random numbers for the key: ") + std::strerror(errno);
        return false;
    }
    const std::string text = hex(made, sizeof made) + "\n";
    // Written aside and linked into place only if no other server made one meanwhile.
    const std::string temp = file + ".tmp-" + std::to_string(::getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = temp + ": " + std::strerror(errno);
        return false;
    }
    const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size()) && ::fsync(fd) == 0;
    // Kept before close and unlink, which may overwrite errno.
    const int werr = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        error = temp + ": " + std::strerror(werr);
        return false;
    }
    bool taken = false;
    const bool moved = platform::renamenoreplace(temp, file, taken, error);
    ::unlink(temp.c_str());
    // Losing the race (taken) is no error, because the other server's key is then in place.
    if (!moved && !taken)
        return false;
    platform::syncfolder(platform::directoryof(file));
    // Read back rather than copied from made, so the loser of a race uses the winner's key.
    return readkey(file, key, error);
}

std::string sendername(const std::string& address)
{
    in_addr v4{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
        char buf[INET_ADDRSTRLEN];
        return inet_ntop(AF_INET, &v4, buf, sizeof buf);
    }
    std::string text = address;
    if (text.size() > 2 && text.front() == '[' && text.back() == ']')
        text = text.substr(1, text.size() - 2);
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.c_str(), &v6) != 1)
        return {};
    // This must come before the lower half is cleared: the IPv4 address sits in bytes 12 to 15,
    // and zeroing them would give all such senders one name.
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        std::memcpy(&v4, v6.s6_addr + 12, 4);
        char buf[INET_ADDRSTRLEN];
        return inet_ntop(AF_INET, &v4, buf, sizeof buf);
    }
    std::memset(v6.s6_addr + 8, 0, 8);
    char buf[INET6_ADDRSTRLEN];
    return std::string(inet_ntop(AF_INET6, &v6, buf, sizeof buf)) + "/64";
}

std::string hmacsha256(const std::vector<unsigned char>& key, const std::string& message)
{
    // RFC 2104 with the game's own SHA-256.
    std::uint8_t block[64] = {};
    // A key longer than the 64-byte block is replaced by its hash; a shorter one is padded with
    // zeros, so a 32-byte key leaves 32 zero bytes.
    if (key.size() > sizeof block) {
        platform::Sha256 k;
        k.update(key.data(), key.size());
        const auto d = k.digest();
        std::copy(d.begin(), d.end(), block);
    } else {
        std::copy(key.begin(), key.end(), block);
    }
    std::uint8_t pad[64];
    platform::Sha256 inner, outer;
    for (int i = 0; i < 64; ++i)
        pad[i] = block[i] ^ 0x36;
    inner.update(pad, sizeof pad);
    inner.update(message.data(), message.size());
    const auto in = inner.digest();
    for (int i = 0; i < 64; ++i)
        pad[i] = block[i] ^ 0x5c;
    outer.update(pad, sizeof pad);
    outer.update(in.data(), in.size());
    const auto mac = outer.digest();
    return hex(mac.data(), mac.size());
}

std::string senderhash(const std::vector<unsigned char>& key, const std::string& address)
{
    const std::string name = sendername(address);
    return name.empty() ? std::string() : hmacsha256(key, name);
}

} // namespace board
