#pragma once
// Files carried inside the program, found by their exact (case-sensitive) name.
#include <cstddef>
#include <string_view>
#include <vector>

namespace platform {

struct BuiltinFile {
    std::string_view name;
    const unsigned char* data;
    std::size_t size;
};

// Called first thing at start-up for every built-in file; a name already present is left as it is.
void registerbuiltin(const BuiltinFile& file);

// Called by image loading for an "incbin::" name: nullptr when nothing is registered under it.
const BuiltinFile* findbuiltin(std::string_view name);

// Every registered file whose name ends in the suffix (".wav": the sound effects), in the order
// of registration.
std::vector<BuiltinFile> builtinswithsuffix(std::string_view suffix);

} // namespace platform
