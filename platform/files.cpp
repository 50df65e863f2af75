#include "platform/files.h"

#include <cerrno>
#include <cstring>

namespace platform {

std::string reason() { return std::strerror(errno); }

std::string directoryof(const std::string& path)
{
    const auto slash = path.find_last_of(separators);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return path.substr(0, 1);
    return path.substr(0, slash);
}

std::string joinpath(const std::string& folder, const std::string& name)
{
    return folder.find_last_of(separators) == folder.size() - 1 ? folder + name : folder + separator + name;
}

} // namespace platform
