// Folders and the carry-over on POSIX file systems (the browser's too): folders made with mode
// 0700, the carry-over linked into place, or renamed where the file system has no hard links.
#include "platform/datafolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files.h"

namespace platform {

bool makefolders(const std::string& folder, std::string& error)
{
    std::size_t at = 0;
    for (;;) {
        at = folder.find('/', at + 1);
        const std::string part = folder.substr(0, at);
        if (!part.empty() && part.back() != '/') {
            struct stat st{};
            if (::stat(part.c_str(), &st) != 0) {
                if (errno != ENOENT) {
                    error = part + ": " + reason();
                    return false;
                }
                if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
                    error = "cannot make " + part + ": " + reason();
                    return false;
                }
                if (::stat(part.c_str(), &st) != 0) {
                    error = part + ": " + reason();
                    return false;
                }
            }
            if (!S_ISDIR(st.st_mode)) {
                error = part + " is not a folder";
                return false;
            }
        }
        if (at == std::string::npos)
            return true;
    }
}

CarryOver carryover(const std::string& oldfile, const std::string& newfile, std::string& error)
{
    struct stat st{};
    if (::lstat(newfile.c_str(), &st) == 0 || errno != ENOENT)
        return CarryOver::Nothing;  // something is there already (even a dangling link): it wins
    if (::stat(oldfile.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return CarryOver::Nothing;
    std::vector<unsigned char> bytes;
    if (!readoldtable(oldfile, bytes, error))
        return CarryOver::Failed;

    // Written aside like every file the game writes (so the sweep of a later save finds what a
    // killed carry-over left), then put in place.
    Aside like;
    like.mode = st.st_mode & 07777;
    std::string temp;
    if (!writeaside(newfile, bytes, like, temp, error))
        return CarryOver::Failed;
    // link() never replaces: a table another copy of the game made meanwhile stays.
    CarryOver result = CarryOver::Copied;
    if (::link(temp.c_str(), newfile.c_str()) != 0) {
        if (errno == EEXIST) {
            result = CarryOver::Nothing;
        } else if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS || errno == EMLINK) {
            // A file system without hard links: look once more, then rename.
            struct stat now{};
            if (::lstat(newfile.c_str(), &now) == 0)
                result = CarryOver::Nothing;
            else if (::rename(temp.c_str(), newfile.c_str()) != 0) {
                error = reason();
                result = CarryOver::Failed;
            }
        } else {
            error = reason();
            result = CarryOver::Failed;
        }
    }
    ::unlink(temp.c_str());
    if (result == CarryOver::Copied)
        syncfolder(directoryof(newfile));
    return result;
}

} // namespace platform
