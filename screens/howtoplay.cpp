// The how-to-play page: what the title screen's four lines leave out, drawn as the title screen
// is (its background, the game's own pictures and font).
#include "scores/scores.h"
#include "screens/frame.h"
#include "screens/screens.h"

namespace {
struct Line {
    int x, y;
    const char* text;
};
// The text, beside the pictures drawn with it (the diamond at the first line, the pickups under
// the second, the bomb at the third to fifth).
constexpr Line lines[] = {
    {80, 60, "Steer the green diamond with W A S D or the arrow keys, and touch"},
    {80, 78, "the glowing pickups with it to score their points:"},
    {80, 140, "The mouse pulls the bomb and the pickups toward an invisible point"},
    {80, 158, "that circles the pointer. The bomb is drawn to the diamond as well,"},
    {80, 176, "and it swallows the pickups it reaches."},
    {80, 206, "Its fuse burns all the time, and faster as the game goes on: bring"},
    {80, 224, "the pointer within 64 pixels of the bomb to relight it. The game"},
    {80, 242, "ends when the fuse runs out, or when the bomb touches the diamond."},
    {24, 300, "Keys:"},
    {80, 300, "click     start a game; go on after a pause"},
    {80, 318, "P         pause in play, and go on"},
    {80, 336, "M         sound off or on"},
    {80, 354, "- and +   volume down and up"},
    {80, 372, "R         watch the recorded games (title screen)"},
    {80, 390, "A-Z, 0-9  type a name for the high-score table; Enter stores it"},
    {80, 408, "F11       full screen on or off"},
    {80, 426, "Escape    quit (from this page: back)"},
};
constexpr const char* heading = "How to play";
constexpr const char* backline = "Any key or a click: back to the title screen";
} // namespace

void drawhowtoplay(Game& g, int frame)
{
    platform::Platform& pf = g.pf;
    const int cx = pf.graphicswidth() / 2;
    pf.setcolor(255, 255, 255);
    pf.setscale(2, 2);
    pf.drawimage(g.backimg, 0, 0);
    pf.drawtext(heading, float(cx - platform::textwidth(heading)), 14);  // twice as wide
    pf.setscale(1, 1);

    // The diamond, turning as it does in play; the bomb as on the title screen.
    pf.setrotation(float(frame) * 2.3f);
    pf.drawimage(g.collectorimg, 40, 68);
    pf.setrotation(0);
    pf.setscale(0.5f, 0.5f);
    pf.drawimage(g.bombimg, 40, 176);
    pf.setscale(1, 1);

    // Each kind of pickup in its colour, with its worth.
    for (int level = 0; level < 5; ++level) {
        const GainKind& k = gainkinds[level];
        const int x = 96 + 108 * level;
        pf.setcolor(k.r, k.g, k.b);
        pf.drawimage(g.glowimg, float(x), 112);
        pf.setcolor(255, 255, 255);
        pf.drawtext(std::to_string(gainpoints(level)) + " points", float(x + 20), 104);
    }

    for (const Line& l : lines)
        pf.drawtext(l.text, float(l.x), float(l.y));
    // Where the table starts, as the table stands.
    const int last = g.hiscores[Game::hicount - 1];
    pf.drawtext(last > 0 ? "A score of " + std::to_string(last) + " or more earns a place in the high-score table."
                         : std::string("Every score earns a place in the high-score table."),
                80, 272);
    drawcentred(g, backline, cx, 456);
}

void howtoplay(Game& g)
{
    platform::Platform& pf = g.pf;
    // The key that opened the page, and any other held, count only when pressed again.
    pf.flushkeys();
    pf.flushmouse();
    for (int frame = 0;; ++frame) {
        pf.clearscreen();
        drawhowtoplay(g, frame);
        retrypending(g);
        pf.setnotice(!g.hipending.empty() ? unsavednotice : "");
        const bool clicked = pf.mousehit() != 0;
        const bool typed = pf.getchar() != 0;
        if (clicked || typed || pf.anypressed())
            break;
        checkquit(g);
        notepresent(g, {Presented::howtoplay, 0, {}, 0});
        pf.flip();
    }
    // The key or click that came back does nothing more on the title screen.
    pf.flushkeys();
    pf.flushmouse();
}
