// mindthefuse-checker: the recorded-game checker (mindthefuse-replay --verify) on the games and
// files that push it hardest, each in a process of its own, with the time and the peak memory.
//
//   mindthefuse-checker REPLAYTOOL [--frames N]
//
// 1. A genuine game of N play frames (648,000 by default: three hours) played through the real
//    loop on the headless platform by a player who never loses: the pointer rides on the bomb
//    (the fuse never burns down) and the diamond rounds a circle about the field's middle, away
//    from the bomb. Then the pointer leaves and the fuse runs out. Its recording must verify.
// 2. A short genuine game the same way: the checker's memory when idle, near enough.
// 3. The worst files: 64 MiB of one-byte events (focus changes, as many at each query as a
//    recording may hold, in the rounds of a pause that no click ends) packed into a small file,
//    and a 16 MiB file of pointer moves stored without compression. Both must be refused as not
//    what they claim (status 1), with at most 64 MiB more memory than the short game took.
// Prints the figures; exits 0 when every check held.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/headless.h"
#include "recordings/recordings.h"
#include "shell/shell.h"
#include "tests/games.h"

namespace {

using namespace gamemakers;

void writefile(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

struct Run {
    int status = -1;
    double seconds = 0;
    long peakkb = 0;
    std::string out;
};

// Runs the checker on file. The child is forked from this process, whose memory it shares until
// the checker starts: the files are made in children of their own, so that this one stays small.
Run verify(const std::string& tool, const std::string& file, const std::string& outfile)
{
    Run r;
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (!std::freopen(outfile.c_str(), "w", stdout))
            ::_exit(127);
        ::execl(tool.c_str(), tool.c_str(), "--verify", file.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage ru{};
    ::wait4(pid, &status, 0, &ru);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.peakkb = ru.ru_maxrss;
    std::ifstream in(outfile);
    std::getline(in, r.out);
    return r;
}

bool failed = false;
void check(bool ok, const std::string& what)
{
    if (!ok) {
        std::printf("FAILED: %s\n", what.c_str());
        failed = true;
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: mindthefuse-checker REPLAYTOOL [--frames N]\n");
        return 2;
    }
    const std::string tool = argv[1];
    long frames = 648000;
    if (argc == 4 && std::string(argv[2]) == "--frames")
        frames = std::atol(argv[3]);
    std::error_code ec;
    const std::string dir = platform::newtempfolder("mtf-checker-", ec);
    if (dir.empty()) {
        std::fprintf(stderr, "mindthefuse-checker: no temporary folder: %s\n", ec.message().c_str());
        return 1;
    }
    const std::string out = dir + "/out";

    // Runs make in a child of its own (its memory goes with it); false when it failed.
    const auto inchild = [](const std::function<void()>& make) {
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid == 0) {
            make();
            std::fflush(stdout);
            ::_exit(0);
        }
        int status = 0;
        return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    // 1. and 2.: a long genuine game and a short one.
    check(inchild([&] {
        const auto t0 = std::chrono::steady_clock::now();
        const Recording game = playgame(frames);
        const double played = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        const std::vector<unsigned char> file = encoderecording(game);
        writefile(dir + "/long.mtfr", file);
        std::printf("long game: %u frames (%.1f minutes), score %d, %zu events in %zu bytes; played in %.1f s\n",
                    game.frames, game.frames / 3600.0, game.score, game.input.events.size(), file.size(), played);
        writefile(dir + "/short.mtfr", encoderecording(playgame(600)));
    }), "the games were not made");
    Recording longgame, shortgame;
    std::string error;
    check(readrecording(dir + "/long.mtfr", longgame, error) && readrecording(dir + "/short.mtfr", shortgame, error),
          "the games do not read: " + error);
    const Run idle = verify(tool, dir + "/short.mtfr", out);
    std::printf("short game: %u frames; --verify: status %d, %.2f s, peak %ld KB\n", shortgame.frames, idle.status,
                idle.seconds, idle.peakkb);
    check(idle.status == 0, "the short genuine game does not verify");
    const Run longrun = verify(tool, dir + "/long.mtfr", out);
    std::printf("long game: --verify: status %d (%s), %.2f s (%.0f frames/s), peak %ld KB\n", longrun.status,
                longrun.out.c_str(), longrun.seconds, longgame.frames / longrun.seconds, longrun.peakkb);
    check(longgame.frames >= std::uint32_t(frames), "the long game ended before its frames");
    check(longrun.status == 0 && longrun.out == "score " + std::to_string(longgame.score) + " frames " +
                                                      std::to_string(longgame.frames),
          "the long genuine game does not verify");

    // 3. The worst files, claiming one frame (or two: the pause waits in the second).
    check(inchild([&] {
        Recording claim = shortgame;
        const std::vector<unsigned char> flood = eventflood(claim);
        claim.frames = 1;
        writefile(dir + "/flood.mtfr", flood);
        std::printf("flood.mtfr: %zu bytes\n", flood.size());
        // 16 MiB of pointer moves, random steps, stored as they are.
        std::vector<unsigned char> moves;
        std::mt19937 rng(7);
        std::uint32_t count = 0;
        for (;;) {
            moves.push_back(1 | 1 << 3);  // a pointer move at the next query
            moves.push_back(std::uint8_t(rng() & 0x7f));  // a step of -64 .. 63 (zigzag), in one byte
            moves.push_back(std::uint8_t(rng() & 0x7f));
            ++count;
            if (moves.size() + 3 > recordingmaxbytes - 2048)
                break;
        }
        const std::vector<unsigned char> stored = withinput(claim, moves, count, 0);
        moves = {};
        writefile(dir + "/stored.mtfr", stored);
        std::printf("stored.mtfr: %zu bytes\n", stored.size());
    }), "the worst files were not made");
    for (const char* name : {"flood.mtfr", "stored.mtfr"}) {
        const std::size_t size = std::filesystem::file_size(dir + "/" + name, ec);
        const Run r = verify(tool, dir + "/" + name, out);
        const long more = r.peakkb - idle.peakkb;
        std::printf("%s: --verify: status %d, %.2f s, peak %ld KB (%+ld KB over the short game)\n", name, r.status,
                    r.seconds, r.peakkb, more);
        check(size <= recordingmaxbytes, std::string(name) + " is larger than a recording may be");
        check(r.status == 1, std::string(name) + " is not refused as not as claimed");
        check(more <= 64 * 1024, std::string(name) + " takes more than 64 MiB over the short game");
    }
    std::filesystem::remove_all(dir, ec);
    std::printf("%s\n", failed ? "checker: FAILED" : "checker: every check held");
    return failed ? 1 : 0;
}
