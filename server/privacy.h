#pragma once
// Senders' addresses are never stored: only a keyed hash of each (HMAC-SHA-256 with a key made once
// and kept in the board's folder), enough to count one sender's games a day; the store forgets
// even that after 30 days.
#include <string>
#include <vector>

namespace board {

// The key's file in the data folder.
inline constexpr const char* keyfilename = "board.key";

// Reads the key from file, or makes one (32 random bytes, written as hex, mode 0600) when there
// is none. False with a one-line reason.
bool loadkey(const std::string& file, std::vector<unsigned char>& key, std::string& error);

// What names one sender in an address: an IPv4 address whole, an IPv6 address by its first 64 bits
// (one home's or one machine's network), an IPv4 address in IPv6 clothes as IPv4. Empty when the
// text is no address.
std::string sendername(const std::string& address);

// HMAC-SHA-256 of message under key, as 64 hex digits.
std::string hmacsha256(const std::vector<unsigned char>& key, const std::string& message);
// The sender's keyed hash (64 hex digits); empty for text that is no address.
std::string senderhash(const std::vector<unsigned char>& key, const std::string& address);

} // namespace board
