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

const BuiltinFile* findbuiltin(std::string_view name)
{
    for (const BuiltinFile& f : registry())
        if (f.name == name)
            return &f;
    return nullptr;
}

} // namespace platform
