#pragma once
// The real SDL backend with the benchmark's own pointer: the window's mouse events are dropped
// and the pointer stays where the benchmark puts it; clicks are made on demand. Every
// presentation can be timed, and sleeping can be switched off to measure the cost of a frame.
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>

#include "game/game.h"
#include "platform/clock.h"
#include "platform/sdl/sdlbackend.h"

namespace bench {

using platform::clockns;

// CPU time of the whole process (every thread, the renderer's too).
inline std::uint64_t cpuns() { return clockns(CLOCK_PROCESS_CPUTIME_ID); }

// How the benchmark's backends draw the field (--field, --fields): the game's own default unless set.
inline platform::FieldPath fieldpath = platform::SdlBackend::Options{}.field;

class BenchBackend : public platform::SdlBackend {
public:
    explicit BenchBackend(platform::SdlBackend::Options o) : SdlBackend(withfield(o)) {}

    bool sleeping = true;       // false: the presentation schedule's waits return at once
    bool finishframes = false;  // true: every presentation waits until the frame is drawn
    std::function<void()> beforepresent;  // at the presentation schedule's tick
    std::function<void()> afterpresent;   // once the frame is handed to the display

    void pointer(int x, int y);
    void click();

    void present() override;
    bool pollevent(platform::InputEvent& ev) override;
    void sleepuntil(std::uint32_t tick) override;
    void sleepms(int ms) override;

private:
    static platform::SdlBackend::Options withfield(platform::SdlBackend::Options o)
    {
        o.field = fieldpath;
        return o;
    }
    std::deque<platform::InputEvent> injected_;
};

// The game started for a scene (bench/scene.h): a scratch table, the pointer in the middle of
// the field, start-up, the scene's fixed start.
void startscene(Game& g, BenchBackend& be);

} // namespace bench
