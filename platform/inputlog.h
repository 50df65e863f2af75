#pragma once
// The polled input's state, and the input a game took in while it was recorded: enough to let
// the queries answer a second time exactly as they answered the first.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/backend.h"

namespace platform {

inline constexpr int keycount = 256;
inline constexpr int typedqueuesize = 256;
// The most events a recorded game takes in at one input query: a query takes in what arrived
// since the one before, a few events (a real game never takes thousands). While a game is
// recorded, a query leaves any more waiting for the next; a recording holding more is damaged.
inline constexpr int maxqueryevents = 1000;

// What the input queries answer from: held keys, the typed-character queue, the pointer, the
// presses counted, the close request and the focus.
struct InputState {
    std::array<bool, keycount> keys{};
    std::array<bool, keycount> fresh{};     // pressed since the last presentation
    std::array<bool, keycount> released{};  // a tap: let go in the frame of its press; up at the next flip
    std::array<int, typedqueuesize> typed{};
    int typedhead = 0, typedcount = 0;
    int mousex = 0, mousey = 0;
    int mousehits = 0;
    bool closerequest = false;
    bool focuslost = false;
    int pauseclicks = 0;  // left presses and presses of P since beginpause, kept through focus changes
};

// One window event taken in while a game was recorded: in which frame (presentations since the
// recording began) and at which input query of that frame (1 for the first) it came.
struct LoggedEvent {
    std::uint32_t frame = 0;
    std::uint32_t query = 0;
    InputEvent ev;
    bool operator==(const LoggedEvent& o) const
    {
        return frame == o.frame && query == o.query && ev.kind == o.ev.kind && ev.a == o.ev.a && ev.b == o.ev.b;
    }
};

// The input of a recorded game: the state the queries answered from when it began, and every
// event since that changes what a game reads (the pointer, left presses, the moving keys, the
// focus), in order. Several pointer moves taken in by one query are kept as the last of them.
struct InputLog {
    InputState start;
    std::vector<LoggedEvent> events;
};

// Where the events of a recorded game come from while it plays again: in order, a batch at a time.
class EventReader {
public:
    virtual ~EventReader() = default;
    // Up to max next events into out; how many (0 after the last).
    virtual std::size_t read(LoggedEvent* out, std::size_t max) = 0;
    // The next event; false after the last.
    bool next(LoggedEvent& e) { return read(&e, 1) == 1; }
};

// The events of an InputLog, in order.
class LogReader : public EventReader {
public:
    explicit LogReader(const InputLog& log) : log_(log) {}
    std::size_t read(LoggedEvent* out, std::size_t max) override
    {
        std::size_t n = 0;
        for (; n < max && at_ < log_.events.size(); ++n)
            out[n] = log_.events[at_++];
        return n;
    }

private:
    const InputLog& log_;
    std::size_t at_ = 0;
};

// The keys a recording keeps: the ones that move the collector.
bool keyrecorded(int key);

// The window's own input while a recording plays in it (the player's, not the recording's).
struct WindowInput {
    std::vector<int> keys;  // keys pressed, in order (no repeats)
    int clicks = 0;         // left presses
    bool close = false;     // the close button or a signal to end
};

} // namespace platform
