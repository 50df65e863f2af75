// The command line: what each option sets, and what makes a bad command line (status 2).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include "shell/options.h"

namespace {
struct Parsed {
    OptionsResult result;
    Options options;
    std::string error;
};
Parsed parse(std::vector<const char*> args)
{
    args.insert(args.begin(), "mindthefuse");
    Parsed p{};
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
    EXPECT_EQ(usage.rfind("usage: mindthefuse ", 0), 0u);
    EXPECT_EQ(usage.find('\n'), std::string::npos);  // one line
    const std::string help = helptext();
    EXPECT_EQ(help.rfind(usage + "\n", 0), 0u);
    for (const char* option : {"--scores FILE", "--scale N", "--fullscreen", "--mute", "--help", "--version"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
        EXPECT_NE(help.find(std::string("  ") + option), std::string::npos) << option;
    }
    EXPECT_NE(help.find(".local/share/mindthefuse/highscores.dat"), std::string::npos);
    EXPECT_EQ(versiontext().rfind("Mind the Fuse! (mindthefuse) ", 0), 0u);
}

// --- the documents agree with --help ---

namespace {
std::string readtext(const std::string& name)
{
    std::ifstream in(std::string(MTF_SOURCE_DIR) + "/" + name);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The lines of text from the line starting with `from` up to (not including) the next line
// starting with `to`.
std::string section(const std::string& text, const std::string& from, const std::string& to)
{
    const std::size_t a = text.find("\n" + from);
    if (a == std::string::npos)
        return {};
    const std::size_t b = text.find("\n" + to, a + 1);
    return text.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

std::set<std::string> optionsin(const std::string& text)
{
    std::set<std::string> found;
    const std::regex option("--[a-z]+");
    for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it)
        found.insert(it->str());
    return found;
}

// A key table's first column, split into its keys: "Up, Down, 1-9, 0" gives four, "W A S D" four.
std::set<std::string> keysof(const std::vector<std::string>& firstcolumns)
{
    std::set<std::string> keys;
    for (std::string c : firstcolumns) {
        c = std::regex_replace(c, std::regex("–"), "-");
        std::stringstream parts(c);
        std::string part;
        while (std::getline(parts, part, ',')) {
            part = std::regex_replace(part, std::regex("^ +| +$"), "");
            if (std::regex_match(part, std::regex("([A-Z] )+[A-Z]"))) {
                for (char k : part)
                    if (k != ' ')
                        keys.insert(std::string(1, k));
            } else if (!part.empty()) {
                keys.insert(part);
            }
        }
    }
    return keys;
}

// A manual page's text without its markup: the fonts' macros and quotes gone, \- and \(en dashes.
std::string plain(std::string troff)
{
    troff = std::regex_replace(troff, std::regex(R"(\\-|\\\(en)"), "-");
    troff = std::regex_replace(troff, std::regex(R"((^|\n)\.[A-Z]+ ?)"), "$1");
    troff = std::regex_replace(troff, std::regex("\""), "");
    return std::regex_replace(troff, std::regex(R"( *- *)"), "-");
}
} // namespace

// Every option and key --help names is in README and the manual page, and the other way round.
TEST(Documents, HelpReadmeAndManualPageNameTheSameOptionsAndKeys)
{
    const std::string help = helptext();
    const std::string readme = readtext("README.md");
    const std::string manual = readtext("data/mindthefuse.6");

    // Options: the help's list, the README's table, the manual page's OPTIONS.
    const std::set<std::string> options = optionsin(section(help, "Options:", "\n"));
    EXPECT_GE(options.size(), 7u);
    std::string readmeoptions;
    std::istringstream lines(readme);
    std::vector<std::string> readmekeys;
    bool keytable = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("| `--", 0) == 0)
            readmeoptions += line.substr(0, line.find('|', 2)) + "\n";
        if (line.rfind("| key |", 0) == 0)
            keytable = true;
        else if (keytable && line.rfind("| ", 0) == 0)
            readmekeys.push_back(line.substr(2, line.find(" |", 2) - 2));
        else if (keytable && line.rfind("|--", 0) != 0)
            keytable = false;
    }
    EXPECT_EQ(optionsin(readmeoptions), options);
    EXPECT_EQ(optionsin(plain(section(manual, ".SH OPTIONS", ".SH "))), options);

    // Keys: the help's first column and the README's are the same keys; each is in the manual
    // page, and each key the manual page lists under a heading of its own is in the help.
    std::vector<std::string> helpkeys;
    std::istringstream keylines(section(help, "Keys:", "\n"));
    for (std::string line; std::getline(keylines, line);)
        if (line.rfind("  ", 0) == 0 && line[2] != ' ')
            helpkeys.push_back(line.substr(2, line.find("  ", 2) - 2));
    const std::set<std::string> keys = keysof(helpkeys);
    EXPECT_GE(keys.size(), 15u);
    EXPECT_EQ(keysof(readmekeys), keys);
    const std::string description = plain(section(manual, ".SH DESCRIPTION", ".SH OPTIONS"));
    for (const std::string& k : keys) {
        // A word of its own; "arrows" is "the arrow keys" there.
        const std::string word = k == "arrows" ? "arrow" : k == "left click" ? "left" : k;
        EXPECT_TRUE(std::regex_search(description, std::regex("(^|[^A-Za-z0-9])" + std::regex_replace(word, std::regex(R"([+])"), R"(\+)") + "([^A-Za-z0-9]|$)")))
            << k << " is not in the manual page's description";
    }
    std::vector<std::string> manuallabels;
    std::istringstream manlines(section(manual, ".SH DESCRIPTION", ".SH OPTIONS"));
    std::string previous;
    for (std::string line; std::getline(manlines, line); previous = line)
        if (previous == ".TP" && line != ".B Pause")  // a heading that names no key
            manuallabels.push_back(plain(line));
    for (const std::string& k : keysof(manuallabels))
        EXPECT_TRUE(keys.count(k)) << k << " is in the manual page but not in --help";
}
