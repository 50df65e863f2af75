// The player's data folder: which file the table lives in, the folder made at first start, the
// one-time carry-over from the working directory, and a game with no data folder at all.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>

#include "fixture.h"
#include "platform/datafolder.h"
#include "platform/files.h"
#include "scores/scores.h"

using namespace platform;
namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;

namespace {
// A 106-byte table: score/name in the first place, then the defaults from 8000 down to 1500.
Bytes tablewith(int score, const std::string& name)
{
    Bytes b{15};
    for (int i = 0; i < 15; ++i) {
        const int s = i == 0 ? score : 8000 - 500 * (i - 1);
        for (int k = 0; k < 4; ++k)
            b.push_back(static_cast<unsigned char>(std::uint32_t(s) >> (8 * k)));
        for (char c : i == 0 ? name : std::string("---"))
            b.push_back(static_cast<unsigned char>(c));
    }
    return b;
}

mode_t modeof(const std::string& path)
{
    struct stat st{};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::vector<std::string> namesin(const fs::path& dir)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A game on the headless platform run as main runs it: the messages of the file choice, then
// start-up, a new entry saved, and the table loaded again as the next name entry does.
struct Started {
    HeadlessBackend hb{1000};
    Platform pf{hb};
    Game g{pf};
    std::vector<std::string> messages;
    explicit Started(const ScoreFile& sf)
    {
        for (const std::string& m : sf.messages)
            pf.warn(m);
        g.hifile = sf.path;
        startup(g);
        insertscore(g, 9999, "NEW");
        savescores(g);
        loadscores(g);
        messages = hb.warnings;
    }
};
} // namespace

TEST(DataFolder, ChoiceFollowsXdgDataHomeThenHome)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* folder;     // "" when there is none
        const char* mustexist;  // HOME when the folder is under it (it must exist)
    } cases[] = {
        {"/x/data", "/home/p", "/x/data/mindthefuse", ""},
        {"/x/data//", "/home/p", "/x/data/mindthefuse", ""},
        {"/", "/home/p", "/mindthefuse", ""},
        {"/x/data", nullptr, "/x/data/mindthefuse", ""},  // HOME unset, XDG_DATA_HOME enough
        {nullptr, "/home/p", "/home/p/.local/share/mindthefuse", "/home/p"},  // unset
        {"", "/home/p", "/home/p/.local/share/mindthefuse", "/home/p"},  // empty
        {"data", "/home/p", "/home/p/.local/share/mindthefuse", "/home/p"},  // relative: ignored
        {"./x", "/home/p/", "/home/p/.local/share/mindthefuse", "/home/p"},
        {nullptr, nullptr, "", ""},  // HOME unset
        {"", "", "", ""},
        {"data", nullptr, "", ""},
        {nullptr, "home/p", "", ""},  // a relative HOME is no home
    };
    for (const Case& c : cases) {
        const std::string label = std::string("XDG_DATA_HOME=") + (c.xdg ? c.xdg : "(unset)") +
                                  " HOME=" + (c.home ? c.home : "(unset)");
        const FolderChoice got = choosedatafolder(c.xdg, c.home);
        EXPECT_EQ(got.folder, c.folder) << label;
        EXPECT_EQ(got.reason.empty(), !got.folder.empty()) << label << ": " << got.reason;
        EXPECT_EQ(got.home, c.mustexist) << label;
    }
}

TEST(DataFolder, ScoresOptionIsUsedAsGivenAndTheDataFolderIsNotTouched)
{
    TempDir home;
    for (const std::string given : {"mine.dat", "tables/shared.dat", "/srv/games/shared.dat"}) {
        const ScoreFile sf = settlescorefile(given, nullptr, home.path.c_str(), home.file("highscores.dat"));
        EXPECT_EQ(sf.path, given);  // a relative name stays relative to the working directory
        EXPECT_TRUE(sf.messages.empty());
    }
    EXPECT_TRUE(namesin(home.path).empty());
}

TEST(DataFolder, FirstStartMakesTheFolderPrivateAndTheGameWritesItsTableThere)
{
    TempDir home, work;
    const ScoreFile sf = settlescorefile("", nullptr, home.path.c_str(), work.file("highscores.dat"));
    const std::string folder = home.file(".local/share/mindthefuse");
    EXPECT_EQ(sf.path, folder + "/highscores.dat");
    EXPECT_TRUE(sf.messages.empty());
    for (const std::string& made : {home.file(".local"), home.file(".local/share"), folder})
        EXPECT_EQ(modeof(made), 0700u) << made;

    Started run(sf);
    EXPECT_TRUE(run.messages.empty());
    EXPECT_EQ(readbytes(sf.path), tablewith(9999, "NEW"));
    EXPECT_TRUE(namesin(work.path).empty());  // nothing in the working directory

    // An existing folder keeps the mode its owner gave it.
    fs::permissions(folder, fs::perms(0750));
    EXPECT_EQ(settlescorefile("", nullptr, home.path.c_str(), work.file("highscores.dat")).path, sf.path);
    EXPECT_EQ(modeof(folder), 0750u);
}

TEST(DataFolder, CarryOverCopiesOnceAndTheDataFoldersTableWins)
{
    const Bytes old = tablewith(4321, "OLD");
    const Bytes kept = tablewith(7777, "DAT");
    struct Case {
        const char* what;
        std::optional<Bytes> working;  // ./highscores.dat before the start
        std::optional<Bytes> data;     // the data folder's table before the start
        Bytes after;                   // the data folder's table after the start
        bool told;                     // a line says it was copied
    } cases[] = {
        {"working directory only: copied", old, std::nullopt, old, true},
        {"both: the data folder's wins", old, kept, kept, false},
        {"data folder only", std::nullopt, kept, kept, false},
        {"a damaged table is copied as it is", Bytes{14, 1, 2, 3}, std::nullopt, Bytes{14, 1, 2, 3}, true},
    };
    for (const Case& c : cases) {
        TempDir home, work;
        const std::string folder = home.file("data/mindthefuse");
        const std::string oldfile = work.file("highscores.dat");
        const std::string newfile = folder + "/highscores.dat";
        if (c.working) {
            writebytes(oldfile, *c.working);
            fs::permissions(oldfile, fs::perms(0640));
        }
        if (c.data) {
            fs::create_directories(folder);
            writebytes(newfile, *c.data);
        }
        const std::string xdg = home.file("data");
        const ScoreFile sf = settlescorefile("", xdg.c_str(), "/nonexistent", oldfile);
        EXPECT_EQ(sf.path, newfile) << c.what;
        EXPECT_EQ(readbytes(newfile), c.after) << c.what;
        EXPECT_EQ(namesin(folder), std::vector<std::string>{"highscores.dat"}) << c.what;  // no temporary file
        ASSERT_EQ(sf.messages.size(), c.told ? 1u : 0u) << c.what;
        if (c.told) {
            EXPECT_NE(sf.messages[0].find(oldfile), std::string::npos) << sf.messages[0];
            EXPECT_NE(sf.messages[0].find(newfile), std::string::npos) << sf.messages[0];
            EXPECT_EQ(modeof(newfile), 0640u) << c.what;
        }
        if (c.working) {
            EXPECT_EQ(readbytes(oldfile), *c.working) << c.what << ": the old file changed";
            EXPECT_EQ(modeof(oldfile), 0640u) << c.what;
        }
        // The second start finds the data folder's table and copies nothing.
        const ScoreFile again = settlescorefile("", xdg.c_str(), "/nonexistent", oldfile);
        EXPECT_TRUE(again.messages.empty()) << c.what;
        EXPECT_EQ(readbytes(newfile), c.after) << c.what;
    }
}

// The carry-over writes aside under the name a save's sweep knows: whatever a carry-over killed
// half way leaves is removed by the next save.
TEST(DataFolder, CarryOversTemporaryFileIsOneTheSweepRemoves)
{
    TempDir dir;
    const std::string oldfile = dir.file("old.dat"), newfile = dir.file("highscores.dat");
    writebytes(oldfile, std::vector<unsigned char>(106, 7));
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path.c_str(), IN_CREATE), 0);
    std::string error;
    ASSERT_EQ(platform::carryover(oldfile, newfile, error), platform::CarryOver::Copied) << error;
    std::vector<std::string> made;
    alignas(inotify_event) char buf[4096];
    for (ssize_t n; (n = read(watch, buf, sizeof buf)) > 0;)
        for (char* p = buf; p < buf + n; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
            const std::string name = reinterpret_cast<inotify_event*>(p)->name;
            if (name != "highscores.dat")
                made.push_back(name);
        }
    close(watch);
    ASSERT_EQ(made.size(), 1u) << "the carry-over wrote no temporary file aside";
    // Left behind as a killed carry-over would leave it: the sweep takes it.
    writebytes(dir.file(made[0]), std::vector<unsigned char>(50, 1));
    EXPECT_EQ(platform::sweeptemporaries(newfile, 106), 1) << made[0] << " is not swept";
}

TEST(DataFolder, CarriedTableIsTheOneTheGamePlaysWith)
{
    TempDir home, work;
    writebytes(work.file("highscores.dat"), tablewith(4321, "OLD"));
    Started run(settlescorefile("", nullptr, home.path.c_str(), work.file("highscores.dat")));
    EXPECT_EQ(run.g.hinames[0], "NEW");
    EXPECT_EQ(run.g.hiscores[1], 4321);
    EXPECT_EQ(run.g.hinames[1], "OLD");
    EXPECT_EQ(readbytes(work.file("highscores.dat")), tablewith(4321, "OLD"));
}

TEST(DataFolder, WhatStandsInTheWayOfTheCarryOverIsLeftAlone)
{
    TempDir home, work;
    const std::string folder = home.file("d/mindthefuse");
    const std::string xdg = home.file("d");
    fs::create_directories(folder);
    // A link at the data folder's name (even a dangling one) is the player's: nothing is copied.
    writebytes(work.file("highscores.dat"), tablewith(4321, "OLD"));
    fs::create_symlink("/nonexistent/table", folder + "/highscores.dat");
    EXPECT_TRUE(settlescorefile("", xdg.c_str(), nullptr, work.file("highscores.dat")).messages.empty());
    EXPECT_TRUE(fs::is_symlink(folder + "/highscores.dat"));
    fs::remove(folder + "/highscores.dat");
    // A folder named highscores.dat in the working directory is not a table.
    fs::remove(work.file("highscores.dat"));
    fs::create_directory(work.file("highscores.dat"));
    EXPECT_TRUE(settlescorefile("", xdg.c_str(), nullptr, work.file("highscores.dat")).messages.empty());
    EXPECT_TRUE(namesin(folder).empty());
}

TEST(DataFolder, NoDataFolderMeansOneMessageAndATableInMemory)
{
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> prepare;
        const char* home;      // relative to the temporary folder; nullptr: HOME unset
        const char* mentions;  // in the one message
    } cases[] = {
        {"HOME unset", [](const TempDir&) {}, nullptr, "HOME is not set"},
        {"HOME names no folder (it is not made)", [](const TempDir&) {}, "gone", "gone) is not a folder"},
        {"HOME is a file", [](const TempDir& t) { writebytes(t.file("plain"), {1}); }, "plain", "plain) is not a folder"},
        {"a file where the folder should be",
         [](const TempDir& t) {
             fs::create_directories(t.file("home/.local"));
             writebytes(t.file("home/.local/share"), {1, 2, 3});
         },
         "home", "home/.local/share is not a folder"},
        {"a file where the data folder itself should be",
         [](const TempDir& t) {
             fs::create_directories(t.file("home/.local/share"));
             writebytes(t.file("home/.local/share/mindthefuse"), {1, 2, 3});
         },
         "home", "mindthefuse is not a folder"},
    };
    for (const Case& c : cases) {
        TempDir t;
        c.prepare(t);
        const std::string home = c.home ? t.file(c.home) : "";
        const ScoreFile sf = settlescorefile("", nullptr, c.home ? home.c_str() : nullptr, t.file("highscores.dat"));
        EXPECT_EQ(sf.path, "") << c.what;
        Started run(sf);
        ASSERT_EQ(run.messages.size(), 1u) << c.what;
        EXPECT_NE(run.messages[0].find(c.mentions), std::string::npos) << run.messages[0];
        EXPECT_NE(run.messages[0].find("kept in memory"), std::string::npos) << run.messages[0];
        // Play goes on: the defaults, the new entry kept across the next load.
        EXPECT_EQ(run.g.hinames[0], "NEW");
        EXPECT_EQ(run.g.hiscores[1], 8000);
        EXPECT_EQ(run.g.hiscores[14], 1500);
        EXPECT_FALSE(fs::exists(t.file("gone"))) << c.what;
    }
}

TEST(DataFolder, AFolderThatCannotBeMadeMeansOneMessageAndATableInMemory)
{
    TempDir t;
    fs::permissions(t.path, fs::perms(0755));
    fs::create_directory(t.file("home"));
    fs::permissions(t.file("home"), fs::perms(0555));
    // Root ignores permission bits, so the start runs in a child that has given up root.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        const std::string home = t.file("home");
        const ScoreFile sf = settlescorefile("", nullptr, home.c_str(), t.file("highscores.dat"));
        if (!sf.path.empty())
            _exit(4);
        Started run(sf);
        const bool ok = run.messages.size() == 1 && run.messages[0].find("Permission denied") != std::string::npos &&
                        run.g.hinames[0] == "NEW";
        _exit(ok ? 0 : 5);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(namesin(t.file("home")).empty());
}

TEST(DataFolder, ScoresOptionNamingAFolderAPipeOrAnUnwritablePlaceGivesOneMessageAndPlaysOn)
{
    TempDir t;
    fs::create_directory(t.file("folder"));
    ASSERT_EQ(::mkfifo(t.file("pipe").c_str(), 0644), 0);
    writebytes(t.file("plain"), {1, 2, 3});
    for (const std::string name : {"folder", "pipe", "plain/highscores.dat"}) {
        Started run(settlescorefile(t.file(name), nullptr, nullptr, t.file("highscores.dat")));
        ASSERT_EQ(run.messages.size(), 1u) << name;
        EXPECT_NE(run.messages[0].find(t.file(name)), std::string::npos) << run.messages[0];
        EXPECT_EQ(run.g.hinames[0], "NEW") << name;  // play goes on with the table in memory
    }
    EXPECT_TRUE(fs::is_directory(t.file("folder")));
    EXPECT_TRUE(fs::is_empty(t.file("folder")));
    EXPECT_TRUE(fs::is_fifo(t.file("pipe")));
    EXPECT_EQ(readbytes(t.file("plain")), (Bytes{1, 2, 3}));
    EXPECT_EQ(namesin(t.path), (std::vector<std::string>{"folder", "pipe", "plain"}));
}
