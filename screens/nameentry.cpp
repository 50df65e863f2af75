#include "game/sounds.h"
#include "platform/text.h"
#include "scores/scores.h"
#include "screens/frame.h"
#include "screens/screens.h"

void drawcentred(Game& g, std::string_view text, int x, int y)
{
    g.pf.drawtext(text, float(x) - float(platform::textwidth(text)) / 2.0f, float(y));
}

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

        const int c = pf.getchar();
        if (c == 13) {
            // Escape pressed with Enter: the name is stored, then the game ends.
            const bool quitting = pf.keydown(platform::KEY_ESCAPE);
            pf.playsound(sound::confirm);
            // The keys so far are forgotten before the save, not after: a key pressed while it
            // lasts (a lock another copy holds, the browser's storage) counts on the next screen.
            pf.flushkeys();
            storescore(g, score, name);
            if (quitting)
                quitgame(g);
            return;
        }
        type(c);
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
