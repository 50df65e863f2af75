// The settings kept between runs: the file read line by line (what it cannot take told once a
// line, names it does not know written back), written whole, the player's changes kept and the
// options' not.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "fixture.h"
#include "platform/settings.h"
#include "shell/options.h"

using namespace platform;

TEST(SettingsFile, EachLineIsTakenOrToldOnce)
{
    struct Case {
        const char* text;
        Settings values;
        int problems;
        std::vector<std::string> others;
    } cases[] = {
        {"", {}, 0, {}},
        {"window 1280x960\nfullscreen on\nsound off\nvolume 70\n", {1280, 960, true, false, 70, "", ""}, 0, {}},
        {"# a comment\n\n   volume 30  \r\nsound\ton\r\n", {0, 0, false, true, 30, "", ""}, 0, {}},  // CRLF, tabs, spaces
        {"volume 30\nvolume 40", {0, 0, false, true, 40, "", ""}, 0, {}},                             // the last wins
        {"volume 101\nvolume -1\nvolume 5x\nvolume\nvolume 0x10", {}, 5, {}},
        {"window 0x480\nwindow 640\nwindow 640x\nwindow 99999x480\nwindow x", {}, 5, {}},
        {"fullscreen yes\nsound 1\nSOUND off", {}, 3, {"SOUND off"}},  // names are lower case
        {"theme dark\nvolume 20\n", {0, 0, false, true, 20, "", ""}, 1, {"theme dark"}},  // kept as it is
        // The board and the name: an address of http or https, and any text (the game looks at it).
        {"board https://example.org:8443/mtf\nname ABC", {0, 0, false, true, 50, "https://example.org:8443/mtf", "ABC"}, 0, {}},
        {"board ftp://example.org\nboard https://\nboard http://a b\nboard http://u@h\nboard http://h:0\nname", {}, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> problems;
        const SettingsFile f = parsesettings(c.text, problems);
        EXPECT_EQ(f.values, c.values);
        EXPECT_EQ(int(problems.size()), c.problems);
        EXPECT_EQ(f.otherlines, c.others);
        for (const std::string& p : problems) {
            EXPECT_EQ(p.find('\n'), std::string::npos) << p;
            EXPECT_EQ(p.rfind("line ", 0), 0u) << p;
            EXPECT_NE(p.find("(ignored)"), std::string::npos) << p;
        }
    }
    // A message names the line and what the setting takes; a crafted line cannot reach the
    // terminal's control codes, nor run long.
    std::vector<std::string> problems;
    parsesettings("sound on\nvolume 250\n\x1b[2Jcolour " + std::string(200, 'x') + "\n", problems);
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_EQ(problems[0], "line 2 \"volume 250\": volume takes a whole number from 0 to 100 (ignored)");
    EXPECT_EQ(problems[1].find('\x1b'), std::string::npos);
    EXPECT_LT(problems[1].size(), 120u);
}

TEST(SettingsFile, WrittenWholeAndReadBackWithOtherLinesKept)
{
    TempDir dir;
    const std::string file = dir.file("settings.txt");
    SettingsFile f;
    std::vector<std::string> problems;
    std::string error;
    EXPECT_EQ(readsettings(file, f, problems, error), SettingsRead::Missing);
    EXPECT_EQ(f.values, Settings{});

    f.values = {1000, 700, true, false, 0, "", ""};
    f.otherlines = {"theme dark"};
    ASSERT_TRUE(writesettings(file, f, error)) << error;
    SettingsFile back;
    ASSERT_EQ(readsettings(file, back, problems, error), SettingsRead::Read);
    EXPECT_EQ(back.values, f.values);
    EXPECT_EQ(back.otherlines, f.otherlines);
    EXPECT_EQ(problems.size(), 1u);  // the name it does not know, told
    // No window size kept: no line for it.
    back.values.windoww = back.values.windowh = 0;
    ASSERT_TRUE(writesettings(file, back, error)) << error;
    const std::vector<unsigned char> bytes = readbytes(file);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.find("window"), std::string::npos) << text;
    EXPECT_NE(text.find("\nvolume 0\n"), std::string::npos) << text;
    // Nothing beside it but its lock: no temporary file.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"settings.txt", "settings.txt.lock"}));
}

TEST(SettingsFile, OneThatCannotBeReadIsRefusedAndTheDefaultsHold)
{
    TempDir dir;
    SettingsFile f;
    std::vector<std::string> problems;
    std::string error;
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_EQ(readsettings(dir.file("folder"), f, problems, error), SettingsRead::Refused);
    EXPECT_NE(error.find("not a file"), std::string::npos) << error;
    writebytes(dir.file("large"), std::vector<unsigned char>(100000, 'x'));
    EXPECT_EQ(readsettings(dir.file("large"), f, problems, error), SettingsRead::Refused);
    EXPECT_NE(error.find("larger"), std::string::npos) << error;
    EXPECT_EQ(f.values, Settings{});
    // A file beside a folder that cannot be written into: the write fails with a reason.
    std::filesystem::create_directory(dir.file("locked"));
    writebytes(dir.file("locked/settings.txt"), {'v'});
    ::chmod(dir.file("locked").c_str(), 0500);
    if (::geteuid() != 0) {
        EXPECT_FALSE(writesettings(dir.file("locked/settings.txt"), f, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(readbytes(dir.file("locked/settings.txt")), std::vector<unsigned char>{'v'});
    }
}

TEST(SettingsFile, OptionsWinForTheirRun)
{
    const Settings kept{1000, 700, true, false, 30, "", ""};
    struct Case {
        std::vector<const char*> args;
        StartWith want;
    } cases[] = {
        {{}, {0, 1000, 700, true, true, 30}},
        {{"--scale", "2"}, {2, 0, 0, true, true, 30}},  // the scale asked for, not the size kept
        {{"--fullscreen", "--mute"}, {0, 1000, 700, true, true, 30}},
    };
    for (const Case& c : cases) {
        std::vector<const char*> args = c.args;
        args.insert(args.begin(), "mindthefuse");
        Options o;
        std::string error;
        ASSERT_EQ(parseoptions(int(args.size()), args.data(), o, error), OptionsResult::Run);
        EXPECT_EQ(startwith(o, kept), c.want);
    }
    // Nothing kept: the options alone.
    Options o;
    o.mute = true;
    o.fullscreen = true;
    EXPECT_EQ(startwith(o, Settings{}), (StartWith{0, 0, 0, true, true, 50}));
    EXPECT_EQ(startwith(Options{}, Settings{}), (StartWith{0, 0, 0, false, false, 50}));
}

namespace {
// A game whose settings live in its folder: what main gives it, options included.
struct KeptSettings : GameFixture {
    void SetUp() override {}
    void begin(const Settings& kept, bool muteoption = false)
    {
        g.hifile = dir.file("highscores.dat");
        g.settingsfile = dir.file("settings.txt");
        g.settings.values = g.settingswritten = kept;
        const StartWith s = startwith([&] {
            Options o;
            o.mute = muteoption;
            return o;
        }(), kept);
        pf.setvolume(s.volume);
        pf.setmute(s.mute);
        startup(g);
    }
    Settings written()
    {
        SettingsFile f;
        std::vector<std::string> problems;
        std::string error;
        EXPECT_EQ(readsettings(g.settingsfile, f, problems, error), SettingsRead::Read) << error;
        return f.values;
    }
    bool exists() { return std::filesystem::exists(g.settingsfile); }
};
} // namespace

TEST_F(KeptSettings, ThePlayersChangesAreWrittenTheOptionsAreNot)
{
    // --mute for this run, on kept settings with the sound on: nothing is written for it.
    begin(Settings{}, true);
    std::vector<FrameInput> script(40);
    script[39].clicks = 1;
    hb.setscript(script);
    titlescreen(g);
    EXPECT_TRUE(pf.muted());
    EXPECT_FALSE(exists());

    // The window resized on the title screen (dragged over a few frames): written once it stays
    // so for half a second.
    std::vector<FrameInput> more(80);
    more[79].clicks = 1;
    int firstseen = -1;
    hb.onpresent = [&] {
        if (hb.presentations >= 45 && hb.presentations <= 50)
            hb.window = {800 + hb.presentations * 2, 700, false};
        if (firstseen < 0 && exists())
            firstseen = hb.presentations;
    };
    hb.setscript(more);
    titlescreen(g);
    EXPECT_GE(firstseen - 50, 30);
    EXPECT_LE(firstseen - 50, 32);
    hb.onpresent = nullptr;
    EXPECT_EQ(written(), (Settings{900, 700, false, true, 50, "", ""}));  // the sound as kept: --mute is this run's

    // In play: a volume key (the sound on) and full screen; kept at the quit.
    hb.window = {900, 700, true};
    std::vector<FrameInput> play(8);
    play[2].typed = {'-'};
    play[7].keys = {KEY_ESCAPE};
    hb.setscript(play);
    EXPECT_THROW({
        for (;;)
            playframe(g);
    }, ProgramEnded);
    EXPECT_EQ(written(), (Settings{900, 700, true, true, 40, "", ""}));
}

TEST_F(KeptSettings, TheSoundSwitchedOffOnTheTitleScreenIsWrittenAtOnce)
{
    begin(Settings{});
    std::vector<FrameInput> script(50);
    script[40].keys = {KEY_M};
    script[49].clicks = 1;
    int firstseen = -1;
    hb.onpresent = [&] {
        if (firstseen < 0 && exists())
            firstseen = hb.presentations;
    };
    hb.setscript(script);
    titlescreen(g);
    EXPECT_EQ(firstseen, 41);
    EXPECT_EQ(written(), (Settings{0, 0, false, false, 50, "", ""}));
}

TEST_F(KeptSettings, NothingIsWrittenWhenNothingChangedAndAFailedWriteIsToldOnce)
{
    begin(Settings{800, 600, false, false, 20, "", ""});
    std::vector<FrameInput> script(40);
    script[39].clicks = 1;
    hb.setscript(script);
    titlescreen(g);
    EXPECT_FALSE(exists());
    EXPECT_TRUE(pf.muted());
    EXPECT_EQ(hb.volume, 20);

    // A folder where the file should be: one line, the game goes on.
    std::filesystem::create_directory(g.settingsfile);
    std::vector<FrameInput> keys(80);
    keys[1].typed = {'+'};
    keys[50].typed = {'+'};
    keys[79].clicks = 1;
    hb.setscript(keys);
    titlescreen(g);
    EXPECT_EQ(pf.volume(), 40);
    ASSERT_EQ(hb.warnings.size(), 1u);
    EXPECT_NE(hb.warnings[0].find("cannot keep the settings in " + g.settingsfile), std::string::npos) << hb.warnings[0];
}
