#include "platform/sdl/sdlaudio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
enum { opening = 0, ready = 1, silent = 2 };

// SDL_mixer's volume (0..128) for a volume in per cent.
int mixvolume(int percent) { return (percent * SdlAudio::fullvolume + 50) / 100; }

[[maybe_unused]] bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// False when SDL would find nothing to play on: no sound server (PulseAudio, PipeWire) and no
// sound card. SDL would then try ALSA, whose library prints lines of its own for every missing
// card; saying it in one line is kinder. Anything SDL_AUDIODRIVER names is always tried.
bool maybesound()
{
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    return true;  // WASAPI or DirectSound, the browser's Web Audio: SDL looks, and says why when there is nothing
#else
    const char* asked = std::getenv("SDL_AUDIODRIVER");
    if (asked && *asked)
        return true;
    if (const char* server = std::getenv("PULSE_SERVER"); server && *server)
        return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime &&
        (exists(std::string(runtime) + "/pulse/native") || exists(std::string(runtime) + "/pipewire-0")))
        return true;
    if (exists("/run/pulse/native") || exists("/var/run/pulse/native"))
        return true;
    std::FILE* cards = std::fopen("/proc/asound/cards", "r");
    if (!cards)
        return exists("/dev/snd");  // no /proc/asound: let SDL look
    char line[64] = {};
    const bool none = !std::fgets(line, sizeof line, cards) || std::strstr(line, "no soundcards");
    std::fclose(cards);
    return !none;
#endif
}
} // namespace

SdlAudio::SdlAudio(std::vector<BuiltinFile> sounds) : files_(std::move(sounds))
{
    // An SDL thread, so that SDL frees what it keeps for the thread (its error text) when it ends.
    opener_ = SDL_CreateThread(
        [](void* self) {
            static_cast<SdlAudio*>(self)->open();
            return 0;
        },
        "mtf-audio-open", this);
    late_ = !opener_;  // no thread to be had: opened after the first frames (openlate)
}

void SdlAudio::openlate()
{
    if (!late_)
        return;
    late_ = false;
    open();
}

SdlAudio::~SdlAudio()
{
    if (opener_)
        SDL_WaitThread(opener_, nullptr);
    opener_ = nullptr;
    if (device_) {
        Mix_HaltChannel(-1);
        for (auto& [name, chunk] : chunks_)
            Mix_FreeChunk(chunk);
        Mix_CloseAudio();
    }
    chunks_.clear();
    if (subsystem_)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::open()
{
    const auto start = std::chrono::steady_clock::now();
    auto fail = [&](const std::string& why) {
        failure_ = why;
        openms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        state_.store(silent, std::memory_order_release);
        // Said once; the game plays on without sound.
        std::fprintf(stderr, "mindthefuse: no sound (%s); playing silently\n", why.c_str());
    };
    if (!maybesound()) {
        fail("no sound card or sound server found");
        return;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        fail(std::string("cannot start SDL's audio: ") + SDL_GetError());
        return;
    }
    subsystem_ = true;
    // 48 kHz like the effects; 512 frames a buffer (about 11 ms) keeps the sound close to the picture.
    if (Mix_OpenAudioDevice(48000, AUDIO_S16SYS, 2, 512, nullptr,
                            SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
        fail(std::string("cannot open a sound device: ") + Mix_GetError());
        return;
    }
    device_ = true;
    Mix_AllocateChannels(channels);
    for (const BuiltinFile& f : files_) {
        Mix_Chunk* chunk = Mix_LoadWAV_RW(SDL_RWFromConstMem(f.data, int(f.size)), 1);
        if (!chunk) {
            fail("built-in sound \"" + std::string(f.name) + "\" does not decode: " + Mix_GetError());
            return;
        }
        std::string name(f.name);
        name.resize(name.size() - 4);  // without ".wav"
        chunks_.emplace_back(std::move(name), chunk);
    }
    openms_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state_.store(ready, std::memory_order_release);
    // The volume as last asked for, also when it was asked for while this went on.
    for (int v = -1; v != volume_.load();) {
        v = volume_.load();
        Mix_Volume(-1, mixvolume(v));
    }
    if (const char* driver = SDL_GetCurrentAudioDriver(); driver && std::strcmp(driver, "dummy") == 0)
        std::fprintf(stderr, "mindthefuse: no sound (SDL_AUDIODRIVER=dummy plays nothing); playing silently\n");
}

void SdlAudio::play(std::string_view name)
{
    if (state_.load(std::memory_order_acquire) != ready)
        return;
    for (auto& [n, chunk] : chunks_)
        if (n == name) {
            Mix_PlayChannel(-1, chunk, 0);
            return;
        }
}

void SdlAudio::stopall()
{
    if (state_.load(std::memory_order_acquire) == ready)
        Mix_HaltChannel(-1);
}

void SdlAudio::setvolume(int percent)
{
    volume_.store(percent);
    if (state_.load(std::memory_order_acquire) == ready)
        Mix_Volume(-1, mixvolume(percent));
}

bool SdlAudio::waitopen()
{
    openlate();
    while (state_.load(std::memory_order_acquire) == opening)
        SDL_Delay(1);
    return state_.load(std::memory_order_acquire) == ready;
}

bool SdlAudio::settled(int timeoutms)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms);
    while (!late_ && state_.load(std::memory_order_acquire) == opening) {
        if (std::chrono::steady_clock::now() >= until)
            return false;
        SDL_Delay(1);
    }
    return true;
}

std::string SdlAudio::failure() const
{
    return state_.load(std::memory_order_acquire) == silent ? failure_ : std::string();
}

} // namespace platform
