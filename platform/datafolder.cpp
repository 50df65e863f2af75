#include "platform/datafolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace platform {

namespace {
constexpr const char* filename = "highscores.dat";
// A table is 106 bytes; a file far larger than that is not carried over.
constexpr std::size_t carrylimit = 1 << 20;

bool absolute(const char* p) { return p != nullptr && p[0] == '/'; }

// "/a/b//" → "/a/b"; "/" stays "/".
std::string withoutslashes(std::string p)
{
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

} // namespace

FolderChoice choosedatafolder(const char* xdgdatahome, const char* home)
{
    // XDG Base Directory rules: a value that is not an absolute path is ignored.
    if (absolute(xdgdatahome))
        return {joinpath(withoutslashes(xdgdatahome), "mindthefuse"), "", ""};
    if (absolute(home))
        return {joinpath(withoutslashes(home), ".local/share/mindthefuse"), "", withoutslashes(home)};
    // A relative HOME would put the table wherever the game happens to be started.
    if (home == nullptr || home[0] == '\0')
        return {"", "HOME is not set and XDG_DATA_HOME names no absolute folder", ""};
    return {"", "HOME ('" + std::string(home) + "') is not an absolute path and XDG_DATA_HOME names no absolute folder",
            ""};
}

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
    if (!readfile(oldfile, carrylimit + 1, bytes, error))
        return CarryOver::Failed;
    if (bytes.size() > carrylimit) {
        error = "larger than " + std::to_string(carrylimit) + " bytes, so not a table";
        return CarryOver::Failed;
    }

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
        } else if (errno == EPERM || errno == ENOTSUP || errno == ENOSYS) {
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

ScoreFile settlescorefile(const std::string& scoresoption, const char* xdgdatahome, const char* home,
                          const std::string& oldfile)
{
    ScoreFile out;
    if (!scoresoption.empty()) {
        out.path = scoresoption;
        return out;
    }
    const FolderChoice choice = choosedatafolder(xdgdatahome, home);
    const std::string inmemory = " (the high scores are kept in memory and not saved)";
    if (choice.folder.empty()) {
        out.messages.push_back("no data folder for the high scores: " + choice.reason + inmemory);
        return out;
    }
    std::string error;
    // A home folder that is not there is not made: that is the system's business.
    if (!choice.home.empty() && filetype(choice.home) != FileType::Directory) {
        out.messages.push_back("no data folder for the high scores: HOME (" + choice.home + ") is not a folder" +
                               inmemory);
        return out;
    }
    if (!makefolders(choice.folder, error)) {
        out.messages.push_back("no data folder for the high scores: " + error + inmemory);
        return out;
    }
    out.path = joinpath(choice.folder, filename);
    switch (carryover(oldfile, out.path, error)) {
    case CarryOver::Nothing:
        break;
    case CarryOver::Copied:
        out.messages.push_back("copied the high scores from " + oldfile + " to " + out.path +
                               " (the old file is left as it was)");
        break;
    case CarryOver::Failed:
        out.messages.push_back("cannot copy the high scores from " + oldfile + " to " + out.path + ": " + error +
                               " (the old file is left as it was)");
        break;
    }
    return out;
}

ScoreFile settlescorefile(const std::string& scoresoption)
{
    return settlescorefile(scoresoption, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), filename);
}

} // namespace platform
