#pragma once
// Recorded games for tests: genuine ones played through the real loop, and files with an input of
// the test's own making (the checker's worst cases, the board's floods).
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/headless.h"
#include "platform/inputlog.h"
#include "recordings/recordings.h"
#include "shell/shell.h"

namespace gamemakers {

struct Stop {};

// One genuine game of at least `frames` play frames, and its recording at the game over: played
// through the real loop on the headless platform by a player who never loses until then (the
// pointer on the bomb, the diamond rounding the field's middle away from it); then the pointer
// leaves and the fuse runs out. Another seed, another start.
inline Recording playgame(long frames, std::uint32_t seed = 12345)
{
    using namespace platform;
    HeadlessBackend hb(seed);
    hb.recording = false;
    hb.presentlimit = 0;
    Platform pf(hb);
    Game g(pf);
    long play = 0;
    char last = 'T';
    Recording made;
    int turn = 1;
    g.onpresent = [&](const Game& gg, const Presented& p) {
        if (p.screen == 'P')
            ++play;
        if (p.screen != 'P' && last == 'P') {
            made = gg.recording;
            throw Stop{};
        }
        last = p.screen;
    };
    hb.onpresent = [&] {
        FrameInput in;
        if (last != 'P') {  // the title screen: a click
            in.mx = 320;
            in.my = 240;
            in.clicks = 1;
            hb.feed(in);
            return;
        }
        const double bx = g.bombx, by = g.bomby, px = g.playerx, py = g.playery;
        // On the bomb until the game has lasted long enough; then far from it, and the fuse runs out.
        in.mx = play < frames ? int(bx) : 620;
        in.my = play < frames ? int(by) : 20;
        // The diamond: a little ahead on a circle about the middle, the way away from the bomb.
        const double a = std::atan2(py - 240, px - 320), ab = std::atan2(by - 240, bx - 320);
        const double apart = std::remainder(a - ab, 2 * M_PI);
        if (std::fabs(apart) > 0.3)
            turn = apart > 0 ? 1 : -1;
        const double tx = 320 + 165 * std::cos(a + turn * 0.12), ty = 240 + 165 * std::sin(a + turn * 0.12);
        double best = 1e18;
        int bi = 0, bj = 0;
        for (int i = -1; i <= 1; ++i)
            for (int j = -1; j <= 1; ++j) {
                const double d = std::hypot(px + i * 1.89 - tx, py + j * 1.89 - ty);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        if (bi != 0)
            in.keys.insert(bi < 0 ? KEY_A : KEY_D);
        if (bj != 0)
            in.keys.insert(bj < 0 ? KEY_W : KEY_S);
        hb.feed(in);
    };
    try {
        rungame(g);
    } catch (const Stop&) {
    }
    return made;
}

inline void le32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
}

// A recording's file with its input replaced by raw (count events), compressed at level.
inline std::vector<unsigned char> withinput(Recording r, const std::vector<unsigned char>& raw, std::uint32_t count, int level)
{
    r.input.events.clear();
    r.packedinput.clear();
    std::vector<unsigned char> file = encoderecording(r);
    // The header ends with count, size, packed size and its checksum; the empty input follows,
    // packed as the game packs it.
    unsigned char none[64];
    uLongf packed = sizeof none;
    compress2(none, &packed, none, 0, Z_BEST_COMPRESSION);
    const std::size_t header = file.size() - packed;
    file.resize(header);
    uLongf size = compressBound(uLong(raw.size()));
    std::vector<unsigned char> z(size);
    compress2(z.data(), &size, raw.data(), uLong(raw.size()), level);
    z.resize(size);
    le32(file, header - 16, count);
    le32(file, header - 12, std::uint32_t(raw.size()));
    le32(file, header - 8, std::uint32_t(z.size()));
    le32(file, header - 4, std::uint32_t(crc32(0L, file.data(), uInt(header - 4))));
    file.insert(file.end(), z.begin(), z.end());
    return file;
}

// 64 MiB of one-byte events packed into about 64 KB, the file that costs the checker the most per
// byte: the focus lost in the first frame, then, in the pause that follows and that no click ends,
// focus changes, as many as a query may take in at each of its queries. It claims two frames.
inline std::vector<unsigned char> eventflood(Recording claim)
{
    claim.frames = 2;
    std::vector<unsigned char> changes(recordingmaxinput);
    changes[0] = 5 | 1 << 3;  // the focus lost, at query 1
    changes[1] = 0;           // the next frame
    for (std::size_t i = 2; i < changes.size(); ++i)
        changes[i] = (i - 2) % platform::maxqueryevents == 0 ? 6 | 1 << 3 : 6;  // the focus gained, at the next query or this one
    return withinput(claim, changes, std::uint32_t(changes.size() - 1), 9);
}

} // namespace gamemakers
