// The process's start in the browser (and in node, for the replay tool): Emscripten starts a
// program with umask 0777, so every file the game made would get mode 0 and could not be read
// back. The usual 022 instead. Messages go to the console.
//
// The page draws with SDL's software renderer: the pixels of the desktop builds, and in Chromium
// without a graphics card less processor time than WebGL (docs/web.md). The player's
// SDL_RENDER_DRIVER, where one is set, wins.
#include "platform/process.h"

#include <sys/stat.h>

#include <cstdlib>

namespace platform {

void prepareprocess()
{
    ::umask(022);
    ::setenv("SDL_RENDER_DRIVER", "software", 0);
}

bool messagesinlog() { return false; }

} // namespace platform
