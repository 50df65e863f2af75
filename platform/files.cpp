/*
 * Splits and joins paths as plain text and makes uniquely named temporary folders, reporting
 * errors as errno text or an error code.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>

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
    // For an empty folder both sides equal npos, so the name comes back without a separator.
    return folder.find_last_of(separators) == folder.size() - 1 ? folder + name : folder + separator + name;
}

std::string newtempfolder(const std::string& prefix, std::error_code& ec)
{
    namespace fs = std::filesystem;
    const fs::path base = fs::temp_directory_path(ec);
    std::random_device random;
    for (int attempt = 0; !ec && attempt < 100; ++attempt) {
        const fs::path dir = base / (prefix + std::to_string(random()));
        // A folder already there gives false with ec clear, so another number is tried; a real
        // error ends the loop.
        if (fs::create_directory(dir, ec)) {
            fs::permissions(dir, fs::perms::owner_all, ec);
            return dir.string();
        }
    }
    if (!ec)
        ec = std::make_error_code(std::errc::file_exists);
    return {};
}

} // namespace platform
