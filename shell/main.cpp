// Mind the Fuse! — program entry: the game on the real SDL2 window.
#include <cstdio>

#include "platform/datafolder.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "platform/process.h"
#include "platform/sdl/sdlbackend.h"
#include "platform/settings.h"
#include "shell/options.h"
#include "shell/playback.h"
#include "recordings/recordings.h"
#include "shell/shell.h"

namespace {
// The settings in the folder (none: an empty name), each line that cannot be taken told in one
// line; then the run starts with them, the options over them. The file is written later only when
// it could be read (or is not there yet).
void takesettings(const std::string& folder, const Options& options, Game& g, platform::SdlBackend& backend)
{
    platform::Platform& pf = g.pf;
    if (!folder.empty()) {
        const std::string file = platform::joinpath(folder, platform::settingsfilename);
        std::vector<std::string> problems;
        std::string error;
        switch (platform::readsettings(file, g.settings, problems, error)) {
        case platform::SettingsRead::Read:
        case platform::SettingsRead::Missing:
            for (const std::string& p : problems)
                pf.warn("settings in " + file + ", " + p);
            g.settingsfile = file;
            break;
        case platform::SettingsRead::Refused:
            pf.warn("cannot read the settings in " + file + ": " + error + " (it is left as it is; the game starts with its own)");
            break;
        }
    }
    g.settingswritten = g.settings.values;
    const StartWith start = startwith(options, g.settings.values);
    backend.options().scale = start.scale;
    backend.options().width = start.windoww;
    backend.options().height = start.windowh;
    backend.options().fullscreen = start.fullscreen;
    pf.setvolume(start.volume);
    pf.setmute(start.mute);  // --mute: the sound starts off (M switches it on)
}
} // namespace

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
    Game g(pf);
    // No display: one line and nothing made on disk, so the display is looked for first.
    pf.init();
    if (!options.watch.empty()) {
        // No table file: nothing of the table is read or written. The settings are read from
        // the data folder when they are there, and never written.
        takesettings(platform::datafolder(), options, g, backend);
        g.settingsfile.clear();
        startup(g);
        // A game not as claimed was said so when it stopped: status 1.
        pf.endprogram(watchfile(g, watched, options.watch).empty() ? 0 : 1);
    }
    // --scores FILE, or the data folder's table (made, and carried over from the working
    // directory, here). No file at all: the table stays in memory.
    const platform::ScoreFile scores = platform::settlescorefile(options.scores);
    for (const std::string& message : scores.messages)
        pf.warn(message);
    g.hifile = scores.path;
    // The settings beside the table (none without a table file: they start afresh, in memory).
    takesettings(scores.path.empty() ? "" : platform::directoryof(scores.path), options, g, backend);
    rungame(g);
}
