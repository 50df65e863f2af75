#pragma once
// String helpers. The game's texts are byte strings, one Latin-1 character per byte.
#include <string>
#include <string_view>

namespace platform {

// Upper case of one code point by the simple Unicode mapping, as far as the capital lies in
// Latin-1: a..z and à..þ (but ÷) become A..Z and À..Þ, and from beyond Latin-1 ı (305)
// becomes I and ſ (383) becomes S; these are the only code points above 255 whose simple
// capital is a Latin-1 character. A code point whose capital lies beyond Latin-1 (µ, ÿ and
// everything above 255 but ı and ſ) stays as it is, so that a name read from a file is
// written back unchanged. Fixed tables: the user's locale plays no part.
int uppercasecode(int code);

// uppercasecode applied to every byte of a Latin-1 string.
std::string uppercase(std::string_view latin1);

// The one-character string of a character code; empty for codes outside 1..255.
std::string chr(int code);

} // namespace platform
