// The documents a player reads agree with the game's own --help: the same options and keys in
// README, the manual page and --help, and the help names this system's data folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "shell/options.h"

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

// README's section on the board server, whose options are not the game's (tests/board holds them to
// its --help).
const std::string boardheading = "## The board of proven scores";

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
    bool keytable = false, board = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("## ", 0) == 0)
            board = line == boardheading;  // the board server's options are its own (tests/board)
        if (line.rfind("| `--", 0) == 0 && !board)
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

// A gamepad's controls and a touch screen's: the same in --help, README and the manual page.
TEST(Documents, HelpReadmeAndManualPageNameTheSameGamepadAndTouchControls)
{
    const std::string help = helptext();
    const std::string readme = readtext("README.md");
    const std::string manual = readtext("data/mindthefuse.6");
    // The manual page's two tables of them, in order: each row's first column, up to the tab.
    std::vector<std::vector<std::string>> manualrows;
    std::istringstream manlines(section(manual, ".SS Gamepad and touch screen", ".SH "));
    bool table = false;
    for (std::string line; std::getline(manlines, line);) {
        if (line == "l l.") {
            table = true;
            manualrows.emplace_back();
        } else if (line == ".TE") {
            table = false;
        } else if (table) {
            manualrows.back().push_back(line.substr(0, line.find('\t')));
        }
    }
    ASSERT_EQ(manualrows.size(), 2u) << "the manual page has no two tables under Gamepad and touch screen";
    const std::pair<const char*, const char*> kinds[] = {{"Gamepad", "| gamepad |"}, {"Touch screen:", "| touch screen |"}};
    for (std::size_t k = 0; k < 2; ++k) {
        std::vector<std::string> helpfirst, readmefirst;
        std::istringstream helplines(section(help, kinds[k].first, "\n"));
        for (std::string line; std::getline(helplines, line);)
            if (line.rfind("  ", 0) == 0 && line[2] != ' ')
                helpfirst.push_back(line.substr(2, line.find("  ", 2) - 2));
        std::istringstream lines(readme);
        bool in = false;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind(kinds[k].second, 0) == 0)
                in = true;
            else if (in && line.rfind("| ", 0) == 0)
                readmefirst.push_back(line.substr(2, line.find(" |", 2) - 2));
            else if (in && line.rfind("|--", 0) != 0)
                in = false;
        }
        const std::set<std::string> controls = keysof(helpfirst);
        EXPECT_GE(controls.size(), 3u) << kinds[k].first;
        EXPECT_EQ(keysof(readmefirst), controls) << kinds[k].first;
        EXPECT_EQ(keysof(manualrows[k]), controls) << kinds[k].first;
    }
}

// docs/architecture.md shows what tools/layers prints, include counts and all.
TEST(Documents, ArchitectureShowsTheLayersAsToolsLayersCountsThem)
{
    const std::string doc = readtext("docs/architecture.md");
    const std::string command = "    $ tools/layers\n";
    const std::size_t at = doc.find(command);
    ASSERT_NE(at, std::string::npos) << "docs/architecture.md shows no run of tools/layers";
    std::string shown;
    std::istringstream lines(doc.substr(at + command.size()));
    for (std::string line; std::getline(lines, line) && line.rfind("    ", 0) == 0;)
        shown += line.substr(4) + "\n";
    const std::string source = MTF_SOURCE_DIR;
    FILE* run = popen(("'" + source + "/tools/layers' '" + source + "' 2>&1").c_str(), "r");
    ASSERT_NE(run, nullptr);
    std::string printed;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, run)) > 0;)
        printed.append(buf, n);
    EXPECT_EQ(pclose(run), 0) << printed;
    EXPECT_EQ(shown, printed) << "run tools/layers and put what it prints into docs/architecture.md";
}

TEST(Documents, HelpNamesTheDataFolderOfThisSystem)
{
    const std::string help = helptext();
    EXPECT_NE(help.find("$XDG_DATA_HOME/mindthefuse/highscores.dat"), std::string::npos);
    EXPECT_NE(help.find("~/.local/share/mindthefuse/highscores.dat"), std::string::npos);
    EXPECT_EQ(help.find("APPDATA"), std::string::npos);
}

