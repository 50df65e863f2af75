#include "server/challenge.h"

#include <ctime>

#include "server/privacy.h"
#include "shell/playback.h"

namespace board {

namespace {
constexpr std::int64_t dayms = 24LL * 3600 * 1000;
constexpr std::size_t tokendigits = 32;

// The days since 1970-01-01 of a date of the proleptic Gregorian calendar.
std::int64_t daysfromcivil(std::int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + std::int64_t(doe) - 719468;
}

bool digits(const std::string& s, std::size_t at, std::size_t n)
{
    for (std::size_t i = at; i < at + n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}
} // namespace

Challenge challengeof(const std::vector<unsigned char>& key, const std::string& day)
{
    Challenge c;
    c.day = day;
    // The first 64 bits of the day's keyed hash, brought into the generator's states 1 .. 2^31 - 2.
    const std::string h = hmacsha256(key, "daily challenge start " + day);
    const std::uint64_t v = std::stoull(h.substr(0, 16), nullptr, 16);
    c.seed = std::uint32_t(1 + v % 2147483646u);
    c.token = day + "." + hmacsha256(key, "daily challenge token " + day).substr(0, tokendigits);
    return c;
}

std::string utcday(std::int64_t ms)
{
    const std::time_t t = std::time_t(ms / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
}

bool isday(const std::string& text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !digits(text, 0, 4) || !digits(text, 5, 2) ||
        !digits(text, 8, 2))
        return false;
    const int y = std::stoi(text.substr(0, 4)), m = std::stoi(text.substr(5, 2)), d = std::stoi(text.substr(8, 2));
    if (y < 1970 || m < 1 || m > 12 || d < 1)
        return false;
    return utcday(daystart(text)) == text;  // 2026-02-30 is no day
}

std::int64_t daystart(const std::string& day)
{
    return daysfromcivil(std::stoll(day.substr(0, 4)), unsigned(std::stoi(day.substr(5, 2))),
                         unsigned(std::stoi(day.substr(8, 2)))) *
           dayms;
}

std::optional<std::string> tokenday(const std::vector<unsigned char>& key, const std::string& token)
{
    if (token.size() != 11 + tokendigits || token[10] != '.')
        return std::nullopt;
    const std::string day = token.substr(0, 10);
    if (!isday(day))
        return std::nullopt;
    // Compared in time that does not depend on where they differ.
    const std::string want = challengeof(key, day).token;
    unsigned char diff = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        diff |= static_cast<unsigned char>(want[i] ^ token[i]);
    if (diff != 0)
        return std::nullopt;
    return day;
}

std::string challengeproblem(const Recording& r, const Challenge& c)
{
    const std::optional<std::uint32_t> from = resetrandomstate(r);
    if (from && *from == c.seed)
        return {};
    return "not the game of the challenge of " + c.day + ": it does not begin from the day's start";
}

} // namespace board
