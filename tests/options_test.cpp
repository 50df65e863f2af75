// The command line: what each option sets, and what makes a bad command line (status 2).
#include <gtest/gtest.h>

#include <vector>

#include "shell/options.h"

namespace {
// Each test runs a table of argument lists through parse, which hands back the result, the options
// and the error text together, so one call serves tests of good and bad command lines alike. The
// usage, help and version texts are checked directly as strings. The board test goes one step
// further and passes the parsed options, with a set of kept settings, to boardwith, since the
// address depends on both. The tests share no state, so their order does not matter.
struct Parsed {
    OptionsResult result;
    Options options;
    std::string error;
};
// The program's name goes in front because a command line's first argument is the program itself;
// args is taken by value, so the insertion leaves the case's own list alone. No null pointer
// follows the last argument, unlike in main's argv, so parseoptions has to stop at the count.
Parsed parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "mindthefuse");
    Parsed p{};
    // No case expects -1, so if it survived the call, even the rows without --scale would fail, as
    // they want 0.
    p.options.scale = -1;  // parseoptions must start from fresh options
    p.result = parseoptions(int(args.size()), args.data(), p.options, p.error);
    return p;
}
} // namespace

TEST(Options, GoodCommandLines)
{
    struct Case {
        std::vector<const char*> args;
        OptionsResult result;
        std::string scores;
        int scale;
        bool fullscreen, mute;
    } cases[] = {
        {{}, OptionsResult::Run, "", 0, false, false},
        {{"--scores", "mine.dat"}, OptionsResult::Run, "mine.dat", 0, false, false},
        {{"--scores=tables/mine.dat"}, OptionsResult::Run, "tables/mine.dat", 0, false, false},
        {{"--scores", "/srv/shared.dat"}, OptionsResult::Run, "/srv/shared.dat", 0, false, false},
        {{"--scores", "--mute"}, OptionsResult::Run, "--mute", 0, false, false},  // the value, whatever it is
        {{"--scores", "a", "--scores", "b"}, OptionsResult::Run, "b", 0, false, false},
        {{"--scale", "3", "--fullscreen", "--mute"}, OptionsResult::Run, "", 3, true, true},
        {{"--scale=8"}, OptionsResult::Run, "", 8, false, false},
        {{"--help"}, OptionsResult::Help, "", 0, false, false},
        {{"-h"}, OptionsResult::Help, "", 0, false, false},
        {{"--version"}, OptionsResult::Version, "", 0, false, false},
        {{"--mute", "--version", "--bogus"}, OptionsResult::Version, "", 0, false, true},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const char* a : c.args)
            label += std::string(a) + " ";
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.result, c.result) << label << p.error;
        // Help and Version rows are judged by their result alone; the other columns only fill the
        // row. The last row shows that --version settles the matter before the unknown --bogus is
        // reached, which would otherwise make it Bad.
        if (c.result != OptionsResult::Run)
            continue;
        EXPECT_EQ(p.options.scores, c.scores) << label;
        EXPECT_EQ(p.options.scale, c.scale) << label;
        EXPECT_EQ(p.options.fullscreen, c.fullscreen) << label;
        EXPECT_EQ(p.options.mute, c.mute) << label;
    }
}

TEST(Options, BadCommandLinesSayWhatIsWrong)
{
    struct Case {
        std::vector<const char*> args;
        // A part of the message is enough, so the wording around it can change. A missing value
        // and an empty one have different messages: --scores alone against --scores= or an empty
        // argument.
        const char* mentions;
    } cases[] = {
        {{"--scores"}, "--scores needs a value"},
        {{"--mute", "--scores"}, "--scores needs a value"},
        {{"--scores="}, "--scores needs a file name"},
        {{"--scores", ""}, "--scores needs a file name"},
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"highscores.dat"}, "unknown option 'highscores.dat'"},
        {{"--scoresx=a"}, "unknown option '--scoresx=a'"},
        {{"--scale", "0"}, "--scale takes a whole number from 1 to 8, not '0'"},
        {{"--scale=9"}, "not '9'"},
        {{"--scale", "2x"}, "not '2x'"},
        {{"--scale"}, "--scale needs a value"},
        {{"--board"}, "--board needs a value"},
        {{"--board", "board.example.org"}, "http:// or https://"},
        {{"--board", "https://board.example.org/?a=1"}, "no ? or #"},
        {{"--board", "http://:80"}, "names no host"},
        {{"--board", "http://h:99999"}, "port"},
        {{"--board", "http://me:secret@h"}, "no user name or password"},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_EQ(p.result, OptionsResult::Bad) << c.mentions;
        EXPECT_NE(p.error.find(c.mentions), std::string::npos) << p.error;
    }
}

TEST(Options, UsageAndHelpNameEveryOption)
{
    const std::string usage = usageline();
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // a prefix.
    EXPECT_EQ(usage.rfind("usage: mindthefuse ", 0), 0u);
    EXPECT_EQ(usage.find('\n'), std::string::npos);  // one line
    const std::string help = helptext();
    EXPECT_EQ(help.rfind(usage + "\n", 0), 0u);
    for (const char* option : {"--scores FILE", "--scale N", "--fullscreen", "--mute", "--help", "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
        // The two spaces in front make this look for the option's own indented entry; the bare
        // name would already be found in the usage line that opens the help.
        EXPECT_NE(help.find(std::string("  ") + option), std::string::npos) << option;
    }
    EXPECT_NE(help.find(".local/share/mindthefuse/highscores.dat"), std::string::npos);
    EXPECT_EQ(versiontext().rfind("Mind the Fuse! (mindthefuse) ", 0), 0u);
}


// --board: an address from now on, off for none, nothing for the one kept; a / at the end goes.
TEST(Options, TheBoardIsGivenKeptOrForgotten)
{
    platform::Settings kept;
    kept.board = "http://127.0.0.1:8080";
    struct Case {
        std::vector<const char*> args;
        const char* board;
    } cases[] = {
        {{}, "http://127.0.0.1:8080"},
        {{"--board", "https://board.example.org/"}, "https://board.example.org"},
        {{"--board=http://[::1]:8080/mtf/"}, "http://[::1]:8080/mtf"},
        {{"--board", "off"}, ""},
    };
    for (const Case& c : cases) {
        const Parsed p = parse(c.args);
        // A bad parse ends the test here, as its options would say nothing about the board.
        ASSERT_EQ(p.result, OptionsResult::Run) << p.error;
        // With an address kept, no --board gives that address while off gives an empty one, so
        // parsing must keep the two apart.
        EXPECT_EQ(boardwith(p.options, kept), c.board);
    }
    EXPECT_EQ(boardwith(Options{}, platform::Settings{}), "");
}
