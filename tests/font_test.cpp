#include "platform/font.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

using platform::fontcellh;
using platform::fontfirst;
using platform::fontglyph;
using platform::fontlast;

std::vector<std::uint8_t> rowsof(int c)
{
    const std::uint8_t* g = fontglyph(c);
    return {g, g + fontcellh};
}

// First and last rows holding a lit pixel, or -1 for a blank glyph.
int toprow(int c)
{
    const auto rows = rowsof(c);
    for (int y = 0; y < fontcellh; ++y)
        if (rows[y] != 0)
            return y;
    return -1;
}

int bottomrow(int c)
{
    const auto rows = rowsof(c);
    for (int y = fontcellh - 1; y >= 0; --y)
        if (rows[y] != 0)
            return y;
    return -1;
}

std::string shown(int c)
{
    std::string s = "'";
    s += char(c);
    s += "' (";
    s += std::to_string(c);
    s += ')';
    return s;
}

TEST(Font, SpaceIsBlankAndEveryPrintableCharacterHasInk)
{
    EXPECT_EQ(toprow(' '), -1);
    for (int c = 33; c <= 126; ++c)
        EXPECT_NE(toprow(c), -1) << shown(c);
    EXPECT_NE(toprow(fontlast), -1);
}

TEST(Font, NoTwoCharactersLookTheSame)
{
    std::set<std::string> seen;  // each glyph's rows as bytes
    for (int c = 33; c <= fontlast; ++c) {
        const std::vector<std::uint8_t> rows = rowsof(c);
        EXPECT_TRUE(seen.emplace(rows.begin(), rows.end()).second) << shown(c) << " repeats an earlier glyph";
    }
}

TEST(Font, NeighbouringCharactersAndLinesNeverTouch)
{
    // The right-hand column stays clear so text reads as separate letters, and
    // the top two rows stay clear so lines drawn 18 pixels apart keep a gap.
    for (int c = fontfirst; c <= fontlast; ++c) {
        const auto rows = rowsof(c);
        for (int y = 0; y < fontcellh; ++y)
            EXPECT_EQ(rows[y] & 0x01, 0) << shown(c) << " row " << y;
        EXPECT_EQ(rows[0] | rows[1], 0) << shown(c);
    }
}

TEST(Font, UnderscoreLiesInTheBottomRowsOnly)
{
    // It doubles as the name-entry cursor, drawn just under the letters.
    const auto rows = rowsof('_');
    for (int y = 0; y < 14; ++y)
        EXPECT_EQ(rows[y], 0) << "row " << y;
    EXPECT_NE(rows[14] | rows[15], 0);
}

TEST(Font, LettersAndDigitsShareOneBaseline)
{
    struct Band {
        std::string chars;
        int top, bottom;
    };
    const Band bands[] = {
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 3, 12},
        {"bdfhikl", 3, 12},
        {"acemnorsuvwxz", 6, 12},
        {"gpqy", 6, 15},
        {"j", 3, 15},
        {"t", 4, 12},
    };
    for (const Band& band : bands)
        for (char c : band.chars) {
            EXPECT_EQ(toprow(c), band.top) << shown(c);
            EXPECT_EQ(bottomrow(c), band.bottom) << shown(c);
        }
}

TEST(Font, CodesOutsideTheFontShowAsQuestionMark)
{
    for (int c : {0, 31, 128, 255, -1})
        EXPECT_EQ(rowsof(c), rowsof('?')) << c;
}

} // namespace
