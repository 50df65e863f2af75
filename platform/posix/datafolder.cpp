// The data folder on POSIX systems: chosen from XDG_DATA_HOME and HOME.
#include "platform/datafolder.h"

#include <cstdlib>

namespace platform {

std::string scorefileplace()
{
    return "  $XDG_DATA_HOME/mindthefuse/highscores.dat, or ~/.local/share/mindthefuse/highscores.dat\n"
           "  where XDG_DATA_HOME is unset, empty or not absolute";
}

ScoreFile settlescorefile(const std::string& scoresoption)
{
    return settlescorefile(scoresoption, std::getenv("XDG_DATA_HOME"), std::getenv("HOME"), scorefilename);
}

std::string datafolder() { return choosedatafolder(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")).folder; }

} // namespace platform
