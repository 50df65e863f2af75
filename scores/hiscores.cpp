#include <cstdint>

#include "platform/files.h"
#include "platform/text.h"
#include "scores/scores.h"

namespace {
constexpr int filesize = 1 + Game::hicount * 7;

// A file the game cannot read or write is told to the player once, not at every game end.
void warnonce(Game& g, const std::string& message)
{
    if (!g.hiwarned)
        g.pf.warn(message);
    g.hiwarned = true;
}

void setdefaults(Game& g)
{
    for (int i = 0; i < Game::hicount; ++i) {
        g.hiscores[i] = (Game::hicount - i - 1) * 500 + 1000;
        g.hinames[i] = "---";
    }
}

// Writes the table; on failure the old file stays as it was and the game goes on.
void writetable(Game& g)
{
    if (g.hifilestate == Game::HiFile::LeftAlone)
        return;
    std::string error;
    if (!platform::writefileatomic(g.hifile, encodescores(g), error)) {
        g.hifilestate = Game::HiFile::Behind;
        warnonce(g, "cannot save the high scores to " + g.hifile + ": " + error +
                        " (the table is kept until the game ends)");
        return;
    }
    g.hifilestate = Game::HiFile::InStep;
}
} // namespace

std::vector<unsigned char> encodescores(const Game& g)
{
    std::vector<unsigned char> out;
    out.reserve(filesize);
    out.push_back(std::uint8_t(Game::hicount));
    for (int i = 0; i < Game::hicount; ++i) {
        const std::uint32_t v = std::uint32_t(g.hiscores[i]);
        for (int b = 0; b < 4; ++b)
            out.push_back(std::uint8_t(v >> (8 * b)));
        const std::string& name = g.hinames[i];
        for (int c = 0; c < 3; ++c)
            out.push_back(c < int(name.size()) ? std::uint8_t(name[c]) : std::uint8_t(' '));
    }
    return out;
}

void resetscores(Game& g)
{
    setdefaults(g);
    writetable(g);
}

void savescores(Game& g) { writetable(g); }

void loadscores(Game& g)
{
    using platform::FileType;
    // A table the file could not take, or a file that could not be used, stays as it is in memory.
    if (g.hifilestate != Game::HiFile::InStep)
        return;
    if (platform::filetype(g.hifile) != FileType::File) {
        resetscores(g);
        return;
    }
    std::vector<unsigned char> data;
    std::string error;
    if (!platform::readfile(g.hifile, filesize, data, error)) {
        // It is there but cannot be read: play on the defaults and leave the file alone.
        setdefaults(g);
        g.hifilestate = Game::HiFile::LeftAlone;
        warnonce(g, "cannot read the high scores from " + g.hifile + ": " + error +
                        " (playing with the default table)");
        return;
    }
    if (data.size() < std::size_t(filesize) || data[0] != Game::hicount) {
        // Damaged: keep the old bytes aside before a new default table takes the name.
        const std::string backup = g.hifile + ".bak";
        if (!platform::renamefile(g.hifile, backup, error)) {
            setdefaults(g);
            g.hifilestate = Game::HiFile::LeftAlone;
            warnonce(g, g.hifile + " is damaged and cannot be set aside as " + backup + ": " + error +
                            " (playing with the default table)");
            return;
        }
        g.pf.warn(g.hifile + " is damaged; kept it as " + backup + " and started a new table");
        resetscores(g);
        return;
    }
    for (int i = 0; i < Game::hicount; ++i) {
        const unsigned char* p = &data[std::size_t(1 + 7 * i)];
        g.hiscores[i] = std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
        g.hinames[i] = platform::uppercase(std::string(reinterpret_cast<const char*>(p + 4), 3));
    }
}

void drawscores(Game& g, int x, int y, int step, int pad)
{
    const std::string sep(std::size_t(pad > 0 ? pad : 0), ' ');
    for (int i = 0; i < Game::hicount; ++i) {
        std::string p = std::to_string(i + 1);
        if (p.size() < 2)
            p = "0" + p;
        const std::string line = p + ":" + sep + g.hinames[i] + sep + std::to_string(g.hiscores[i]);
        g.pf.drawtext(line, float(x), float(y + step * i));
    }
}
