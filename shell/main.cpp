// Mind the Fuse! — program entry: the game on the real SDL2 window.
#include <cstdio>

#include "platform/datafolder.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/sdl/sdlbackend.h"
#include "shell/options.h"
#include "shell/playback.h"
#include "recordings/recordings.h"
#include "shell/shell.h"

int main(int argc, char** argv)
{
    platform::prepareprocess();
    Options options;
    std::string error;
    switch (parseoptions(argc, argv, options, error)) {
    case OptionsResult::Help:
        std::fputs(helptext().c_str(), stdout);
        return 0;
    case OptionsResult::Version:
        std::printf("%s\n", versiontext().c_str());
        return 0;
    case OptionsResult::Bad:
        std::fprintf(stderr, "mindthefuse: %s; %s\n", error.c_str(), usageline().c_str());
        return 2;
    case OptionsResult::Run:
        break;
    }
    // A file to watch that cannot be played is told before any window opens.
    Recording watched;
    if (!options.watch.empty()) {
        if (!readrecording(options.watch, watched, error) || !(error = recordingproblem(watched)).empty()) {
            std::fprintf(stderr, "mindthefuse: cannot watch %s: %s\n", options.watch.c_str(), error.c_str());
            return 1;
        }
    }
    platform::SdlBackend::Options window;
    window.scale = options.scale;
    window.fullscreen = options.fullscreen;
    platform::SdlBackend backend(window);
    platform::Platform pf(backend);
    pf.setmute(options.mute);  // --mute: the sound starts off (M switches it on)
    Game g(pf);
    // No display: one line and nothing made on disk, so the display is looked for first.
    pf.init();
    if (!options.watch.empty()) {
        startup(g);  // no table file: nothing is read or written
        // A game not as claimed was said so when it stopped: status 1.
        pf.endprogram(watchfile(g, watched, options.watch).empty() ? 0 : 1);
    }
    // --scores FILE, or the data folder's table (made, and carried over from the working
    // directory, here). No file at all: the table stays in memory.
    const platform::ScoreFile scores = platform::settlescorefile(options.scores);
    for (const std::string& message : scores.messages)
        pf.warn(message);
    g.hifile = scores.path;
    rungame(g);
}
