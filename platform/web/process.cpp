// The process's start in the browser (and in node, for the replay tool): Emscripten starts a
// program with umask 0777, so every file the game made would get mode 0 and could not be read
// back. The usual 022 instead. Messages go to the console.
//
// The page draws with SDL's software renderer: the pixels of the desktop builds, and in Chromium
// without a graphics card less processor time than WebGL (docs/web.md). The player's
// SDL_RENDER_DRIVER, where one is set, wins.
//
// The page runs the game again in the same page ("Play again", a recording to watch): what one
// run leaves for the next is handed to the page (Module.mtfLeave), which gives it to the next run
// (Module.mtfFromLastRun). Without a page (node) nothing is kept.
#include "platform/process.h"

#include <emscripten.h>
#include <sys/stat.h>

#include <cstdlib>

namespace platform {

namespace {
EM_JS(int, leavebytes, (const unsigned char* bytes, int size, const char* summary), {
    if (!Module.mtfLeave)
        return 0;
    Module.mtfLeave(HEAPU8.slice(bytes, bytes + size), UTF8ToString(summary));
    return 1;
});
EM_JS(int, lastrunsize, (), { return Module.mtfFromLastRun ? Module.mtfFromLastRun.length : 0; });
EM_JS(void, takelastrun, (unsigned char* to), {
    HEAPU8.set(Module.mtfFromLastRun, to);
    Module.mtfFromLastRun = null;
});
} // namespace

void prepareprocess()
{
    ::umask(022);
    ::setenv("SDL_RENDER_DRIVER", "software", 0);
}

bool messagesinlog() { return false; }

bool leavefornextrun(const std::vector<unsigned char>& bytes, const std::string& summary)
{
    return leavebytes(bytes.data(), int(bytes.size()), summary.c_str()) == 1;
}

std::vector<unsigned char> takefromlastrun()
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(lastrunsize()));
    if (!bytes.empty())
        takelastrun(bytes.data());
    return bytes;
}

} // namespace platform
