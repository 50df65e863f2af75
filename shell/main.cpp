// Mind the Fuse! — program entry: the game on the real SDL2 window.
#include <cstdio>

#include "platform/platform.h"
#include "platform/sdlbackend.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    if (argc > 1) {
        std::fprintf(stderr, "usage: %s (the game takes no arguments)\n", argv[0]);
        return 2;
    }
    platform::SdlBackend backend;
    platform::Platform pf(backend);
    Game g(pf);
    rungame(g);
}
