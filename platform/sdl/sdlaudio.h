#pragma once
// The sound of the SDL backend: SDL_mixer 2 mixes the built-in effects on channels of its own.
// The device is opened on a thread of its own (without threads: after the first frames), so a slow
// or missing sound server never holds up the first frame; until it is open, and for good when it
// cannot be opened, effects are skipped.
#include <atomic>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/builtin.h"

struct Mix_Chunk;
struct SDL_Thread;

namespace platform {

class SdlAudio {
public:
    // The channels' volume at 100 per cent, out of 128; the game starts at half of it, moderate,
    // with room for several effects at once.
    static constexpr int fullvolume = 128;
    // Effects that may sound at once; one more is dropped.
    static constexpr int channels = 16;

    // Starts opening the device (SDL's audio subsystem must not be started yet; SDL's video one
    // may be) and decoding the effects, "<name>.wav" each.
    explicit SdlAudio(std::vector<BuiltinFile> sounds);
    // Waits for the opening to end, stops every effect and closes the device.
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Starts the effect of that name now (nothing while the device is not open).
    void play(std::string_view name);
    // Whatever plays stops.
    void stopall();
    // The volume in per cent (0..100, 50 at first): at once for what plays, and for what comes.
    void setvolume(int percent);

    // Where no thread can be had (the browser), the opening waits for this call, which the backend
    // makes once the first frames are on the screen: it holds up the program while it runs (a
    // third of a second in Chromium), and nothing can be heard before the player's first click
    // there anyway. Does nothing otherwise, or a second time.
    void openlate();

    // For tests and the benchmark: waits for the opening to end; true when the device is open.
    bool waitopen();
    // Waits up to timeoutms for the opening to end (the device open or given up); true when it has.
    bool settled(int timeoutms);
    // Why there is no sound (empty while the device is open or opening).
    std::string failure() const;
    // How long the opening took, in milliseconds (once it has ended).
    double openms() const { return openms_.load(); }

private:
    void open();

    std::vector<BuiltinFile> files_;
    std::vector<std::pair<std::string, Mix_Chunk*>> chunks_;  // written by the opener only
    std::string failure_;                                     // likewise
    std::atomic<int> state_{0};                               // 0 opening, 1 open, 2 no sound
    std::atomic<double> openms_{0};
    std::atomic<int> volume_{50};  // per cent
    bool subsystem_ = false, device_ = false;
    SDL_Thread* opener_ = nullptr;
    bool late_ = false;  // no thread: the opening waits for openlate()
};

} // namespace platform
