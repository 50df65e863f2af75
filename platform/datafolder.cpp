#include "platform/datafolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/files.h"

namespace platform {

namespace {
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

bool readoldtable(const std::string& oldfile, std::vector<unsigned char>& bytes, std::string& error)
{
    if (!readfile(oldfile, carrylimit + 1, bytes, error))
        return false;
    if (bytes.size() > carrylimit) {
        error = "larger than " + std::to_string(carrylimit) + " bytes, so not a table";
        return false;
    }
    return true;
}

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

ScoreFile settlescorefile(const std::string& scoresoption, const char* xdgdatahome, const char* home,
                          const std::string& oldfile)
{
    return settlescorefile(scoresoption, choosedatafolder(xdgdatahome, home), oldfile);
}

ScoreFile settlescorefile(const std::string& scoresoption, const FolderChoice& choice, const std::string& oldfile)
{
    ScoreFile out;
    if (!scoresoption.empty()) {
        out.path = scoresoption;
        return out;
    }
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
    out.path = joinpath(choice.folder, scorefilename);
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

} // namespace platform
