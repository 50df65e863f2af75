#pragma once
// The player's data folder and the high-score file the game uses.
//
// The table lives in $XDG_DATA_HOME/mindthefuse/highscores.dat, or in
// $HOME/.local/share/mindthefuse/highscores.dat where XDG_DATA_HOME is unset, empty or not an
// absolute path. `--scores FILE` names another file (relative to the working directory). A
// highscores.dat in the working directory is carried over once into a data folder that has none.
#include <string>
#include <vector>

namespace platform {

// The table's name in the data folder (and in the working directory of earlier versions).
inline constexpr const char* scorefilename = "highscores.dat";

// The data folder chosen from the values of XDG_DATA_HOME and HOME (nullptr: not set). Nothing
// is looked at on disk. folder is empty when there is none (no usable XDG_DATA_HOME, and HOME
// unset, empty or not absolute), and reason says why.
struct FolderChoice {
    std::string folder;
    std::string reason;
    std::string home;  // when the folder is under HOME: HOME, which must exist (it is never made)
};
FolderChoice choosedatafolder(const char* xdgdatahome, const char* home);

// Makes folder and every missing folder above it, each with mode 0700. False with a reason when
// one cannot be made or something other than a folder stands at one of them.
bool makefolders(const std::string& folder, std::string& error);

// The carry-over's first step: the old table's bytes. False with a reason when it cannot be read
// or is far larger than a table.
bool readoldtable(const std::string& oldfile, std::vector<unsigned char>& bytes, std::string& error);

enum class CarryOver {
    Nothing,  // newfile already exists (it wins), or oldfile is not a regular file
    Copied,   // oldfile's bytes (and permission bits) are now newfile; oldfile is as it was
    Failed,   // error says why; newfile was not made and oldfile is as it was
};
// Copies oldfile byte for byte to newfile when nothing is at newfile yet. The copy is crash-safe
// and never replaces a newfile that appears meanwhile: it is written aside, flushed, and linked
// into place only if the name is still free.
CarryOver carryover(const std::string& oldfile, const std::string& newfile, std::string& error);

// The high-score file a run uses, and what to tell the player (one line each).
struct ScoreFile {
    std::string path;                   // empty: no file; the table is kept in memory, never written
    std::vector<std::string> messages;
};
// scoresoption (from --scores) wins, as given. Otherwise the data folder is chosen, made, and
// oldfile carried over into it; where no data folder can be had, path is empty and one message
// says so.
ScoreFile settlescorefile(const std::string& scoresoption, const char* xdgdatahome, const char* home,
                          const std::string& oldfile);
// The same with the data folder already chosen.
ScoreFile settlescorefile(const std::string& scoresoption, const FolderChoice& choice, const std::string& oldfile);
// The same for this process: its data folder (on Windows %APPDATA%\mindthefuse), and
// highscores.dat in the working directory.
ScoreFile settlescorefile(const std::string& scoresoption);
// Where the table lives on this system, in words for --help: a few lines, each indented by two
// spaces, the last without a line end.
std::string scorefileplace();
// This system's data folder, as settlescorefile would choose it, with nothing made or looked at
// on disk; empty when there is none.
std::string datafolder();

} // namespace platform
