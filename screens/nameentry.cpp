#include "game/sounds.h"
#include "platform/text.h"
#include "scores/scores.h"
#include "screens/frame.h"
#include "screens/screens.h"

void drawcentred(Game& g, std::string_view text, int x, int y)
{
    g.pf.drawtext(text, float(x) - float(platform::textwidth(text)) / 2.0f, float(y));
}

namespace {
// A pad's direction held in the name entry steps at its press, then, held on, after holdframes
// every repeatframes frames.
constexpr int holdframes = 24, repeatframes = 4;
bool stepnow(platform::Platform& pf, int key, int& frames)
{
    if (pf.pressed(key))
        frames = 0;
    else if (!pf.held(key)) {
        frames = 0;
        return false;
    }
    ++frames;
    return frames == 1 || (frames > holdframes && (frames - holdframes) % repeatframes == 0);
}

// The character step places on from c in the name's characters, round from the last to the first.
char stepped(char c, int step)
{
    const int n = int(namecharacters.size());
    const std::size_t at = namecharacters.find(c);
    const int i = at == std::string_view::npos ? 0 : int(at);
    return namecharacters[std::size_t(((i + step) % n + n) % n)];
}

constexpr const char* padlegend = "Up, Down: choose a character  Left, Right: move\nB: rub out  A: store the name";
} // namespace

void enterscore(Game& g, int score)
{
    platform::Platform& pf = g.pf;
    pf.setcolor(255, 255, 255);
    pf.flushkeys();
    loadscores(g);
    if (score < g.hiscores[Game::hicount - 1])
        return;

    std::string name = "AAA";
    int cursor = 1;
    const int cx = pf.graphicswidth() / 2;
    static constexpr const char* marks[3] = {"_  ", " _ ", "  _"};
    int upframes = 0, downframes = 0, leftframes = 0, rightframes = 0;
    pf.typing(true);
    const auto type = [&](int c) {
        if (c == 0)
            return;
        // The whole code point is raised first: ı and ſ become I and S.
        const std::string s = platform::chr(platform::uppercasecode(c));
        if (!s.empty() && namecharacters.find(s) != std::string_view::npos) {
            name[std::size_t(cursor - 1)] = s[0];
            cursor = cursor % 3 + 1;
            pf.playsound(sound::key);
        }
    };
    for (;;) {
        pf.clearscreen();
        drawcentred(g, "High score!", cx, 220);
        drawcentred(g, std::to_string(score), cx, 240);
        drawcentred(g, "Please enter your name.", cx, 280);
        drawcentred(g, name, cx, 310);
        drawcentred(g, marks[cursor - 1], cx, 312);
        const bool pad = pf.controls() == platform::Controls::pad;
        if (pad) {
            // The character being chosen between the ones Up and Down lead to, dimmer.
            const char now = name[std::size_t(cursor - 1)];
            const float x = float(cx) - 12 + 8 * float(cursor - 1);
            pf.setcolor(128, 128, 128);
            pf.drawtext(std::string(1, stepped(now, 1)), x, 292);
            pf.drawtext(std::string(1, stepped(now, -1)), x, 330);
            pf.setcolor(255, 255, 255);
        }
        pf.setlegend(pad ? padlegend : "");

        const int c = pf.getchar();
        if (c == 13 || pf.pressed(platform::KEY_PAD_A)) {
            // Escape pressed with Enter (or a pad's A): the name is stored, then the game ends.
            const bool quitting = pf.keydown(platform::KEY_ESCAPE);
            pf.playsound(sound::confirm);
            pf.setlegend({});
            pf.typing(false);
            // The keys so far are forgotten before the save, not after: a key pressed while it
            // lasts (a lock another copy holds, the browser's storage) counts on the next screen.
            pf.flushkeys();
            storescore(g, score, name);
            if (quitting)
                quitgame(g);
            return;
        }
        type(c);
        // A pad alone: up and down choose the character at the cursor among the name's characters,
        // left and right move the cursor, B rubs out the character before it (the name keeps three).
        char& at = name[std::size_t(cursor - 1)];
        bool changed = false;
        if (stepnow(pf, platform::KEY_PAD_UP, upframes)) {
            at = stepped(at, 1);
            changed = true;
        }
        if (stepnow(pf, platform::KEY_PAD_DOWN, downframes)) {
            at = stepped(at, -1);
            changed = true;
        }
        if (stepnow(pf, platform::KEY_PAD_LEFT, leftframes)) {
            cursor = cursor == 1 ? 3 : cursor - 1;
            changed = true;
        }
        if (stepnow(pf, platform::KEY_PAD_RIGHT, rightframes)) {
            cursor = cursor % 3 + 1;
            changed = true;
        }
        if (pf.pressed(platform::KEY_PAD_B)) {
            cursor = cursor == 1 ? 3 : cursor - 1;
            name[std::size_t(cursor - 1)] = 'A';
            changed = true;
        }
        if (changed)
            pf.playsound(sound::key);
        notepresent(g, {Presented::nameentry, 0, name, cursor});
        pf.flip();
        // Escape drops the name being typed, unless Enter came with it (typed in the same frame).
        if (pf.keydown(platform::KEY_ESCAPE)) {
            for (int t = pf.getchar(); t != 0; t = pf.getchar()) {
                if (t == 13) {
                    storescore(g, score, name);
                    quitgame(g);
                }
                type(t);
            }
        }
        checkquit(g);
    }
}
