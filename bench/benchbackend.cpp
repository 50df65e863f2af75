/*
 * Puts the benchmark's own pointer input and timing hooks between the game and the SDL backend.
 * Moves and clicks wait in a queue that is emptied, in order, before SDL is asked.
 */
#include "bench/benchbackend.h"

#include "bench/scene.h"
#include "shell/shell.h"

namespace bench {

void BenchBackend::pointer(int x, int y) { injected_.push_back({platform::InputEvent::MouseMove, x, y}); }

void BenchBackend::click()
{
    injected_.push_back({platform::InputEvent::MouseDown, 1});
    injected_.push_back({platform::InputEvent::MouseUp, 1});
}

void BenchBackend::present()
{
    if (beforepresent)
        beforepresent();
    SdlBackend::present();
    // Comes before afterpresent, so a time taken there includes finishing the frame.
    if (finishframes)
        finish();
    if (afterpresent)
        afterpresent();
}

bool BenchBackend::pollevent(platform::InputEvent& ev)
{
    using platform::InputEvent;
    if (!injected_.empty()) {
        ev = injected_.front();
        injected_.pop_front();
        return true;
    }
    // Mouse events are skipped within the loop, since returning false would end the caller's
    // polling while a key press may still wait behind them.
    while (SdlBackend::pollevent(ev)) {
        if (ev.kind == InputEvent::MouseMove || ev.kind == InputEvent::MouseDown || ev.kind == InputEvent::MouseUp)
            continue;
        return true;
    }
    return false;
}

void BenchBackend::sleepuntil(std::uint32_t tick)
{
    if (sleeping)
        SdlBackend::sleepuntil(tick);
}

void BenchBackend::sleepms(int ms)
{
    if (sleeping)
        SdlBackend::sleepms(ms);
}

void startscene(Game& g, BenchBackend& be)
{
    g.hifile = scratchscores();
    be.pointer(pointerx, pointery);
    startup(g);
    prepare(g);
}

} // namespace bench
