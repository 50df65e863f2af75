// An entry whose save had to wait (another copy of the game holds the lock): the title screen
// says so in the window's copy, tries again, and quitting saves it or names it, never drops it.
// A planted link at the lock's name is never followed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "recordings/recordings.h"
#include "tests/fixture.h"
#include "tests/reliability/session.h"

using namespace reliability;
namespace fs = std::filesystem;

namespace {
constexpr const char* waitingnotice = "High score not saved yet; trying again.";

// A started game whose table file is locked by someone else, as another copy saving would.
struct Held {
    TempDir dir;
    std::string file = dir.file("highscores.dat");
    Session s{file};
    platform::FileLock other;

    Held()
    {
        std::string error;
        EXPECT_TRUE(other.take(file + ".lock", 0, error)) << error;
    }

    // A game over with 9999 whose name ABC is typed and confirmed; the title screen then runs
    // `titleframes` frames, the last one with `last` (a click, Escape), and at each title frame
    // `each` sees how many title frames have been presented.
    void play(int titleframes, const platform::FrameInput& last, const std::function<void(int)>& each = {})
    {
        s.g.score = 9999;
        std::vector<platform::FrameInput> frames(std::size_t(titleframes) + 2);
        frames[1].typed = {'A', 'B', 'C', 13};
        frames.back() = last;
        s.hb.setscript(std::move(frames));
        int title = 0;
        s.g.onpresent = [&](const Game&, const Presented& p) {
            if (p.screen == 'T' && each)
                each(++title);
        };
        titlescreen(s.g);
    }
};

platform::FrameInput escape()
{
    platform::FrameInput in;
    in.keys = {platform::KEY_ESCAPE};
    return in;
}

bool fileholds(const std::string& file, int score, const std::string& name)
{
    Table t;
    if (!decode(readbytes(file), t))
        return false;
    for (int i = 0; i < Game::hicount; ++i)
        if (t.scores[std::size_t(i)] == score && t.names[std::size_t(i)] == name)
            return true;
    return false;
}
} // namespace

TEST(WaitingEntry, TheTitleSaysSoUntilARetrySavesIt)
{
    Held h;
    platform::FrameInput click;
    click.clicks = 1;
    std::vector<std::string> notices;
    h.play(150, click, [&](int frame) {
        notices.push_back(h.s.hb.notice);
        if (frame == 10)
            h.other.release();
    });
    ASSERT_GE(notices.size(), 140u);
    EXPECT_EQ(notices[0], waitingnotice);
    EXPECT_EQ(notices[9], waitingnotice);
    EXPECT_EQ(notices.back(), "");
    EXPECT_TRUE(fileholds(h.file, 9999, "ABC"));
    EXPECT_TRUE(h.s.g.hipending.empty());
    EXPECT_EQ(h.s.hb.notice, "") << "the notice stays into play";
    EXPECT_EQ(h.s.warnings(), 1u) << "the failed save is told once, not at every retry";
}

TEST(WaitingEntry, QuitSavesItOnceTheLockIsLetGo)
{
    Held h;
    std::thread letgo;
    bool ended = false;
    try {
        h.play(5, escape(), [&](int frame) {
            if (frame == 1)
                letgo = std::thread([&] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(500));
                    h.other.release();
                });
        });
    } catch (const platform::ProgramEnded&) {
        ended = true;
    }
    if (letgo.joinable())
        letgo.join();
    EXPECT_TRUE(ended);
    EXPECT_EQ(h.s.hb.pausedcaption, "Saving the high scores...");
    EXPECT_TRUE(fileholds(h.file, 9999, "ABC"));
}

TEST(WaitingEntry, QuitNamesWhatWasNotSavedAndFails)
{
    Held h;
    std::string message;
    try {
        h.play(5, escape());
    } catch (const platform::ProgramFailed& f) {
        message = f.message;
    }
    EXPECT_NE(message.find("ABC with 9999 (place 1)"), std::string::npos) << message;
    EXPECT_NE(message.find("lock"), std::string::npos) << message;
    EXPECT_FALSE(fileholds(h.file, 9999, "ABC"));
}

// Quitting from a second name entry while the first entry still waits for the lock: the entry's
// save and the last game's share the quit's wait.
TEST(WaitingEntry, QuitFromTheNameEntryEndsWithinTheQuitsWait)
{
    Held h;
    platform::FrameInput click;
    click.clicks = 1;
    try {
        h.play(8, click);  // ABC waits; the next game begins
    } catch (const platform::ScriptEnded&) {
        FAIL() << "the first game's screens did not end in time";
    }
    ASSERT_FALSE(h.s.g.hipending.empty());
    endrecording(h.s.g);  // that game is over: it waits to be kept as the last game
    h.s.g.score = 9995;
    std::vector<platform::FrameInput> frames(4);
    frames[1].typed = {'D'};
    frames[3] = escape();
    h.s.hb.setscript(std::move(frames));
    std::string message;
    const auto t0 = std::chrono::steady_clock::now();
    try {
        titlescreen(h.s.g);
    } catch (const platform::ProgramFailed& f) {
        message = f.message;
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::cout << "[ figures  ] the quit from the name entry took " << took << " s\n";
    EXPECT_NE(message.find("ABC with 9999"), std::string::npos) << message;
    EXPECT_GE(took, double(quitlockwaitms) / 1000 - 0.1);  // it did wait for the lock
    EXPECT_LE(took, 5.5);
}

// A link planted at the lock file's name: the save fails with one line, the entry waits, and
// nothing is made where the link points.
TEST(LockFile, APlantedLinkIsNeverFollowed)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    Session s(file);
    const std::string target = dir.file("elsewhere");
    fs::remove(file + ".lock");  // the start-up's save made it
    fs::create_symlink(target, file + ".lock");
    ASSERT_TRUE(s.endgame(9999, "ABC"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "a file was made at the link's target";
    ASSERT_EQ(s.warnings(), 1u);
    EXPECT_NE(s.hb.warnings[0].find("symbolic link"), std::string::npos) << s.hb.warnings[0];
    EXPECT_EQ(s.g.hipending.size(), 1u);
    EXPECT_FALSE(fileholds(file, 9999, "ABC"));
}
