#pragma once
// String helpers. The game's texts are byte strings, one Latin-1 character per byte.
#include <string>
#include <string_view>

namespace platform {

// Upper case by the simple Unicode mapping within Latin-1: a..z and à..þ (but ÷) become
// A..Z and À..Þ. µ and ÿ, whose capitals lie outside Latin-1, stay as they are, so that
// a name read from a file is written back unchanged.
std::string uppercase(std::string_view latin1);

// The one-character string of a character code; empty for codes outside 1..255.
std::string chr(int code);

} // namespace platform
