// mtf-bench-audio: what the sound costs. Prints figures, asserts nothing.
//
//   mtf-bench-audio [--seconds S] < tests/replay/script.txt
//
// 1. Opening: how long starting the sound holds up the game's thread (the constructor, which
//    only starts the opener thread) and how long the opening itself takes on its own thread.
// 2. Typical play: the real game runs the given replay script on the headless platform at the
//    real pace of 60 frames a second, for S seconds (default 30), and every effect it asks for is
//    played through SDL_mixer. The SDL audio thread's processor time over the wall time is
//    audio's share of a core (goal: at most 1 %).
//
// Without SDL_AUDIODRIVER set it mixes into SDL's disk driver writing to /dev/null, which runs
// the mixer in real time as a sound card would; set SDL_AUDIODRIVER (pulseaudio, pipewire, alsa)
// to measure a real device.
#include <dirent.h>
#include <unistd.h>

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include "platform/builtin.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/sdl/sdlaudio.h"
#include "shell/artwork.h"
#include "shell/shell.h"

namespace {
using clk = std::chrono::steady_clock;

// Processor time (user + system, seconds) of this process's threads whose name starts with
// the prefix.
double threadcpu(const char* prefix)
{
    double total = 0;
    const long hz = sysconf(_SC_CLK_TCK);
    DIR* d = opendir("/proc/self/task");
    if (!d)
        return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.')
            continue;
        const std::string base = std::string("/proc/self/task/") + e->d_name;
        std::ifstream comm(base + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.rfind(prefix, 0) != 0)
            continue;
        std::ifstream stat(base + "/stat");
        std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        const std::size_t close = s.rfind(')');
        if (close == std::string::npos)
            continue;
        // Fields after the name: state is field 3; utime and stime are fields 14 and 15.
        std::vector<std::string> f;
        std::size_t at = close + 2;
        while (at < s.size()) {
            const std::size_t sp = s.find(' ', at);
            f.push_back(s.substr(at, sp - at));
            if (sp == std::string::npos)
                break;
            at = sp + 1;
        }
        if (f.size() > 12)
            total += double(std::stoll(f[11]) + std::stoll(f[12])) / double(hz);
    }
    closedir(d);
    return total;
}

// The headless platform at the real pace, every effect also played through SDL_mixer.
class PacedBackend : public platform::HeadlessBackend {
public:
    PacedBackend(platform::SdlAudio& audio, clk::time_point until) : HeadlessBackend(20261215), audio_(audio), until_(until)
    {
        recording = false;
        next_ = clk::now();
    }
    void playsound(std::string_view name) override
    {
        HeadlessBackend::playsound(name);
        audio_.play(name);
    }
    void present() override
    {
        next_ += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next_);
        if (clk::now() >= until_)
            throw platform::ScriptEnded{};
        HeadlessBackend::present();
    }

private:
    platform::SdlAudio& audio_;
    clk::time_point until_;
    clk::time_point next_;
};
} // namespace

int main(int argc, char** argv)
{
    double seconds = 30;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seconds") && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: mtf-bench-audio [--seconds S] < tests/replay/script.txt\n");
            return 2;
        }
    }
    std::vector<platform::FrameInput> frames;
    std::string line, error;
    while (std::getline(std::cin, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        platform::FrameInput in;
        if (!platform::parseframeinput(line, in, error)) {
            std::fprintf(stderr, "mtf-bench-audio: %s\n", error.c_str());
            return 2;
        }
        frames.push_back(in);
    }
    if (frames.empty()) {
        std::fprintf(stderr, "mtf-bench-audio: no script on standard input\n");
        return 2;
    }
    const char* driver = std::getenv("SDL_AUDIODRIVER");
    if (!(driver && *driver)) {
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    }
    registerartwork();
    std::vector<platform::BuiltinFile> sounds = platform::builtinswithsuffix(".wav");

    const auto t0 = clk::now();
    platform::SdlAudio audio(sounds);
    const double ctorms = std::chrono::duration<double, std::milli>(clk::now() - t0).count();
    const bool open = audio.waitopen();
    std::printf("audio: driver %s; %zu effects\n", open ? SDL_GetCurrentAudioDriver() : "none",
                sounds.size());
    std::printf("audio: opening holds the game's thread %.3f ms; the opening takes %.1f ms on its own thread\n",
                ctorms, audio.openms());
    if (!open) {
        std::printf("audio: no device (%s): nothing to measure\n", audio.failure().c_str());
        return 0;
    }

    const double cpu0 = threadcpu("SDLAudio");
    const auto w0 = clk::now();
    PacedBackend backend(audio, w0 + std::chrono::duration_cast<clk::duration>(std::chrono::duration<double>(seconds)));
    backend.setscript(frames);
    platform::Platform pf(backend);
    Game g(pf);
    char scores[] = "/tmp/mtf-bench-audio-XXXXXX";
    const int fd = mkstemp(scores);
    if (fd >= 0)
        close(fd);
    std::remove(scores);
    g.hifile = scores;
    try {
        rungame(g);
    } catch (const platform::ScriptEnded&) {
    } catch (const platform::ProgramEnded&) {
    }
    std::remove(scores);
    const double wall = std::chrono::duration<double>(clk::now() - w0).count();
    const double cpu = threadcpu("SDLAudio") - cpu0;
    std::map<std::string, int> counts;
    for (const auto& s : backend.sounds)
        ++counts[s.name];
    std::printf("audio: typical play (the pinned replay's input), %.1f s at 60 frames a second, %d frames:",
                wall, backend.presentations);
    for (const auto& [name, n] : counts)
        std::printf(" %s %d", name.c_str(), n);
    std::printf("\n");
    std::printf("audio: the mixer thread used %.3f s of processor time: %.2f %% of a core (goal: at most 1 %%)\n", cpu,
                100.0 * cpu / wall);
    return 0;
}
