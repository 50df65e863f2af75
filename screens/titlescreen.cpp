#include "game/sounds.h"
#include "recordings/recordings.h"
#include "recordings/sending.h"
#include "scores/scores.h"
#include "screens/frame.h"
#include "screens/screens.h"

namespace {
// The title screen's word for a key that plays the recorded games.
constexpr const char* watchhint = "R: watch the recorded games";

// A press of R (with recordings to watch) plays them; the title frame is drawn afresh after.
void watchkey(Game& g, bool recorded)
{
    const bool down = g.pf.keydown(platform::KEY_R);
    if (down && !g.watchkeyheld && recorded && g.watchgames) {
        g.pf.setlegend({});
        g.watchgames(g);
    }
    g.watchkeyheld = down;
}

// A press of C asks the board for today's challenge (or lets a challenge that waits go).
void challengekey(Game& g)
{
    const bool down = g.pf.keydown(platform::KEY_C);
    if (down && !g.challengekeyheld)
        askchallenge(g);
    g.challengekeyheld = down;
}

// The title screen's lines in the window's copy: the board's (the challenge, the last game sent),
// then a save that waits or the hint that there are recorded games to watch.
std::string titlenotice(const Game& g, bool recorded)
{
    const std::string board = boardline(g);
    const std::string other = !g.hipending.empty() ? unsavednotice : recorded ? watchhint : "";
    return board.empty() || other.empty() ? board + other : board + "\n" + other;
}

// A press of H or F1 shows the how-to-play page; the title frame is drawn afresh after.
void helpkey(Game& g)
{
    const bool down = g.pf.keydown(platform::KEY_H) || g.pf.keydown(platform::KEY_F1);
    if (down && !g.helpkeyheld) {
        g.pf.setlegend({});
        howtoplay(g);
    }
    g.helpkeyheld = down;
}

// The controls of a pad or a touch screen, once one plays, in the instructions' place (the
// window's copy only: the field, which a recorded game starts from, is the same whatever plays).
std::string legendfor(platform::Controls c, bool recorded)
{
    switch (c) {
    case platform::Controls::pad:
        return std::string("Left stick or d-pad: move the green diamond.\n"
                           "Right stick: move the pointer (the ring) about.\n"
                           "A: begin  Start: pause") +
               (recorded ? "  Y: watch games" : "") + "  Back: quit";
    case platform::Controls::touch:
        return "Left thumb: a stick to move the green diamond.\n"
               "Right thumb: drag to move the pointer about.\n"
               "Tap: begin";
    case platform::Controls::keys:
        break;
    }
    return {};
}
} // namespace

void drawtitle(Game& g, int cyclecol)
{
    platform::Platform& pf = g.pf;
    const std::string scoretext = std::to_string(g.score);

    pf.setscale(2, 2);
    pf.drawimage(g.backimg, 0, 0);

    pf.setscale(0.5f, 0.5f);
    pf.drawimage(g.bombimg, 460, 446);
    pf.setscale(1.5f, 1.5f);
    // The glow cycles through the colours of the five kinds of pickup.
    const GainKind& c = gainkinds[cyclecol];
    pf.setcolor(c.r, c.g, c.b);
    pf.drawimage(g.glowimg, 460, 396);
    pf.setcolor(255, 255, 255);
    pf.setscale(1, 1);
    pf.drawimage(g.equalimg, 510, 446);
    pf.drawimage(g.badimg, 570, 446);
    pf.drawimage(g.equalimg, 510, 396);
    pf.drawimage(g.goodimg, 570, 396);

    pf.setscale(1, 1);
    if (g.score > 0)
        pf.drawtext("Score: " + scoretext, 10, 10);
    pf.drawtext("Click the mouse to begin.", 10, g.score > 0 ? 28 : 10);
    pf.drawtext("High Scores", 455, 78);
    pf.drawtext("Instructions:", 10, 402);
    pf.drawtext("H or F1: how to play", 130, 402);
    pf.drawtext("Use the WASD keys to move the green diamond.", 10, 420);
    pf.drawtext("Move the mouse to interact with the playing field.", 10, 438);
    pf.drawtext("And whatever you do, mind the fuse!", 10, 456);
    // A score that earned no place: where the table starts, on the line under the others (the
    // big figures begin below it).
    if (g.score > 0 && g.score < g.hiscores[Game::hicount - 1])
        pf.drawtext("The table starts at " + std::to_string(g.hiscores[Game::hicount - 1]), 10, 46);
    if (g.score > 0) {
        pf.setscale(4, 4);
        pf.drawtext("You scored: ", 40, 67);
        pf.setscale(10, 24);
        pf.drawtext(scoretext, g.score <= 999 ? 90 : 34, 78);
    }
    pf.setscale(1, 1);
    drawscores(g, 440, 96, 18, 5);
}

void titlescreen(Game& g)
{
    platform::Platform& pf = g.pf;
    pf.flushmouse();
    enterscore(g, g.score);
    savelastgame(g);
    outboxgame(g);
    keepsettings(g, true);
    // Clicks made during the name entry (the one that focuses the window, or a player's hurry)
    // do not start the game: only a click on the title screen does.
    pf.flushmouse();
    pf.setcolor(255, 255, 255);
    int cycletick = 0, cyclecol = 0;
    // The hint (in the window's copy only) when there is a recorded game to watch.
    const bool recorded = g.watchgames && !keptgames(g).empty();
    for (;;) {
        watchkey(g, recorded);
        helpkey(g);
        challengekey(g);
        pf.clearscreen();
        cycletick = cycletick + 1;
        if (cycletick >= 60) {
            cyclecol = cyclecol + 1;
            cycletick = 0;
        }
        cyclecol = cyclecol % 5;
        drawtitle(g, cyclecol);
        retrypending(g);
        boardstep(g);
        pf.setnotice(titlenotice(g, recorded));
        pf.setlegend(legendfor(pf.controls(), recorded));
        if (pf.mousehit() != 0) {
            pf.playsound(sound::start);
            break;
        }
        checkquit(g);
        soundswitch(g);
        volumekeys(g);
        keepsettings(g, false);
        notepresent(g, {Presented::title, cyclecol, {}, 0});
        pf.flip();
    }
    pf.setnotice({});
    pf.setlegend({});
    const int titlescore = g.score;
    // The daily challenge's game begins from the day's start: the reset draws from there.
    startchallenge(g);
    resetgame(g);
    beginrecording(g, titlescore, cyclecol);
}

void endgame(Game& g, GameEntry next)
{
    if (g.playback)
        throw GameOver{};
    endrecording(g);
    g.board.gameended = g.lastgamewaiting;  // it goes to the board after its name entry
    g.nextentry = next;
    titlescreen(g);
}

void resetgame(Game& g)
{
    g.bombx = 100;
    g.bomby = 100;
    g.fuse = 0;
    g.gainlist.clear();
    g.playerx = float(g.pf.graphicswidth() / 2);
    g.playery = float(g.pf.graphicsheight() / 2);
    g.score = 0;
    g.playerang = float(g.pf.rnd(0, 359));
    g.stage = 0;
    g.stagetick = 0;
    g.gaincount = 0;
}
