// The data folder on Windows: %APPDATA%\mindthefuse (the Roaming application-data folder), made
// when missing; the carry-over moved into place only while the name is free.
#include "platform/datafolder.h"

#include <windows.h>

#include "platform/files.h"
#include "platform/windows/wide.h"

namespace platform {

namespace {
FolderChoice roamingfolder()
{
    const std::wstring roaming = roamingappdata();
    if (roaming.empty())
        return {"", "Windows names no application-data folder (FOLDERID_RoamingAppData)", ""};
    return {joinpath(narrow(roaming), "mindthefuse"), "", narrow(roaming)};
}
} // namespace

bool makefolders(const std::string& folder, std::string& error)
{
    std::size_t at = 0;
    for (;;) {
        at = folder.find_first_of(separators, at + 1);
        const std::string part = folder.substr(0, at);
        // "C:" and "\\server\share" are no folders to make.
        const bool root = part.size() <= 2 || part.back() == ':' || part.rfind("\\\\", 0) == 0;
        if (!root) {
            const FileType t = filetype(part);
            if (t == FileType::None && !CreateDirectoryW(wide(part).c_str(), nullptr) &&
                GetLastError() != ERROR_ALREADY_EXISTS) {
                error = "cannot make " + part;
                return false;
            }
            if (t != FileType::None && t != FileType::Directory) {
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
    if (filetype(newfile) != FileType::None || filetype(oldfile) != FileType::File)
        return CarryOver::Nothing;  // something is there already: it wins
    std::vector<unsigned char> bytes;
    if (!readoldtable(oldfile, bytes, error))
        return CarryOver::Failed;
    std::string temp;
    if (!writeaside(newfile, bytes, Aside{}, temp, error))
        return CarryOver::Failed;
    // The move never replaces: a table another copy of the game made meanwhile stays.
    bool taken = false;
    CarryOver result = CarryOver::Copied;
    if (!renamenoreplace(temp, newfile, taken, error))
        result = taken ? CarryOver::Nothing : CarryOver::Failed;
    DeleteFileW(wide(temp).c_str());
    return result;
}

std::string scorefileplace() { return "  %APPDATA%\\mindthefuse\\highscores.dat"; }

ScoreFile settlescorefile(const std::string& scoresoption)
{
    return settlescorefile(scoresoption, roamingfolder(), scorefilename);
}

std::string datafolder() { return roamingfolder().folder; }

} // namespace platform
