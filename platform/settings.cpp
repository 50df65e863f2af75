/*
 * Turns the settings file's text into Settings values and back, through one table that pairs each
 * setting's name with a reader and a writer. Reading checks the path and the size, then parses
 * line by line: a line that is not understood adds a problem and leaves the values alone, and
 * lines with unknown names are carried along in the SettingsFile. Writing formats the same
 * structure, known settings first and the carried lines after, and replaces the file under a lock.
 */
#include "platform/settings.h"

#include <charconv>

#include "platform/files.h"
#include "platform/http.h"

namespace platform {

namespace {
// A settings file is a few lines: one far larger is not one.
constexpr std::size_t settingslimit = 64 * 1024;
// How long a write waits for another copy of the game writing the file.
constexpr int settingslockwaitms = 1000;

// The number must fill the whole text: for "50%" from_chars stops at the '%', short of the end, so
// it is refused. Empty text, a leading space or '+', and a value too big for long fail too. `out`
// changes only on success, and lo and hi must lie within int's range for the cast to hold.
bool whole(std::string_view text, long lo, long hi, int& out)
{
    long v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc{} || end != text.data() + text.size() || v < lo || v > hi)
        return false;
    out = int(v);
    return true;
}

// The field is a template argument, so each use is a plain function that fits the table's
// pointers.
template <bool Settings::*field>
bool readonoff(std::string_view v, Settings& s)
{
    if (v != "on" && v != "off")
        return false;
    s.*field = v == "on";
    return true;
}
template <bool Settings::*field>
std::string writeonoff(const Settings& s)
{
    return s.*field ? "on" : "off";
}

template <int Settings::*field, int lo, int hi>
bool readnumber(std::string_view v, Settings& s)
{
    return whole(v, lo, hi, s.*field);
}
template <int Settings::*field>
std::string writenumber(const Settings& s)
{
    return std::to_string(s.*field);
}

// A text of one line, not empty (an address, a name).
template <std::string Settings::*field>
bool readtext(std::string_view v, Settings& s)
{
    if (v.empty())
        return false;
    s.*field = std::string(v);
    return true;
}
template <std::string Settings::*field>
std::string writetext(const Settings& s)
{
    return s.*field;  // empty: no line
}

// Only the verdict of httpaddress is used; its error text is dropped, since the caller builds its
// message from the table's `takes`.
bool readaddress(std::string_view v, Settings& s)
{
    std::string error;
    if (!httpaddress(std::string(v), error))
        return false;
    s.board = std::string(v);
    return true;
}

constexpr int largestwindow = 32767;

// Splits at the first 'x', so "800x600x2" fails because "600x2" is no whole number. Both halves
// are read into locals first, so a bad height never leaves a new width behind.
bool readwindow(std::string_view v, Settings& s)
{
    const std::size_t x = v.find('x');
    int w = 0, h = 0;
    if (x == std::string_view::npos || !whole(v.substr(0, x), 1, largestwindow, w) ||
        !whole(v.substr(x + 1), 1, largestwindow, h))
        return false;
    s.windoww = w;
    s.windowh = h;
    return true;
}
std::string writewindow(const Settings& s)
{
    if (s.windoww <= 0 || s.windowh <= 0)
        return {};
    return std::to_string(s.windoww) + "x" + std::to_string(s.windowh);
}

// Every setting, in the order the file lists them: its name, what its value is (for the message
// about a line that is not one), how it is read and written (an empty text: no line). A new one
// is a field of Settings and a line here, most with the helpers above: readonoff/writeonoff,
// readnumber/writenumber, readtext/writetext.
struct Name {
    std::string_view name;
    std::string_view takes;
    bool (*read)(std::string_view value, Settings& s);
    std::string (*write)(const Settings& s);
};
// The `takes` texts repeat by hand the limits given to the readers, so change both together.
constexpr Name names[] = {
    {"window", "a size WIDTHxHEIGHT, each from 1 to 32767", readwindow, writewindow},
    {"fullscreen", "on or off", readonoff<&Settings::fullscreen>, writeonoff<&Settings::fullscreen>},
    {"sound", "on or off", readonoff<&Settings::sound>, writeonoff<&Settings::sound>},
    {"volume", "a whole number from 0 to 100", readnumber<&Settings::volume, 0, 100>, writenumber<&Settings::volume>},
    {"board", "an address http://... or https://...", readaddress, writetext<&Settings::board>},
    {"name", "a name of three characters", readtext<&Settings::name>, writetext<&Settings::name>},
};

// A line of the file as a message shows it: at most 60 characters, control characters as '?'.
std::string shown(std::string_view line)
{
    std::string s;
    // Without the cast, bytes above 127 would be negative where char is signed, and would turn
    // into '?'.
    for (char c : line.substr(0, 60))
        s += (static_cast<unsigned char>(c) < 32 || c == 127) ? '?' : c;
    return line.size() > 60 ? s + "..." : s;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}
} // namespace

SettingsFile parsesettings(std::string_view text, std::vector<std::string>& problems)
{
    SettingsFile out;
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // On a last line without a newline `end` is npos, and npos + 1 wraps to 0: nothing would
        // be removed and the loop would not end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const std::string_view t = trimmed(line);
        if (t.empty() || t.front() == '#')
            continue;
        const std::size_t gap = t.find_first_of(" \t");
        const std::string_view name = t.substr(0, gap);
        const std::string_view value = gap == std::string_view::npos ? std::string_view{} : trimmed(t.substr(gap));
        const std::string at = "line " + std::to_string(number) + " \"" + shown(t) + "\"";
        const Name* known = nullptr;
        for (const Name& n : names)
            if (n.name == name)
                known = &n;
        if (!known) {
            problems.push_back(at + ": no setting of that name (ignored)");
            // The line is kept untrimmed, indentation included, so formatsettings writes it back
            // as it stood. Comments, blank lines and known names with bad values are not kept.
            out.otherlines.emplace_back(line);
            continue;
        }
        // Readers work on a copy, so a refused value cannot disturb what is already set. When a
        // name comes twice, the last valid line wins.
        Settings s = out.values;
        if (!known->read(value, s)) {
            problems.push_back(at + ": " + std::string(name) + " takes " + std::string(known->takes) + " (ignored)");
            continue;
        }
        out.values = s;
    }
    return out;
}

std::string formatsettings(const SettingsFile& file)
{
    std::string text = "# Mind the Fuse! keeps its settings here (mindthefuse --help says which).\n";
    for (const Name& n : names) {
        const std::string value = n.write(file.values);
        if (!value.empty())
            text += std::string(n.name) + " " + value + "\n";
    }
    for (const std::string& line : file.otherlines)
        text += line + "\n";
    return text;
}

SettingsRead readsettings(const std::string& path, SettingsFile& out, std::vector<std::string>& problems,
                          std::string& error)
{
    // Reset first, so a missing or refused file leaves the defaults in `out`.
    out = SettingsFile{};
    switch (filetype(path)) {
    case FileType::None:
        return SettingsRead::Missing;
    case FileType::File:
        break;
    default:
        error = "it is not a file";
        return SettingsRead::Refused;
    }
    std::vector<unsigned char> bytes;
    // One byte over the limit is asked for, so that a file of exactly 65536 bytes passes and a
    // longer one shows itself in the size check below.
    if (!readfile(path, settingslimit + 1, bytes, error))
        return SettingsRead::Refused;
    if (bytes.size() > settingslimit) {
        error = "it is larger than " + std::to_string(settingslimit) + " bytes, so no settings file";
        return SettingsRead::Refused;
    }
    out = parsesettings(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), problems);
    return SettingsRead::Read;
}

bool writesettings(const std::string& path, const SettingsFile& file, std::string& error)
{
    // Declared at function scope so that it lasts until the write has returned.
    FileLock lock;
    if (!lock.take(path + ".lock", settingslockwaitms, error))
        return false;
    const std::string text = formatsettings(file);
    return writefileatomic(path, std::vector<unsigned char>(text.begin(), text.end()), error);
}

} // namespace platform
