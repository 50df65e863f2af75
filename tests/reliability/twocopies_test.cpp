// Two copies of the game sharing one high-score file, each in a process of its own: every entry
// either makes reaches the file, whichever saves first or when both save at the same moment; a
// copy that waits too long for the other's lock says so once and saves at its next entry.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "platform/files.h"
#include "tests/fixture.h"
#include "tests/reliability/session.h"

using namespace reliability;
namespace fs = std::filesystem;

namespace {

const Table start = sampletable(50000, 1000, 'S');  // 50000 down to 36000

// Reads what a pipe end holds until the other end closes; false on error.
bool readall(int fd, std::string& out)
{
    char buf[512];
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        out.append(buf, std::size_t(got));
    }
}

// A copy of the game in a process of its own. It starts at once and ends a game with the score:
// when its name entry shows (having loaded the table) it says it is ready and waits; told to go,
// it takes the name and Return and then a click on the title screen. It reports what it saw: the
// table in memory after the entry (which the title screen showed) and any line told to the player.
class Copy {
public:
    Copy(const std::string& file, int score, const std::string& name)
    {
        if (::pipe(go_) != 0 || ::pipe(back_) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ < 0)
            throw std::runtime_error("fork");
        if (pid_ == 0) {
            ::close(go_[1]);
            ::close(back_[0]);
            std::string report;
            try {
                Session s(file);
                // Ready once the name entry shows, which has loaded the table: wait there.
                bool waited = false;
                s.g.onpresent = [&](const Game&, const Presented& p) {
                    char c = 0;
                    if (p.screen == 'N' && !waited && (::write(back_[1], "r", 1) != 1 || ::read(go_[0], &c, 1) != 1))
                        ::_exit(3);
                    waited = waited || p.screen == 'N';
                };
                if (!s.endgame(score, name))
                    report += "the game over did not reach the title screen\n";
                report += "table";
                for (int i = 0; i < Game::hicount; ++i)
                    report += " " + std::to_string(s.g.hiscores[std::size_t(i)]) + " " + s.g.hinames[std::size_t(i)];
                for (const std::string& w : s.hb.warnings)
                    report += "\ntold: " + w;
            } catch (const std::exception& e) {
                report = std::string("exception: ") + e.what();
            }
            const char* p = report.data();
            for (std::size_t n = report.size(); n > 0;) {
                const ssize_t w = ::write(back_[1], p, n);
                if (w <= 0)
                    break;
                p += w;
                n -= std::size_t(w);
            }
            ::_exit(0);
        }
        ::close(go_[0]);
        ::close(back_[1]);
    }
    ~Copy()
    {
        if (pid_ > 0 && !finished_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(go_[1]);
        ::close(back_[0]);
    }

    // True once the copy has started and loaded the table.
    bool ready()
    {
        char c = 0;
        return ::read(back_[0], &c, 1) == 1 && c == 'r';
    }
    void go() { (void)!::write(go_[1], "g", 1); }
    // Waits for the copy to end and returns its report.
    std::string finish()
    {
        std::string out;
        readall(back_[0], out);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        finished_ = true;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return "the copy died (status " + std::to_string(status) + "); it said: " + out;
        return out;
    }

private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
    int back_[2] = {-1, -1};
    bool finished_ = false;
};

std::string tableline(const Table& t)
{
    std::string s = "table";
    for (int i = 0; i < Game::hicount; ++i)
        s += " " + std::to_string(t.scores[std::size_t(i)]) + " " + t.names[std::size_t(i)];
    return s;
}

enum class Order { AThenB, BThenA, SameMoment };

// Both copies reach their name entries (each has loaded the start table), then take their names in
// the order given. The file must end with both entries; the copy that saved last shows both.
void twosavers(Order order, const std::string& what)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    writebytes(file, encode(start));
    Copy a(file, 60000, "XYZ");
    Copy b(file, 55000, "QQQ");
    ASSERT_TRUE(a.ready()) << what;
    ASSERT_TRUE(b.ready()) << what;
    std::string ra, rb;
    switch (order) {
    case Order::AThenB:
        a.go();
        ra = a.finish();
        b.go();
        rb = b.finish();
        break;
    case Order::BThenA:
        b.go();
        rb = b.finish();
        a.go();
        ra = a.finish();
        break;
    case Order::SameMoment:
        a.go();
        b.go();
        ra = a.finish();
        rb = b.finish();
        break;
    }
    const Table both = withtop(withtop(start, 55000, "QQQ"), 60000, "XYZ");
    Table onfile;
    ASSERT_TRUE(decode(readbytes(file), onfile)) << what << ": the file is not a table";
    EXPECT_EQ(onfile, both) << what;
    // Each copy shows at least its own entry, and the one that saved last shows both.
    EXPECT_NE(ra.find(" 60000 XYZ "), std::string::npos) << what << ": " << ra;
    EXPECT_NE(rb.find(" 55000 QQQ "), std::string::npos) << what << ": " << rb;
    if (order == Order::AThenB) {
        EXPECT_EQ(rb, tableline(both)) << what;
    } else if (order == Order::BThenA) {
        EXPECT_EQ(ra, tableline(both)) << what;
    }
    EXPECT_EQ(ra.find("told:"), std::string::npos) << what << ": " << ra;
    EXPECT_EQ(rb.find("told:"), std::string::npos) << what << ": " << rb;
    for (const auto& e : fs::directory_iterator(dir.path)) {
        const std::string n = e.path().filename().string();
        EXPECT_TRUE(n == "highscores.dat" || n == "highscores.dat.lock") << what << ": left behind: " << n;
    }
}

} // namespace

TEST(TwoCopies, BothLoadThenTheFirstSavesThenTheOther)
{
    twosavers(Order::AThenB, "A saves, then B");
    twosavers(Order::BThenA, "B saves, then A");
}

TEST(TwoCopies, BothSaveAtTheSameMomentTwentyTimes)
{
    for (int race = 1; race <= 20; ++race) {
        twosavers(Order::SameMoment, "race " + std::to_string(race));
        if (HasFailure())
            return;
    }
}

// Another copy holds the lock for longer than a save waits: the save fails like any failed save
// (one line, the entry kept in memory, the file as it was) and goes through at the next entry
// once the lock is free, with both entries. Locks belong to open files, so a lock taken here
// through a second opening of the lock file stops this process's own game as another copy would.
TEST(TwoCopies, ALockHeldTooLongFailsTheSaveOnceAndTheNextEntrySavesBoth)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    writebytes(file, encode(start));
    Session s(file);
    platform::FileLock other;
    std::string error;
    ASSERT_TRUE(other.take(file + ".lock", 0, error)) << error;

    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(s.endgame(60000, "ONE"));
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::cout << "[ figures  ] a save waited " << waited << " s for a lock that was not freed\n";
    EXPECT_GE(waited, 1.9);
    EXPECT_EQ(s.warnings(), 1u);
    Table onfile;
    ASSERT_TRUE(decode(readbytes(file), onfile));
    EXPECT_EQ(onfile, start);
    EXPECT_EQ(tableof(s.g), withtop(start, 60000, "ONE"));

    other.release();
    ASSERT_TRUE(s.endgame(61000, "TWO"));
    ASSERT_TRUE(decode(readbytes(file), onfile));
    EXPECT_EQ(onfile, withtop(withtop(start, 60000, "ONE"), 61000, "TWO"));
    EXPECT_EQ(tableof(s.g), onfile);
    EXPECT_EQ(s.warnings(), 1u);
}

// The file changes while the name is being entered, and the new score no longer earns a place
// against what the file holds now: nothing is written, and the table in memory (which the title
// screen shows) becomes the file's.
TEST(TwoCopies, AnEntryThatNoLongerEarnsAPlaceIsNotWritten)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    writebytes(file, encode(start));
    Session s(file);
    const Table better = sampletable(900000, 1000, 'B');  // last place 886000
    bool written = false;
    ino_t inode = 0;
    s.g.onpresent = [&](const Game& g, const Presented& p) {
        if (p.screen == 'N' && !written) {
            platform::HeadlessBackend hb;
            platform::Platform pf{hb};
            Game other{pf};
            other.hifile = g.hifile;
            settable(other, better);
            savescores(other);  // another copy's save, under the lock like this one's
            struct stat st{};
            written = ::stat(g.hifile.c_str(), &st) == 0;
            inode = st.st_ino;
        }
    };
    ASSERT_TRUE(s.endgame(60000, "NEW"));
    ASSERT_TRUE(written);
    struct stat after{};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, inode) << "the file was written again";
    Table onfile;
    ASSERT_TRUE(decode(readbytes(file), onfile));
    EXPECT_EQ(onfile, better);
    EXPECT_EQ(tableof(s.g), better);
    EXPECT_EQ(s.warnings(), 0u);
}
