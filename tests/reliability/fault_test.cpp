// Faults around the high-score file: the process killed while saving, a directory or file the
// player may not write or read, odd things at the file's name, and a full disk. Every case ends
// with the file holding the old or the new complete table, and the game going on.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "recordings/recordings.h"
#include "tests/fixture.h"
#include "tests/reliability/session.h"

using namespace reliability;
namespace fs = std::filesystem;

namespace {

const Table tablea = sampletable(90000, 1000, 'A');
const Table tableb = sampletable(50000, 700, 'B');

// What the name in dir holds: "A" or "B" for those tables, else a description.
std::string whatisat(const std::string& file)
{
    struct stat st{};
    if (::lstat(file.c_str(), &st) != 0)
        return "nothing";
    if (!S_ISREG(st.st_mode))
        return "not a regular file";
    Table t;
    const auto bytes = readbytes(file);
    if (!decode(bytes, t))
        return "a torn file of " + std::to_string(bytes.size()) + " bytes";
    if (t == tablea)
        return "A";
    if (t == tableb)
        return "B";
    return "another table";
}

// The temporary files a save leaves behind when it is killed between creating and renaming.
int tempfiles(const TempDir& dir, const std::string& table = "highscores.dat")
{
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir.path)) {
        const std::string name = e.path().filename().string();
        if (name.starts_with(table + ".tmp-") && !fs::is_symlink(e.path()))
            ++n;
    }
    return n;
}

// Checks as a report line: empty when it holds.
std::string expect(bool ok, const std::string& what) { return ok ? std::string() : what + "\n"; }

} // namespace

// A child saves A and B in turn as fast as it can and is killed at a random moment, over and
// over. After every kill the file is exactly A or B: never torn, empty or missing. The next save
// sweeps the temporary file a kill left behind.
TEST(KilledWhileSaving, FileIsAlwaysTheOldOrTheNewTable)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    writebytes(file, encode(tablea));
    // How many saves the children finished, counted where the parent can read it.
    auto* saves = static_cast<std::atomic<long>*>(
        ::mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(saves, MAP_FAILED);
    new (saves) std::atomic<long>(0);

    // Kill moments spread evenly over two saves, so that they land in every step of one.
    std::int64_t savens = 0;
    {
        platform::HeadlessBackend hb;
        platform::Platform pf{hb};
        Game g{pf};
        g.hifile = file;
        settable(g, tablea);
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i)
            savescores(g);
        const auto took = std::chrono::steady_clock::now() - t0;
        savens = std::chrono::duration_cast<std::chrono::nanoseconds>(took).count() / 5;
        ASSERT_EQ(whatisat(file), "A");
    }
    std::mt19937 rng(20240607);
    int seena = 0, seenb = 0;
    // One child saving A and B in turn, killed at a random moment; what the file holds after.
    auto killonce = [&](int k) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            platform::HeadlessBackend hb;
            platform::Platform pf{hb};
            Game g{pf};
            g.hifile = file;
            for (long i = 0;; ++i) {
                settable(g, i % 2 == 0 ? tableb : tablea);
                savescores(g);
                saves->fetch_add(1);
                if (i == 0 && ::write(ready[1], "s", 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(ready[1]);
        char c;
        const bool started = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(std::uniform_int_distribution<std::int64_t>(0, 2 * savens)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(started) << "the saving child never finished a save";
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself";

        const std::string found = whatisat(file);
        ASSERT_TRUE(found == "A" || found == "B") << "after kill " << k + 1 << " the file is " << found;
        (found == "A" ? seena : seenb)++;
    };
    int kills = 0;
    for (; kills < 150; ++kills) {
        killonce(kills);
        if (HasFatalFailure())
            return;
    }
    // A kill between creating the temporary file and renaming it leaves the file behind; each
    // child's first save swept the one before. Kill on until the last kill has left one, so that
    // the next save is seen sweeping it.
    for (; tempfiles(dir) == 0 && kills < 600; ++kills) {
        killonce(kills);
        if (HasFatalFailure())
            return;
    }
    const int left = tempfiles(dir);
    std::cout << "[ figures  ] " << kills << " kills during " << saves->load() << " saves of "
              << savens / 1000 << " us each: the table was A " << seena
              << " times and B " << seenb << " times; " << left << " temporary files left behind by the kills\n";
    RecordProperty("saves", int(saves->load()));
    RecordProperty("tempfilesleft", left);
    ::munmap(saves, sizeof(std::atomic<long>));

    // The game starts on what is there, leftovers and all, and saves its next entry; that save
    // removes the killed save's temporary file.
    EXPECT_EQ(left, 1) << "no kill left a temporary file in " << kills << " kills";
    Session s(file);
    const Table found = tableof(s.g);
    EXPECT_TRUE(found == tablea || found == tableb);
    ASSERT_TRUE(s.endgame(100000, "NEW"));
    EXPECT_EQ(whatisat(file), "another table");
    Table after;
    ASSERT_TRUE(decode(readbytes(file), after));
    EXPECT_EQ(after, withtop(found, 100000, "NEW"));
    EXPECT_EQ(s.warnings(), 0u);
    EXPECT_EQ(tempfiles(dir), 0) << "the save did not sweep the killed save's temporary file";
}

// The player may not change the directory or the file, or read the file. Permission bits do not
// bind root, so when the tests run as root each case runs in a child that has dropped to user
// and group 65534, which then owns the directory; run by another user, the bits bind that user.
// Two games end with new first places; the file must hold the old table or a newer complete one
// (never a table missing what the old file held), the game goes on, and the two entries stay in
// the table in memory.
struct PermissionCase {
    const char* name;
    mode_t dirmode;
    mode_t filemode;
    bool saved;          // the entries reach the file (the directory entry is what a save replaces)
    std::size_t warned;  // lines told to the player
};

void PrintTo(const PermissionCase& c, std::ostream* os) { *os << c.name; }

class Permissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(Permissions, FileKeepsTheOldOrTheNewTableAndPlayGoesOn)
{
    const PermissionCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    writebytes(file, encode(tablea));
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.path.c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(::chmod(file.c_str(), c.filemode), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), c.dirmode), 0);

    const std::string report = inchild(true, [&] {
        const bool readable = ::access(file.c_str(), R_OK) == 0;
        Session s(file);
        std::string r;
        r += expect(tableof(s.g) == (readable ? tablea : defaulttable()), "the start-up table is wrong");
        r += expect(s.endgame(100000, "ONE"), "the first game over did not reach the title screen");
        r += expect(s.endgame(100001, "TWO"), "the second game over did not reach the title screen");
        const Table start = readable ? tablea : defaulttable();
        r += expect(tableof(s.g) == withtop(withtop(start, 100000, "ONE"), 100001, "TWO"),
                    "the table in memory lost an entry");
        r += expect(s.warnings() == c.warned, "told the player " + std::to_string(s.warnings()) + " lines");
        return r;
    });
    ::chmod(dir.path.c_str(), 0755);
    ::chmod(file.c_str(), 0644);  // for a runner who is not root, to read it back
    if (report.starts_with("SKIP "))
        GTEST_SKIP() << report.substr(5);
    EXPECT_EQ(report, "");
    Table after;
    ASSERT_TRUE(decode(readbytes(file), after)) << "the file is not a complete table";
    const Table expected = c.saved ? withtop(withtop(tablea, 100000, "ONE"), 100001, "TWO") : tablea;
    EXPECT_EQ(after, expected);
    EXPECT_EQ(tempfiles(dir), 0);
}

INSTANTIATE_TEST_SUITE_P(Reliability, Permissions,
                         ::testing::Values(PermissionCase{"ReadOnlyDirectory", 0555, 0644, false, 1},
                                           PermissionCase{"ReadOnlyFile", 0755, 0444, true, 0},
                                           PermissionCase{"UnreadableFile", 0755, 0000, false, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// Odd things under the file's name. Each case: what is planted, and what is there (and in the
// table in memory) after start-up and a game that earns a place.
struct NameCase {
    const char* name;
    std::function<void(const TempDir&)> plant;
    std::function<std::string(const TempDir&, const Session&)> check;  // report lines, empty when right
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class OddNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(OddNames, GameGoesOnAndNothingBehindTheNameIsHarmed)
{
    const NameCase& c = GetParam();
    TempDir dir;
    c.plant(dir);
    const std::string report = inchild(false, [&] {
        Session s(dir.file("highscores.dat"));
        if (!s.endgame(100000, "ONE"))
            return std::string("the game over did not reach the title screen");
        return c.check(dir, s);
    }, 60);
    EXPECT_EQ(report, "");
    EXPECT_EQ(tempfiles(dir), 0);
}

namespace {
// The link at name still there, pointing where it did.
std::string linkkept(const std::string& name, const std::string& to)
{
    std::error_code ec;
    return expect(fs::is_symlink(name) && fs::read_symlink(name, ec) == to, "the link " + name + " was changed");
}

// A link (through a second link when chained) to a table in another folder: the table is read
// through the links, the save replaces the target with its temporary file in the target's folder,
// and the links stay as they were.
NameCase linktotable(const char* name, bool chained)
{
    return {name,
            [chained](const TempDir& d) {
                fs::create_directory(d.file("sync"));
                writebytes(d.file("sync/target.dat"), encode(tablea));
                if (chained) {
                    fs::create_symlink("sync/target.dat", d.file("middle"));
                    fs::create_symlink("middle", d.file("highscores.dat"));
                } else {
                    fs::create_symlink("sync/target.dat", d.file("highscores.dat"));
                }
            },
            [chained](const TempDir& d, const Session& s) {
                Table t;
                std::string r = linkkept(d.file("highscores.dat"), chained ? "middle" : "sync/target.dat");
                if (chained)
                    r += linkkept(d.file("middle"), "sync/target.dat");
                r += expect(decode(readbytes(d.file("sync/target.dat")), t) && t == withtop(tablea, 100000, "ONE"),
                            "the link's target does not hold the new table");
                r += expect(tableof(s.g) == withtop(tablea, 100000, "ONE"), "the table in memory is wrong");
                r += expect(fs::exists(d.file("sync/target.dat.lock")), "no lock file beside the target");
                for (const auto& e : fs::directory_iterator(d.file("sync")))
                    r += expect(e.path().filename().string().find(".tmp-") == std::string::npos,
                                "left behind: " + e.path().string());
                r += expect(s.warnings() == 0, "told the player " + std::to_string(s.warnings()) + " lines");
                return r;
            }};
}

// A name that leads nowhere: one line told, nothing written anywhere, the table kept in memory.
std::string leftalone(const TempDir& d, const Session& s)
{
    std::string r;
    for (const auto& e : fs::directory_iterator(d.path))
        r += expect(fs::is_symlink(e.path()) || e.path().filename() == "inside",
                    "something was written: " + e.path().filename().string());
    r += expect(tableof(s.g) == withtop(defaulttable(), 100000, "ONE"), "the table in memory is wrong");
    r += expect(s.warnings() == 1, "told the player " + std::to_string(s.warnings()) + " lines");
    return r;
}
} // namespace

INSTANTIATE_TEST_SUITE_P(
    Reliability, OddNames,
    ::testing::Values(
        // A directory is not a table: left alone, the table stays in memory, one line is told.
        NameCase{"Directory",
                 [](const TempDir& d) {
                     fs::create_directory(d.file("highscores.dat"));
                     writebytes(d.file("highscores.dat/inside"), encode(tablea));
                 },
                 [](const TempDir& d, const Session& s) {
                     return expect(fs::is_directory(d.file("highscores.dat")), "the directory is gone") +
                            expect(whatisat(d.file("highscores.dat/inside")) == "A", "the directory's file changed") +
                            expect(tableof(s.g) == withtop(defaulttable(), 100000, "ONE"),
                                   "the table in memory is wrong") +
                            expect(s.warnings() == 1, "told the player " + std::to_string(s.warnings()) + " lines");
                 }},
        // A named pipe is never opened for reading (that could wait for ever) nor replaced.
        NameCase{"NamedPipe", [](const TempDir& d) { ::mkfifo(d.file("highscores.dat").c_str(), 0644); },
                 [](const TempDir& d, const Session& s) {
                     return expect(fs::is_fifo(d.file("highscores.dat")), "the pipe was replaced") +
                            expect(tableof(s.g) == withtop(defaulttable(), 100000, "ONE"),
                                   "the table in memory is wrong") +
                            expect(s.warnings() == 1, "told the player " + std::to_string(s.warnings()) + " lines");
                 }},
        linktotable("LinkToTable", false), linktotable("LinkToALinkToTable", true),
        // A dangling link: left as it is, nothing appears where it points.
        NameCase{"DanglingLink",
                 [](const TempDir& d) { fs::create_symlink(d.file("elsewhere.dat"), d.file("highscores.dat")); },
                 [](const TempDir& d, const Session& s) {
                     return linkkept(d.file("highscores.dat"), d.file("elsewhere.dat")) + leftalone(d, s);
                 }},
        // Two links pointing at each other.
        NameCase{"LinkLoop",
                 [](const TempDir& d) {
                     fs::create_symlink("other", d.file("highscores.dat"));
                     fs::create_symlink("highscores.dat", d.file("other"));
                 },
                 [](const TempDir& d, const Session& s) {
                     return linkkept(d.file("highscores.dat"), "other") + linkkept(d.file("other"), "highscores.dat") +
                            leftalone(d, s);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Links planted where a careless save would put its temporary file: at the template name, at
// fixed names, and at many names of the temporary files' shape. A save creates its temporary
// file exclusively (mkostemp), so a planted name makes it choose another; none is written through,
// and the sweep of stale temporary files, which removes regular files only, leaves them alone.
TEST(PlantedLinks, SavesNeverWriteThroughALinkAtATemporaryName)
{
    TempDir dir;
    const std::string victim = dir.file("victim.dat");
    writebytes(victim, encode(tablea));
    std::vector<std::string> planted = {"highscores.dat.XXXXXX", "highscores.dat.tmp-XXXXXX", "highscores.dat.tmp",
                                        "highscores.dat.new", "highscores.dat~"};
    std::mt19937 rng(7);
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int i = 0; i < 500; ++i) {
        // Half of the shape of the old temporary names, half of the shape of today's: the sweep of
        // stale temporary files removes regular files only, so these links stay too.
        std::string n = i % 2 ? "highscores.dat." : "highscores.dat.tmp-";
        for (int j = 0; j < 6; ++j)
            n += letters[std::uniform_int_distribution<std::size_t>(0, letters.size() - 1)(rng)];
        planted.push_back(n);
    }
    for (const std::string& n : planted)
        fs::create_symlink(victim, dir.file(n));

    Session s(dir.file("highscores.dat"));
    for (int i = 0; i < 100; ++i) {
        settable(s.g, i % 2 ? tableb : tablea);
        savescores(s.g);
    }
    EXPECT_EQ(whatisat(victim), "A");
    EXPECT_EQ(whatisat(dir.file("highscores.dat")), "B");
    for (const std::string& n : planted)
        EXPECT_TRUE(fs::is_symlink(dir.file(n))) << n << " was replaced";
    EXPECT_EQ(s.warnings(), 0u);
}

// The disk fills up: a tiny tmpfs mounted over the directory in a private mount namespace
// (which needs root). Full of data or out of inodes, the save fails, the old table stays, one
// line is told and play goes on; once there is room again the next entry saves everything.
struct FullCase {
    const char* name;
    const char* options;  // tmpfs mount options
    bool filldata;        // else fill the inodes
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

// In a forked child: a tiny tmpfs (mount options as given) over the folder, in a private mount
// namespace (which needs root). Empty when done, else "SKIP " and why it cannot be done here.
std::string smalldisk(const TempDir& dir, const char* options)
{
    if (::unshare(CLONE_NEWNS) != 0)
        return std::string("SKIP cannot make a private mount namespace (unshare -m needs root): ") + std::strerror(errno);
    if (::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("mtf-full", dir.path.c_str(), "tmpfs", 0, options) != 0)
        return std::string("SKIP cannot mount a small tmpfs: ") + std::strerror(errno);
    return {};
}

// Empty files made in the folder until no inode is left; their names.
std::vector<std::string> fillinodes(const TempDir& dir)
{
    std::vector<std::string> empties;
    for (int i = 0; i < 100000; ++i) {
        const std::string n = dir.file("empty" + std::to_string(i));
        const int fd = ::open(n.c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0)
            break;
        ::close(fd);
        empties.push_back(n);
    }
    return empties;
}

class FullDisk : public ::testing::TestWithParam<FullCase> {};

TEST_P(FullDisk, OldTableStaysAndTheNextSaveAfterRoomIsMadeKeepsEverything)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    const std::string report = inchild(false, [&]() -> std::string {
        if (const std::string skip = smalldisk(dir, GetParam().options); !skip.empty())
            return skip;
        writebytes(file, encode(tablea));
        // Fill what is left of the data or of the inodes.
        const std::string filler = dir.file("filler");
        if (GetParam().filldata) {
            const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                const std::vector<char> block(4096, 'x');
                while (::write(fd, block.data(), block.size()) > 0) {
                }
                ::close(fd);
            }
        }
        std::vector<std::string> empties;
        if (!GetParam().filldata)
            empties = fillinodes(dir);
        std::string r;
        Session s(file);
        r += expect(tableof(s.g) == tablea, "the start-up table is wrong");
        r += expect(s.endgame(100000, "ONE"), "the first game over did not reach the title screen");
        r += expect(whatisat(file) == "A", "on a full disk the file became " + whatisat(file));
        r += expect(s.warnings() == 1, "told the player " + std::to_string(s.warnings()) + " lines");
        r += expect(tempfiles(dir) == 0, "a temporary file stayed behind");

        ::unlink(filler.c_str());
        for (const std::string& n : empties)
            ::unlink(n.c_str());
        r += expect(s.endgame(100001, "TWO"), "the second game over did not reach the title screen");
        Table t;
        r += expect(decode(readbytes(file), t) && t == withtop(withtop(tablea, 100000, "ONE"), 100001, "TWO"),
                    "with room again the file does not hold both entries");
        r += expect(s.warnings() == 1, "told the player " + std::to_string(s.warnings()) + " lines");
        return r;
    });
    if (report.starts_with("SKIP "))
        GTEST_SKIP() << report.substr(5);
    EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(Reliability, FullDisk,
                         ::testing::Values(FullCase{"NoRoomForData", "size=16k,mode=0755", true},
                                           FullCase{"NoInodesLeft", "size=1m,nr_inodes=8,mode=0755", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A disk with room for the table's save but not for the game's recording (one inode left, which
// the save's new table takes and gives back): the entry is saved, the recording is lost with one
// line, and nothing half-written stays behind; with room again the next game's recording is kept.
TEST(FullDiskRecordings, TheTableIsSavedAndOnlyTheRecordingIsLostWithOneLine)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    const std::string report = inchild(false, [&]() -> std::string {
        if (const std::string skip = smalldisk(dir, "size=1m,nr_inodes=64,mode=0755"); !skip.empty())
            return skip;
        std::string r;
        Session s(file);  // the default table and its lock file are made
        std::vector<std::string> empties = fillinodes(dir);
        ::unlink(empties.back().c_str());  // one inode free
        empties.pop_back();
        const auto recordedgameover = [&](int score, const std::string& name) {
            beginrecording(s.g, 0, 0);
            s.g.score = score;
            endrecording(s.g);
            return s.endgame(score, name);
        };
        r += expect(recordedgameover(100000, "ONE"), "the first game over did not reach the title screen");
        Table t;
        r += expect(decode(readbytes(file), t) && t.scores[0] == 100000 && t.names[0] == "ONE",
                    "the entry did not reach the table");
        r += expect(s.warnings() == 1, "told the player " + std::to_string(s.warnings()) + " lines");
        r += expect(s.warnings() == 1 && s.hb.warnings[0].find("recording") != std::string::npos,
                    "the line does not speak of the recording");
        r += expect(tempfiles(dir) == 0, "a temporary file stayed beside the table");
        const fs::path replays = dir.path / "replays";
        r += expect(!fs::exists(replays) || fs::is_empty(replays), "something stayed in replays/");

        for (const std::string& n : empties)
            ::unlink(n.c_str());
        r += expect(recordedgameover(100001, "TWO"), "the second game over did not reach the title screen");
        const std::vector<KeptGame> kept = keptgames(s.g);
        r += expect(kept.size() == 2 && kept[0].place == 1 && kept[0].name == "TWO" && kept[1].place == 0,
                    "with room again the new game's recording and the last game are not both kept");
        r += expect(s.warnings() == 1, "told the player " + std::to_string(s.warnings()) + " lines");
        return r;
    });
    if (report.starts_with("SKIP "))
        GTEST_SKIP() << report.substr(5);
    EXPECT_EQ(report, "");
}

// A child makes entries, each with its recorded game, as fast as it can and is killed at a random
// moment, over and over. After every kill each entry the children made has its recording beside
// the table (a recording may be left without its entry: the next save removes it).
TEST(KilledWhileSaving, EveryEntryKeepsItsRecording)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    const auto entry = [](Session& s, int k, int i) {
        const int score = 100000 + 5 * (k * 10000 + i);
        resetgame(s.g);
        beginrecording(s.g, 0, 0);
        s.g.score = score;
        endrecording(s.g);
        return s.endgame(score, std::string{'K', char('A' + k % 26), char('A' + i % 26)});
    };
    // Kill moments spread over two entries, so that they land in every step of one.
    std::int64_t entryns = 0;
    {
        Session s(file);
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(entry(s, 0, i));
        entryns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - t0).count() / 5;
    }
    std::mt19937 rng(20261217);
    int orphans = 0;
    // The places the children made, and whether each has its recording.
    const auto check = [&](int k) -> std::string {
        platform::HeadlessBackend hb;
        platform::Platform pf{hb};
        Game g{pf};
        g.hifile = file;
        loadscores(g);
        std::vector<bool> kept(Game::hicount, false);
        for (const KeptGame& kg : keptgames(g))
            if (kg.place > 0)
                kept[std::size_t(kg.place - 1)] = true;
        std::string missing;
        for (int i = 0; i < Game::hicount; ++i)
            if (g.hinames[std::size_t(i)][0] == 'K' && !kept[std::size_t(i)])
                missing += " " + g.hinames[std::size_t(i)] + " (place " + std::to_string(i + 1) + ")";
        int files = 0;
        for (const auto& e : fs::directory_iterator(dir.path / "replays"))
            files += e.path().filename().string() != "last.mtfr" && e.path().extension() == ".mtfr";
        int entries = 0;
        for (bool b : kept)
            entries += b;
        orphans += files > entries;
        return missing.empty() ? "" : "after kill " + std::to_string(k + 1) + " without a recording:" + missing;
    };
    int kills = 0;
    for (; kills < 150; ++kills) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(ready[0]);
            Session s(file);
            for (int i = 0;; ++i) {
                entry(s, kills + 1, i);
                if (i == 0 && ::write(ready[1], "e", 1) != 1)
                    ::_exit(1);
            }
        }
        ::close(ready[1]);
        char c;
        const bool started = ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        ASSERT_TRUE(started) << "the child never made an entry";
        std::this_thread::sleep_for(
            std::chrono::nanoseconds(std::uniform_int_distribution<std::int64_t>(0, 2 * entryns)(rng)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        const std::string report = check(kills);
        ASSERT_EQ(report, "");
    }
    std::cout << "[ figures  ] " << kills << " kills around entries of " << entryns / 1000
              << " us each; " << orphans << " left a recording without its entry\n";
    // The next save (an entry above every other) removes what a kill left without its entry.
    Session s(file);
    ASSERT_TRUE(entry(s, 1000, 0));
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir.path / "replays"))
        files += e.path().extension() == ".mtfr";
    EXPECT_EQ(files, int(keptgames(s.g).size()));
    EXPECT_EQ(s.warnings(), 0u);
}

// What the owner set on the table is kept by every save; a new table gets 0644 less the umask.
// Each case runs in a child, which may set its own umask.
struct ModeCase {
    const char* name;
    mode_t filemode;  // the table's mode before the game starts; 0: no table yet
    mode_t mask;      // the umask
    mode_t expected;
};

void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class Modes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(Modes, SavesKeepThePermissionBits)
{
    const ModeCase& c = GetParam();
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    if (c.filemode != 0) {
        writebytes(file, encode(tablea));
        ASSERT_EQ(::chmod(file.c_str(), c.filemode), 0);
    }
    const std::string report = inchild(false, [&] {
        ::umask(c.mask);
        Session s(file);
        std::string r = expect(s.endgame(100000, "ONE"), "the game over did not reach the title screen");
        struct stat st{};
        const bool there = ::stat(file.c_str(), &st) == 0;
        char mode[16];
        std::snprintf(mode, sizeof mode, "%o", unsigned(st.st_mode & 07777));
        r += expect(there && (st.st_mode & 07777) == c.expected, std::string("the table's mode is ") + mode);
        Table t;
        r += expect(decode(readbytes(file), t) &&
                        t == withtop(c.filemode != 0 ? tablea : defaulttable(), 100000, "ONE"),
                    "the file does not hold the new table");
        return r;
    });
    EXPECT_EQ(report, "");
}

INSTANTIATE_TEST_SUITE_P(Reliability, Modes,
                         ::testing::Values(ModeCase{"Private600", 0600, 022, 0600},
                                           ModeCase{"Group640", 0640, 022, 0640},
                                           ModeCase{"NewTableUmask022", 0, 022, 0644},
                                           ModeCase{"NewTableUmask027", 0, 027, 0640}),
                         [](const auto& info) { return std::string(info.param.name); });

// Damaged files in a row: each is kept under the first free backup name, never over an earlier
// backup, and the line told names it.
TEST(DamagedFiles, EachIsKeptUnderTheFirstFreeBackupName)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    std::vector<unsigned char> oneshort = encode(tablea);
    oneshort.pop_back();
    std::vector<unsigned char> count14 = encode(tableb);
    count14[0] = 14;
    const std::vector<std::vector<unsigned char>> damaged = {oneshort, count14, {}};
    const std::vector<std::string> backups = {"highscores.dat.bak", "highscores.dat.bak.1", "highscores.dat.bak.2"};
    for (std::size_t i = 0; i < damaged.size(); ++i) {
        writebytes(file, damaged[i]);
        Session s(file);
        EXPECT_EQ(tableof(s.g), defaulttable());
        EXPECT_EQ(whatisat(file), "another table");
        ASSERT_EQ(s.warnings(), 1u);
        EXPECT_NE(s.hb.warnings[0].find(dir.file(backups[i])), std::string::npos) << s.hb.warnings[0];
    }
    for (std::size_t i = 0; i < damaged.size(); ++i)
        EXPECT_EQ(readbytes(dir.file(backups[i])), damaged[i]) << backups[i];
    Table t;
    EXPECT_TRUE(decode(readbytes(file), t) && t == defaulttable());
}

// With every backup name taken (.bak and .bak.1 to .bak.99), a damaged file is left alone: the
// game plays on the defaults in memory, says so once and never writes over the file.
TEST(DamagedFiles, WithEveryBackupNameTakenTheFileIsLeftAlone)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    writebytes(dir.file("highscores.dat.bak"), {'0'});
    for (int i = 1; i < 100; ++i)
        writebytes(dir.file("highscores.dat.bak." + std::to_string(i)), {std::uint8_t(i)});
    const std::vector<unsigned char> damaged = {14, 1, 2, 3};
    writebytes(file, damaged);
    Session s(file);
    EXPECT_EQ(tableof(s.g), defaulttable());
    ASSERT_TRUE(s.endgame(100000, "ONE"));
    EXPECT_EQ(tableof(s.g), withtop(defaulttable(), 100000, "ONE"));
    EXPECT_EQ(readbytes(file), damaged);
    EXPECT_FALSE(fs::exists(dir.file("highscores.dat.bak.100")));
    EXPECT_EQ(readbytes(dir.file("highscores.dat.bak.99")), std::vector<unsigned char>{99});
    EXPECT_EQ(s.warnings(), 1u);
    EXPECT_EQ(tempfiles(dir), 0);
}

// A file-size limit (ulimit -f) below the table's 106 bytes: the save fails like on a full disk
// instead of the signal ending the game. One line is told, the old table stays whole, no
// temporary file is left and the entries stay in memory.
TEST(FileSizeLimit, ASaveOverTheLimitFailsLikeAFullDisk)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    writebytes(file, encode(tablea));
    const std::string report = inchild(false, [&] {
        const rlimit limit{50, 50};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return std::string("SKIP cannot set a file-size limit: ") + std::strerror(errno);
        Session s(file);
        std::string r = expect(s.endgame(100000, "ONE"), "the first game over did not reach the title screen");
        r += expect(s.endgame(100001, "TWO"), "the second game over did not reach the title screen");
        r += expect(s.warnings() == 1, "told the player " + std::to_string(s.warnings()) + " lines");
        r += expect(s.warnings() == 0 || s.hb.warnings[0].find(std::strerror(EFBIG)) != std::string::npos,
                    "the line does not say the file is too large: " +
                        (s.warnings() ? s.hb.warnings[0] : std::string()));
        r += expect(tableof(s.g) == withtop(withtop(tablea, 100000, "ONE"), 100001, "TWO"),
                    "the table in memory lost an entry");
        return r;
    });
    if (report.starts_with("SKIP "))
        GTEST_SKIP() << report.substr(5);
    EXPECT_EQ(report, "");
    EXPECT_EQ(whatisat(file), "A");
    EXPECT_EQ(tempfiles(dir), 0);
}

// Under the lock a save removes the temporary files of killed saves (regular files of the game's
// own naming and no larger than a table) and nothing else that lies beside the table.
TEST(StaleTemporaryFiles, ASaveRemovesOnlyTheGamesOwn)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    writebytes(file, encode(tablea));
    const std::vector<std::string> stale = {"highscores.dat.tmp-a1B2c3", "highscores.dat.tmp-Q9q9Q9"};
    writebytes(dir.file(stale[0]), std::vector<unsigned char>(50, 1));
    writebytes(dir.file(stale[1]), encode(tableb));
    const std::vector<std::string> kept = {"highscores.dat.tmp-big000", "highscores.dat.backup",
                                           "highscores.dat.tmp-abc", "highscores.dat.tmp-abcdefg",
                                           "other.dat.tmp-abcdef", "highscores.dat.tmp-ab.def"};
    writebytes(dir.file(kept[0]), std::vector<unsigned char>(4000, 2));  // not a table's size
    for (std::size_t i = 1; i < kept.size(); ++i)
        writebytes(dir.file(kept[i]), encode(tableb));
    Session s(file);
    EXPECT_TRUE(fs::exists(dir.file(stale[0])));  // a load takes no lock and sweeps nothing
    ASSERT_TRUE(s.endgame(100000, "ONE"));
    for (const std::string& n : stale)
        EXPECT_FALSE(fs::exists(dir.file(n))) << n;
    for (const std::string& n : kept)
        EXPECT_TRUE(fs::exists(dir.file(n))) << n;
    EXPECT_EQ(whatisat(file), "another table");
}
