// mindthefuse-replay: runs the real game loop on the headless platform with scripted input
// and prints one trace line per presented frame.
//
//   mindthefuse-replay --seed N [--scores FILE] [--gains] < script > trace
//   mindthefuse-replay --verify [--max-frames N] FILE
//
// Input, one line per presented frame: "mx my keys typed clicks" (blank and # lines skipped).
// Output, one line per input line: "T score cyclecol", "N score name cursor" or
// "P score fuse stage stagetick followx followy orbitx orbity orbitang orbitrad orbitgrow
// playerx playery playerang bombx bomby gaincount listsize" (floats as %a), "Z" while play is
// paused (the key letter F: the focus lost), and "Q" when Escape or the close button ends the program.
//
// --verify plays a recorded game (a file of the folder "replays") again and prints
// "score S frames F", the score and the play frames it came to, and "identity HEX", the game's
// identity (gameidentity). Exit status 0 when both are what the file claims, 1 when they differ
// ("claims 99995 points in 3,159 frames; comes to 280 in 3,159" on stderr) or the file cannot be
// a real game (its start, or a game that goes on past its frames, waits for a click that never
// comes or leaves input unread: one line on stderr), or when it claims more frames than
// --max-frames N allows (refused before playing); 2 when the file cannot be read.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "platform/files.h"
#include "platform/headless.h"
#include "recordings/recordings.h"
#include "shell/playback.h"
#include "shell/shell.h"

namespace {
bool showgains = false;  // --gains

constexpr const char* usagetext = "usage: mindthefuse-replay --seed N [--scores FILE] [--gains] < script > trace\n"
                                  "       mindthefuse-replay --verify [--max-frames N] FILE\n";

int usage()
{
    std::fputs(usagetext, stderr);
    return 2;
}

// maxframes: the most frames a recording may claim to be played (--max-frames); -1: any.
int verify(const std::string& file, long long maxframes)
{
    Recording r;
    std::string error;
    if (!readrecording(file, r, error)) {
        std::fprintf(stderr, "mindthefuse-replay: %s: %s\n", file.c_str(), error.c_str());
        return 2;
    }
    if (maxframes >= 0 && r.frames > maxframes) {
        std::fprintf(stderr, "mindthefuse-replay: %s: claims %s frames, more than the %s of --max-frames\n",
                     file.c_str(), groupthousands(r.frames).c_str(), groupthousands(std::uint64_t(maxframes)).c_str());
        return 1;
    }
    const std::string problem = recordingproblem(r);
    if (!problem.empty()) {
        std::fprintf(stderr, "mindthefuse-replay: %s: %s\n", file.c_str(), problem.c_str());
        return 1;
    }
    platform::HeadlessBackend backend;
    backend.recording = false;
    backend.presentlimit = 0;  // a game of any length plays to its end
    platform::Platform pf(backend);
    Game g(pf);  // no table file: nothing is read or written
    startup(g);
    const Replayed out = playrecording(g, r, [] { return true; });
    std::printf("score %d frames %u\nidentity %s\n", out.score, unsigned(out.frames), gameidentity(r).c_str());
    std::fflush(stdout);
    const std::string wrong = notasclaimed(r, out);
    if (!wrong.empty())
        std::fprintf(stderr, "mindthefuse-replay: %s: not as claimed: %s\n", file.c_str(), wrong.c_str());
    return wrong.empty() ? 0 : 1;
}

void trace(const Game& g, const Presented& p)
{
    switch (p.screen) {
    case 'T':
        std::printf("T %d %d\n", g.score, p.cyclecol);
        break;
    case 'N':
        std::printf("N %d %.*s %d\n", g.score, int(p.name.size()), p.name.data(), p.cursor);
        break;
    case 'Z':  // play paused: one line per input line until a click goes on
        std::printf("Z\n");
        break;
    default:
        std::printf("P %d %d %d %d %d %d %d %d %a %a %d %a %a %a %a %a %d %zu", g.score, g.fuse, g.stage,
                    g.stagetick, g.followx, g.followy, g.orbitx, g.orbity, double(g.orbitang), double(g.orbitrad),
                    g.orbitgrow, double(g.playerx), double(g.playery), double(g.playerang), double(g.bombx),
                    double(g.bomby), g.gaincount, g.gainlist.size());
        // With --gains the line goes on with " |" and then every gain in list order:
        // " level,x,y,gone,dodraw", x and y as %a.
        if (showgains) {
            std::printf(" |");
            g.gainlist.each([](const gain& G) {
                std::printf(" %d,%a,%a,%d,%d", G.level, double(G.x), double(G.y), G.gone, int(G.dodraw));
            });
        }
        std::printf("\n");
        break;
    }
}
} // namespace

int main(int argc, char** argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // the trace byte for byte as everywhere: \n, not \r\n
#endif
    if (argc >= 2 && std::string(argv[1]) == "--verify") {
        // --verify [--max-frames N] FILE
        long long maxframes = -1;
        int at = 2;
        if (argc == 5 && std::string(argv[2]) == "--max-frames") {
            char* end = nullptr;
            errno = 0;
            maxframes = std::strtoll(argv[3], &end, 10);
            if (*argv[3] < '0' || *argv[3] > '9' || *end != '\0' || errno != 0 || maxframes > 0xffffffffLL)
                return usage();
            at = 4;
        }
        if (argc != at + 1)
            return usage();
        return verify(argv[at], maxframes);
    }
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::fputs(usagetext, stdout);
        return 0;
    }
    long seed = 0;
    bool seeded = false;
    std::string scores;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seed" && i + 1 < argc) {
            char* end = nullptr;
            seed = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || seed < INT32_MIN || seed > INT32_MAX)
                return usage();
            seeded = true;
        } else if (a == "--scores" && i + 1 < argc) {
            scores = argv[++i];
        } else if (a == "--gains") {
            showgains = true;
        } else {
            return usage();
        }
    }
    if (!seeded)
        return usage();

    std::vector<platform::FrameInput> frames;
    std::string line, error;
    for (int n = 1; std::getline(std::cin, line); ++n) {
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        platform::FrameInput in;
        if (!platform::parseframeinput(line, in, error)) {
            std::fprintf(stderr, "mindthefuse-replay: line %d: %s\n", n, error.c_str());
            return 2;
        }
        frames.push_back(in);
    }

    // Without --scores the run keeps its table in a directory of its own, never in the player's file.
    std::filesystem::path tempdir;
    if (scores.empty()) {
        std::error_code ec;
        tempdir = platform::newtempfolder("mindthefuse-replay-", ec);
        if (tempdir.empty()) {
            std::fprintf(stderr, "mindthefuse-replay: cannot make a temporary directory: %s\n", ec.message().c_str());
            return 1;
        }
        scores = (tempdir / "highscores.dat").string();
    }

    // The seed stands in for the millisecond counter that start-up seeds the random numbers with.
    platform::HeadlessBackend backend(static_cast<std::uint32_t>(static_cast<std::int32_t>(seed)));
    backend.recording = false;
    backend.setscript(std::move(frames));
    platform::Platform pf(backend);
    Game g(pf);
    g.hifile = scores;
    g.onpresent = trace;
    int status = 0;
    try {
        rungame(g);
    } catch (const platform::ProgramEnded&) {
        std::printf("Q\n");
    } catch (const platform::ScriptEnded&) {
    } catch (const platform::ProgramFailed& f) {
        std::fprintf(stderr, "mindthefuse-replay: %s\n", f.message.c_str());
        status = 1;
    }
    for (const std::string& w : backend.warnings)
        std::fprintf(stderr, "mindthefuse-replay: %s\n", w.c_str());
    if (!tempdir.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(tempdir, ec);
    }
    std::fflush(stdout);
    return status;
}
