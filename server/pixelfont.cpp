// The game's built-in font (8 x 16 pixel cells, codes 32 to 127) as a TrueType font for the page:
// each row's run of lit pixels a rectangle, 64 font units a pixel, so at 16 CSS pixels a letter is
// drawn exactly as the game draws it.
#include <cstdint>
#include <string>
#include <vector>

#include "server/page.h"
#include "platform/font.h"

namespace board {
namespace {

constexpr int unit = 64;                             // font units a pixel
constexpr int em = platform::fontcellh * unit;       // 1024
constexpr int baseline = 13;                         // rows above the baseline (the last, 12, sits on it)
constexpr int ascent = baseline * unit;              // 832
constexpr int descent = (platform::fontcellh - baseline) * unit;  // 192
constexpr int advance = platform::fontcellw * unit;  // 512
constexpr int glyphs = 1 + (platform::fontlast - platform::fontfirst + 1);  // .notdef and the codes

struct Bytes {
    std::vector<unsigned char> b;
    void u8(unsigned v) { b.push_back(std::uint8_t(v)); }
    void u16(unsigned v)
    {
        u8(v >> 8);
        u8(v);
    }
    void i16(int v) { u16(unsigned(std::uint16_t(std::int16_t(v)))); }
    void u32(std::uint32_t v)
    {
        u16(v >> 16);
        u16(v & 0xffff);
    }
    void tag(const char* t)
    {
        for (int i = 0; i < 4; ++i)
            u8(std::uint8_t(t[i]));
    }
    void pad()
    {
        while (b.size() % 4)
            u8(0);
    }
    void put32(std::size_t at, std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
    }
};

std::uint32_t checksum(const std::vector<unsigned char>& t)
{
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < t.size(); i += 4) {
        std::uint32_t w = 0;
        for (std::size_t j = 0; j < 4; ++j)
            w = (w << 8) | (i + j < t.size() ? t[i + j] : 0);
        sum += w;
    }
    return sum;
}

struct Rect {
    int x0, y0, x1, y1;
};

// The rectangles of a code's glyph, in font units.
std::vector<Rect> rects(int code)
{
    std::vector<Rect> out;
    const std::uint8_t* rows = platform::fontglyph(code);
    for (int r = 0; r < platform::fontcellh; ++r)
        for (int x = 0; x < platform::fontcellw;) {
            if (!(rows[r] & (0x80 >> x))) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < platform::fontcellw && (rows[r] & (0x80 >> x)))
                ++x;
            out.push_back({from * unit, (baseline - 1 - r) * unit, x * unit, (baseline - r) * unit});
        }
    return out;
}

} // namespace

std::vector<unsigned char> pixelfont()
{
    // glyf and loca: glyph 0 (.notdef) empty, then one a code.
    Bytes glyf, loca, hmtx;
    int maxpoints = 0, maxcontours = 0;
    int xmin = advance, ymin = ascent, xmax = 0, ymax = -descent;
    for (int g = 0; g < glyphs; ++g) {
        loca.u32(std::uint32_t(glyf.b.size()));
        const std::vector<Rect> rs = g == 0 ? std::vector<Rect>{} : rects(platform::fontfirst + g - 1);
        int gx0 = 0;
        if (!rs.empty()) {
            int x0 = advance, y0 = ascent, x1 = 0, y1 = -descent;
            for (const Rect& r : rs) {
                x0 = std::min(x0, r.x0);
                y0 = std::min(y0, r.y0);
                x1 = std::max(x1, r.x1);
                y1 = std::max(y1, r.y1);
            }
            gx0 = x0;
            xmin = std::min(xmin, x0);
            ymin = std::min(ymin, y0);
            xmax = std::max(xmax, x1);
            ymax = std::max(ymax, y1);
            glyf.i16(int(rs.size()));
            glyf.i16(x0);
            glyf.i16(y0);
            glyf.i16(x1);
            glyf.i16(y1);
            for (std::size_t i = 0; i < rs.size(); ++i)
                glyf.u16(unsigned(i * 4 + 3));
            glyf.u16(0);  // no instructions
            for (std::size_t i = 0; i < rs.size() * 4; ++i)
                glyf.u8(1);  // on the curve; coordinates as 16-bit steps
            // Each rectangle clockwise: up the left side, across the top, down the right side.
            int px = 0, py = 0;
            std::vector<int> xs, ys;
            for (const Rect& r : rs) {
                const int cx[4] = {r.x0, r.x0, r.x1, r.x1}, cy[4] = {r.y0, r.y1, r.y1, r.y0};
                for (int k = 0; k < 4; ++k) {
                    xs.push_back(cx[k] - px);
                    ys.push_back(cy[k] - py);
                    px = cx[k];
                    py = cy[k];
                }
            }
            for (int v : xs)
                glyf.i16(v);
            for (int v : ys)
                glyf.i16(v);
            glyf.pad();
            maxpoints = std::max(maxpoints, int(rs.size() * 4));
            maxcontours = std::max(maxcontours, int(rs.size()));
        }
        hmtx.u16(advance);
        hmtx.i16(gx0);
    }
    loca.u32(std::uint32_t(glyf.b.size()));

    Bytes head;
    head.u32(0x00010000);
    head.u32(0x00010000);
    head.u32(0);  // checkSumAdjustment, set below
    head.u32(0x5F0F3CF5);
    head.u16(0x000B);  // baseline at 0, left side bearing at 0, integer scaling
    head.u16(em);
    head.u32(0);
    head.u32(0);  // created
    head.u32(0);
    head.u32(0);  // modified
    head.i16(xmin);
    head.i16(ymin);
    head.i16(xmax);
    head.i16(ymax);
    head.u16(0);   // macStyle
    head.u16(8);   // lowestRecPPEM
    head.i16(2);   // fontDirectionHint
    head.i16(1);   // long offsets in loca
    head.i16(0);

    Bytes hhea;
    hhea.u32(0x00010000);
    hhea.i16(ascent);
    hhea.i16(-descent);
    hhea.i16(0);
    hhea.u16(advance);
    hhea.i16(0);                // minLeftSideBearing
    hhea.i16(advance - xmax);   // minRightSideBearing
    hhea.i16(xmax);             // xMaxExtent
    hhea.i16(1);
    hhea.i16(0);
    hhea.i16(0);
    for (int i = 0; i < 4; ++i)
        hhea.i16(0);
    hhea.i16(0);
    hhea.u16(glyphs);

    Bytes maxp;
    maxp.u32(0x00010000);
    maxp.u16(glyphs);
    maxp.u16(unsigned(maxpoints));
    maxp.u16(unsigned(maxcontours));
    maxp.u16(0);
    maxp.u16(0);
    maxp.u16(2);  // maxZones
    for (int i = 0; i < 8; ++i)
        maxp.u16(0);

    Bytes os2;
    os2.u16(4);
    os2.i16(advance);
    os2.u16(400);
    os2.u16(5);
    os2.u16(0);  // installable
    for (int v : {em / 2, em / 2, 0, 128, em / 2, em / 2, 0, 448, unit, 5 * unit})
        os2.i16(v);
    os2.i16(0);
    for (int v : {2, 11, 6, 9, 0, 0, 0, 0, 0, 0})  // panose: text, monospaced
        os2.u8(unsigned(v));
    os2.u32(1);  // Basic Latin
    os2.u32(0);
    os2.u32(0);
    os2.u32(0);
    os2.tag("MTF ");
    os2.u16(0x40);  // regular
    os2.u16(platform::fontfirst);
    os2.u16(platform::fontlast);
    os2.i16(ascent);
    os2.i16(-descent);
    os2.i16(0);
    os2.u16(ascent);
    os2.u16(descent);
    os2.u32(1);  // Latin 1
    os2.u32(0);
    os2.i16(7 * unit);   // x height
    os2.i16(10 * unit);  // capital height
    os2.u16(0);
    os2.u16(32);
    os2.u16(1);

    Bytes cmap;  // Windows, Unicode BMP, format 4: one run of codes and the closing one
    cmap.u16(0);
    cmap.u16(1);
    cmap.u16(3);
    cmap.u16(1);
    cmap.u32(12);
    cmap.u16(4);
    cmap.u16(32);
    cmap.u16(0);
    cmap.u16(4);  // two segments
    cmap.u16(4);
    cmap.u16(1);
    cmap.u16(0);
    cmap.u16(platform::fontlast);
    cmap.u16(0xFFFF);
    cmap.u16(0);
    cmap.u16(platform::fontfirst);
    cmap.u16(0xFFFF);
    cmap.i16(1 - platform::fontfirst);
    cmap.u16(1);
    cmap.u16(0);
    cmap.u16(0);

    Bytes name;
    const std::pair<int, std::string> names[] = {
        {1, "Mind the Fuse Pixel"}, {2, "Regular"}, {3, "MindTheFusePixel-1.0"},
        {4, "Mind the Fuse Pixel"}, {5, "Version 1.0"}, {6, "MindTheFusePixel"},
    };
    const unsigned count = sizeof names / sizeof names[0];
    name.u16(0);
    name.u16(count);
    name.u16(6 + 12 * count);
    Bytes strings;
    for (const auto& [id, text] : names) {
        name.u16(3);
        name.u16(1);
        name.u16(0x409);
        name.u16(unsigned(id));
        name.u16(unsigned(text.size() * 2));
        name.u16(unsigned(strings.b.size()));
        for (char c : text)
            strings.u16(unsigned(static_cast<unsigned char>(c)));
    }
    name.b.insert(name.b.end(), strings.b.begin(), strings.b.end());

    Bytes post;
    post.u32(0x00030000);
    post.u32(0);
    post.i16(-2 * unit);
    post.i16(unit);
    post.u32(1);  // fixed pitch
    for (int i = 0; i < 4; ++i)
        post.u32(0);

    // The tables in the order of their tags.
    const std::pair<const char*, std::vector<unsigned char>*> tables[] = {
        {"OS/2", &os2.b}, {"cmap", &cmap.b}, {"glyf", &glyf.b}, {"head", &head.b}, {"hhea", &hhea.b},
        {"hmtx", &hmtx.b}, {"loca", &loca.b}, {"maxp", &maxp.b}, {"name", &name.b}, {"post", &post.b},
    };
    const unsigned n = sizeof tables / sizeof tables[0];
    Bytes font;
    font.u32(0x00010000);
    font.u16(n);
    font.u16(128);  // 8 tables' worth of the binary search
    font.u16(3);
    font.u16(n * 16 - 128);
    std::size_t offset = 12 + 16 * n, headat = 0;
    for (const auto& [tag, t] : tables) {
        font.tag(tag);
        font.u32(checksum(*t));
        font.u32(std::uint32_t(offset));
        font.u32(std::uint32_t(t->size()));
        if (std::string(tag) == "head")
            headat = offset;
        offset += (t->size() + 3) / 4 * 4;
    }
    for (const auto& [tag, t] : tables) {
        font.b.insert(font.b.end(), t->begin(), t->end());
        font.pad();
    }
    font.put32(headat + 8, 0xB1B0AFBAu - checksum(font.b));
    return font.b;
}

} // namespace board
