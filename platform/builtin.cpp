/*
 * Keeps one process-wide list of built-in files in registration order; lookups scan it from the
 * front, comparing names.
 */
#include "platform/builtin.h"

#include <vector>

namespace platform {

namespace {
std::vector<BuiltinFile>& registry()
{
    static std::vector<BuiltinFile> files;
    return files;
}
} // namespace

void registerbuiltin(const BuiltinFile& file)
{
    if (!findbuiltin(file.name))
        registry().push_back(file);
}

// The pointer aims into the vector, so a later registration that makes it grow leaves the pointer
// dangling.
const BuiltinFile* findbuiltin(std::string_view name)
{
    for (const BuiltinFile& f : registry())
        if (f.name == name)
            return &f;
    return nullptr;
}

std::vector<BuiltinFile> builtinswithsuffix(std::string_view suffix)
{
    std::vector<BuiltinFile> out;
    for (const BuiltinFile& f : registry())
        if (f.name.ends_with(suffix))
            out.push_back(f);
    return out;
}

} // namespace platform
