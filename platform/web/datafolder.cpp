// The data folder in the browser: /mindthefuse, which the page keeps in the site's IndexedDB
// (platform/web/filelock.cpp writes it through after every save).
#include "platform/datafolder.h"

namespace platform {

namespace {
constexpr const char* webfolder = "/mindthefuse";
}

std::string scorefileplace()
{
    return "  /mindthefuse/highscores.dat in the browser's storage for the page's site (IndexedDB)";
}

ScoreFile settlescorefile(const std::string& scoresoption)
{
    FolderChoice choice;
    choice.folder = webfolder;
    return settlescorefile(scoresoption, choice, scorefilename);
}

std::string datafolder() { return webfolder; }

} // namespace platform
