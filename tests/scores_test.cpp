// The high-score table and its file, the name entry, the title screen and the game reset.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixture.h"
#include "platform/random.h"
#include "scores/scores.h"

using namespace platform;
using Bytes = std::vector<unsigned char>;

namespace {
// A file's bytes for a table: count, then score (little-endian) and three name bytes per place.
Bytes tablebytes(const std::vector<std::pair<int, std::string>>& places, int count = 15)
{
    Bytes b{static_cast<unsigned char>(count)};
    for (const auto& [score, name] : places) {
        for (int i = 0; i < 4; ++i)
            b.push_back(static_cast<unsigned char>(std::uint32_t(score) >> (8 * i)));
        for (char c : name)
            b.push_back(static_cast<unsigned char>(c));
    }
    return b;
}

std::vector<std::pair<int, std::string>> defaults()
{
    std::vector<std::pair<int, std::string>> t;
    for (int i = 0; i < 15; ++i)
        t.emplace_back(8000 - 500 * i, "---");
    return t;
}

// A fresh game whose table file is prepared before start-up loads it.
struct Table : ::testing::Test {
    TempDir dir;
    HeadlessBackend hb{1000};
    Platform pf{hb};
    Game g{pf};
    std::string file = dir.file("highscores.dat");
    void SetUp() override { g.hifile = file; }
    void start()
    {
        startup(g);
        hb.drawn.clear();
    }
};
} // namespace

TEST_F(Table, MissingFileIsCreatedWithTheDefaults)
{
    start();
    const Bytes b = readbytes(file);
    ASSERT_EQ(b.size(), 106u);
    EXPECT_EQ(b, tablebytes(defaults()));
    EXPECT_EQ((Bytes{b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]}), (Bytes{15, 64, 31, 0, 0, '-', '-', '-'}));
    EXPECT_EQ(g.hiscores[14], 1000);
    EXPECT_TRUE(hb.warnings.empty());
}

TEST_F(Table, RoundTripKeepsScoresNamesAndNegativeNumbers)
{
    auto places = defaults();
    places[0] = {2147483647, "ZED"};
    places[3] = {-42, "xyz"};          // lower case loads upper
    places[5] = {7, "\xb5\xff\xe9"};   // µ and ÿ stay, é becomes É
    places[14] = {-2147483647 - 1, "A\r\n"};
    std::swap(places[1], places[2]);   // out of order: loaded as it stands
    writebytes(file, tablebytes(places));
    start();
    EXPECT_EQ(g.hiscores[0], 2147483647);
    EXPECT_EQ(g.hinames[3], "XYZ");
    EXPECT_EQ(g.hiscores[3], -42);
    EXPECT_EQ(g.hinames[5], "\xb5\xff\xc9");
    EXPECT_EQ(g.hiscores[1], 7000);
    EXPECT_EQ(g.hinames[14], "A\r\n");
    savescores(g);
    places[3].second = "XYZ";
    places[5].second = "\xb5\xff\xc9";
    EXPECT_EQ(readbytes(file), tablebytes(places));
}

TEST_F(Table, DamagedFilesAreKeptAsideAndReplacedByTheDefaults)
{
    auto full = tablebytes(defaults());
    full[1] = 1;  // a custom first score, to tell the tables apart
    Bytes shortfile(full.begin(), full.begin() + 50);
    Bytes count14 = full, count16 = full;
    count14[0] = 14;
    count16[0] = 16;
    for (const Bytes& damaged : {Bytes{}, shortfile, count14, count16, Bytes(full.begin(), full.end() - 1)}) {
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        std::filesystem::remove(dir.file("highscores.dat.bak"));
        writebytes(file, damaged);
        g2.hifile = file;
        startup(g2);
        EXPECT_EQ(readbytes(file), tablebytes(defaults())) << damaged.size();
        EXPECT_EQ(readbytes(dir.file("highscores.dat.bak")), damaged) << damaged.size();
        EXPECT_EQ(g2.hiscores[0], 8000);
        ASSERT_EQ(b2.warnings.size(), 1u);
        EXPECT_NE(b2.warnings[0].find("highscores.dat.bak"), std::string::npos);
    }
}

TEST_F(Table, LongerFileIsReadAndTheNextSaveWrites106Bytes)
{
    auto places = defaults();
    places[0].first = 9999;
    Bytes b = tablebytes(places);
    b.resize(300, 0xAA);
    writebytes(file, b);
    start();
    EXPECT_EQ(g.hiscores[0], 9999);
    savescores(g);
    EXPECT_EQ(readbytes(file), tablebytes(places));
}

TEST_F(Table, DirectoryInThePlaceOfTheFileLeavesTheGameOnTheDefaults)
{
    std::filesystem::create_directory(file);
    start();
    EXPECT_EQ(g.hiscores[14], 1000);
    EXPECT_TRUE(std::filesystem::is_directory(file));
    ASSERT_EQ(hb.warnings.size(), 1u);
    savescores(g);  // told once only
    EXPECT_EQ(hb.warnings.size(), 1u);
}

TEST_F(Table, SaveIntoAnUnwritablePlaceLeavesTheOldFileIntact)
{
    auto places = defaults();
    places[7] = {4321, "OLD"};
    const Bytes old = tablebytes(places);
    writebytes(file, old);
    // Root ignores permission bits, so the save runs in a child that has given up root. The
    // place is made unwritable before the child starts, so the child cannot save first.
    chmod(dir.path.c_str(), 0555);
    chmod(file.c_str(), 0444);
    const pid_t child = fork();
    if (child < 0)
        chmod(dir.path.c_str(), 0755);
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        g2.hifile = file;
        loadscores(g2);
        g2.hiscores[0] = 99999;
        savescores(g2);
        _exit(g2.hiscores[7] == 4321 && b2.warnings.size() == 1 ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    chmod(dir.path.c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readbytes(file), old);
    for (const auto& e : std::filesystem::directory_iterator(dir.path))
        EXPECT_EQ(e.path().filename(), "highscores.dat");  // no temporary file left behind
}

TEST(Insertion, EqualScoresGoBelowAndTheLastPlaceDropsOut)
{
    struct Case {
        int score, place;
    } cases[] = {{7750, 1}, {8000, 1}, {8001, 0}, {1000, 14}, {1001, 14}, {2000, 13}};
    for (const Case& c : cases) {
        HeadlessBackend hb;
        Platform pf(hb);
        Game g(pf);
        for (int i = 0; i < 15; ++i) {
            g.hiscores[i] = 8000 - 500 * i;
            g.hinames[i] = std::string(3, char('A' + i));
        }
        insertscore(g, c.score, "NEW");
        EXPECT_EQ(g.hiscores[c.place], c.score) << c.score;
        EXPECT_EQ(g.hinames[c.place], "NEW") << c.score;
        for (int i = 0; i < c.place; ++i)
            EXPECT_EQ(g.hinames[i], std::string(3, char('A' + i)));
        for (int i = c.place + 1; i < 15; ++i)  // everything below moved down one place
            EXPECT_EQ(g.hinames[i], std::string(3, char('A' + i - 1))) << c.score << " " << i;
    }
}

// ---------------------------------------------------------------- name entry

struct NameEntry : Table {
    // Start-up with a table whose last place is 0, and the frames of input the entry will see.
    void run(const std::vector<FrameInput>& frames, int score = 500)
    {
        auto places = defaults();
        places[14].first = 0;
        writebytes(file, tablebytes(places));
        start();
        hb.setscript(frames);
        enterscore(g, score);
    }
    static FrameInput typed(std::vector<int> codes, std::set<int> keys = {})
    {
        FrameInput in;
        in.typed = std::move(codes);
        in.keys = std::move(keys);
        return in;
    }
};

TEST_F(NameEntry, TypedCharactersMakeTheNameOnePerFrame)
{
    struct Case {
        std::vector<int> codes;
        std::string name;
    } cases[] = {
        {{'a', 'b', 'c', 13}, "ABC"},
        {{'1', '2', '3', '4', '5', 13}, "453"},           // the cursor wraps after the third
        {{' ', 233, 0x20AC, 'q', 13}, "QAA"},              // space, é and € are not allowed
        {{13}, "AAA"},
        {{'~', '"', '\\', '`', 13}, "`\"\\"},
        {{'x', 13, 'y'}, "XAA"},                           // typed after Enter: discarded
        // a é µ ÿ ı ſ space €: é, µ and ÿ raise to no allowed capital, ı and ſ to I and S
        {{'a', 0xE9, 0xB5, 0xFF, 0x131, 0x17F, ' ', 0x20AC, 13}, "AIS"},
    };
    for (const Case& c : cases) {
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        TempDir d2;
        auto places = defaults();
        places[14].first = 0;
        writebytes(d2.file("highscores.dat"), tablebytes(places));
        g2.hifile = d2.file("highscores.dat");
        startup(g2);
        std::vector<FrameInput> script(c.codes.size() + 3);  // typing starts once the screen shows
        script[1] = typed(c.codes);
        b2.setscript(script);
        enterscore(g2, 700);
        EXPECT_EQ(g2.hinames[14], c.name);
        EXPECT_EQ(g2.hiscores[14], 700);
        EXPECT_EQ(p2.getchar(), 0);  // the flush after the insertion emptied the queue
        places[14] = {700, c.name};
        EXPECT_EQ(readbytes(g2.hifile), tablebytes(places));
        EXPECT_LE(b2.presentations, int(c.codes.size()));  // one character per frame
    }
}

TEST_F(NameEntry, ScreenShowsScoreNameAndCursorCentred)
{
    std::vector<HeadlessBackend::Draw> shown;
    hb.onpresent = [&] {
        if (hb.presentations == 3)  // a frame draws the name before taking its character
            shown = hb.presented;
    };
    run({FrameInput{}, typed({'q'}), FrameInput{}, typed({13})}, 1234);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].kind, HeadlessBackend::Draw::Clear);
    struct Want {
        std::string text;
        float x, y;
    } want[] = {{"High score!", 276, 220}, {"1234", 304, 240}, {"Please enter your name.", 228, 280},
                {"QAA", 308, 310}, {" _ ", 308, 312}};
    ASSERT_EQ(shown.size(), 6u);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(shown[i + 1].what, want[i].text);
        EXPECT_EQ(shown[i + 1].x, want[i].x) << want[i].text;
        EXPECT_EQ(shown[i + 1].y, want[i].y);
    }
    EXPECT_EQ(g.hinames[14], "QAA");
}

TEST_F(NameEntry, ScoreBelowTheLastPlaceReturnsAtOnceAfterReloading)
{
    start();
    writebytes(file, tablebytes(defaults()));
    g.hiscores.fill(0);
    enterscore(g, 999);
    EXPECT_EQ(hb.presentations, 0);
    EXPECT_EQ(g.hiscores[0], 8000);  // reloaded
}

TEST_F(NameEntry, EscapeEndsTheProgramWithoutSaving)
{
    const auto before = [&] {
        auto places = defaults();
        places[14].first = 0;
        return tablebytes(places);
    }();
    EXPECT_THROW(run({FrameInput{}, typed({'z', 'z'}), typed({}, {KEY_ESCAPE})}), ProgramEnded);
    EXPECT_EQ(readbytes(file), before);
}

// Enter and Escape in the same frame (a player confirming and leaving at once): the name is
// stored before the program ends, whether the frame's Enter was read before the Escape or not.
TEST_F(NameEntry, EnterTypedWithEscapeIsStoredBeforeTheProgramEnds)
{
    struct Case {
        std::vector<FrameInput> frames;
        std::string name;
    } cases[] = {
        {{FrameInput{}, typed({13}, {KEY_ESCAPE})}, "AAA"},
        {{FrameInput{}, typed({'q', 13}, {KEY_ESCAPE})}, "QAA"},         // a letter before Enter counts
        {{FrameInput{}, typed({'q'}), typed({'w', 13, 'e'}, {KEY_ESCAPE})}, "QWA"},  // not one after it
    };
    for (const Case& c : cases) {
        TempDir d;
        HeadlessBackend b{1000};
        Platform p{b};
        Game g2{p};
        auto places = defaults();
        places[14].first = 0;
        writebytes(d.file("highscores.dat"), tablebytes(places));
        g2.hifile = d.file("highscores.dat");
        startup(g2);
        b.setscript(c.frames);
        EXPECT_THROW(enterscore(g2, 700), ProgramEnded) << c.name;
        places[14] = {700, c.name};
        EXPECT_EQ(readbytes(g2.hifile), tablebytes(places)) << c.name;
    }
}

// A pad alone: Up and Down choose the character at the cursor among the name's characters (held,
// they go on after a moment), Left and Right move the cursor, B rubs out the one before it, A
// stores the name. The keyboard's arrows do nothing here (typing is as it always was).
TEST_F(NameEntry, APadAloneChoosesMovesRubsOutAndStores)
{
    const auto keys = [](std::set<int> k) { return typed({}, std::move(k)); };
    const FrameInput none;
    std::vector<FrameInput> held(1);  // the screen first
    held.insert(held.end(), 40, keys({KEY_PAD_UP}));
    held.push_back(keys({KEY_PAD_A}));
    struct Case {
        std::vector<FrameInput> frames;
        std::string name;
    } cases[] = {
        {{none, keys({KEY_PAD_UP}), none, keys({KEY_PAD_UP}), none, keys({KEY_PAD_RIGHT}), keys({KEY_PAD_DOWN}), none,
          keys({KEY_PAD_A})},
         "C`A"},                                  // Down from A goes round to the last character
        {held, "FAA"},                            // held 40 frames: at once, then at 28, 32, 36 and 40
        {{none, typed({'x', 'y', 'z'}), none, none, none, keys({KEY_PAD_B}), none, keys({KEY_PAD_A})}, "XYA"},
        {{none, keys({KEY_PAD_LEFT}), keys({KEY_PAD_UP}), keys({KEY_PAD_A})}, "AAB"},  // Left from the first: the last
        {{none, keys({KEY_UP}), none, keys({KEY_DOWN, KEY_LEFT}), typed({13})}, "AAA"},  // the keyboard's arrows
    };
    for (const Case& c : cases) {
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        TempDir d2;
        auto places = defaults();
        places[14].first = 0;
        writebytes(d2.file("highscores.dat"), tablebytes(places));
        g2.hifile = d2.file("highscores.dat");
        startup(g2);
        std::vector<FrameInput> script = c.frames;
        script.resize(script.size() + 2);
        b2.setscript(script);
        enterscore(g2, 700);
        EXPECT_EQ(g2.hinames[14], c.name);
        EXPECT_EQ(g2.hiscores[14], 700);
    }
}

TEST_F(NameEntry, WithAPadTheScreenShowsWhatUpAndDownLeadToAndTheControlsAndTypingIsAskedFor)
{
    std::vector<HeadlessBackend::Draw> shown;
    std::string legend;
    bool typing = false;
    hb.onpresent = [&] {
        if (hb.presentations == 3) {
            shown = hb.presented;
            legend = hb.legend;
            typing = hb.typingnow;
        }
    };
    hb.hands = Controls::pad;
    run({FrameInput{}, typed({}, {KEY_PAD_RIGHT}), FrameInput{}, typed({}, {KEY_PAD_A})});
    EXPECT_EQ(g.hinames[14], "AAA");
    // The name, its cursor under the second character, and above and below that character the
    // ones Up and Down lead to, dimmer.
    ASSERT_EQ(shown.size(), 8u);
    EXPECT_EQ(shown[5].what, " _ ");
    EXPECT_EQ(shown[6].what, "B");
    EXPECT_EQ(shown[7].what, "`");
    for (int i : {6, 7}) {
        EXPECT_EQ(shown[i].x, 316);
        EXPECT_EQ(shown[i].st.r, 128);
    }
    EXPECT_EQ(shown[6].y, 292);
    EXPECT_EQ(shown[7].y, 330);
    EXPECT_NE(legend.find("B: rub out"), std::string::npos) << legend;
    EXPECT_EQ(hb.legend, "");  // gone with the entry
    EXPECT_TRUE(typing);       // the name entry asked for typing (a page offers its letters) until it ended
    EXPECT_FALSE(hb.typingnow);
    EXPECT_EQ(pf.drawstate().r, 255);
}

// ---------------------------------------------------------------- title screen and reset

struct Title : Table {
    // Runs the title screen until the click of frame clickframe; keeps what each frame showed.
    std::vector<std::vector<HeadlessBackend::Draw>> frames;
    std::vector<int> colours;
    void run(int score, int clickframe)
    {
        start();
        g.score = score;
        std::vector<FrameInput> script(static_cast<std::size_t>(clickframe));
        script.back().clicks = 1;
        g.onpresent = [&](const Game&, const Presented& p) { colours.push_back(p.cyclecol); };
        hb.onpresent = [&] { frames.push_back(hb.presented); };
        hb.setscript(script);
        titlescreen(g);
    }
    static const HeadlessBackend::Draw* find(const std::vector<HeadlessBackend::Draw>& f, const std::string& what)
    {
        for (const auto& d : f)
            if (d.what == what)
                return &d;
        return nullptr;
    }
};

TEST_F(Title, LayoutByScore)
{
    struct Case {
        int score;
        float clickx, clicky, bigx;
        bool missed;  // "The table starts at 1001" under the other lines
    } cases[] = {{0, 10, 10, 0, false},
                 {5, 10, 28, 90, true},
                 {999, 10, 28, 90, true},
                 {1000, 10, 28, 34, true}};
    for (const Case& c : cases) {
        frames.clear();
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        TempDir d2;
        g2.hifile = d2.file("highscores.dat");
        auto places = defaults();
        places[14].first = 1001;  // none of these scores earns a place
        writebytes(g2.hifile, tablebytes(places));
        startup(g2);
        g2.score = c.score;
        std::vector<HeadlessBackend::Draw> shown;
        b2.onpresent = [&] { shown = b2.presented; };
        b2.setscript({FrameInput{}, FrameInput{}});
        try {
            titlescreen(g2);
        } catch (const ScriptEnded&) {
        }
        ASSERT_FALSE(shown.empty());
        const auto* click = find(shown, "Click the mouse to begin.");
        ASSERT_NE(click, nullptr);
        EXPECT_EQ(click->x, c.clickx);
        EXPECT_EQ(click->y, c.clicky);
        const auto* big = find(shown, std::to_string(c.score));
        if (c.score > 0) {
            ASSERT_NE(big, nullptr);
            EXPECT_EQ(big->x, c.bigx);
            EXPECT_EQ(big->y, 78);
            EXPECT_EQ(big->st.sx, 10);
            EXPECT_EQ(big->st.sy, 24);
            const auto* label = find(shown, "You scored: ");
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->st.sx, 4);
            ASSERT_NE(find(shown, "Score: " + std::to_string(c.score)), nullptr);
        } else {
            EXPECT_EQ(find(shown, "You scored: "), nullptr);
            EXPECT_EQ(find(shown, "Score: 0"), nullptr);
        }
        const auto* first = find(shown, "01:     ---     8000");
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->x, 440);
        EXPECT_EQ(first->y, 96);
        const auto* last = find(shown, "15:     ---     1001");
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->y, 348);
        // Under "Click the mouse to begin." (which ends at 44), above "You scored: " (from 67).
        const auto* starts = find(shown, "The table starts at 1001");
        EXPECT_EQ(starts != nullptr, c.missed) << c.score;
        if (starts) {
            EXPECT_EQ(starts->x, 10);
            EXPECT_EQ(starts->y, 46);
            EXPECT_EQ(starts->st.sx, 1);
        }
        // The key for the how-to-play page, beside "Instructions:".
        const auto* help = find(shown, "H or F1: how to play");
        ASSERT_NE(help, nullptr);
        EXPECT_EQ(help->y, 402);
        EXPECT_GE(help->x, 10 + 8 * 14);
    }
}

TEST_F(Title, AScoreThatTookTheLastPlaceHearsNothingOfWhereTheTableStarts)
{
    auto places = defaults();
    places[14].first = 1001;
    writebytes(file, tablebytes(places));
    start();
    g.score = 1001;  // equal to the last place: the name entry takes it
    std::vector<HeadlessBackend::Draw> shown;
    hb.onpresent = [&] { shown = hb.presented; };
    FrameInput enter;
    enter.typed = {13};
    hb.setscript({FrameInput{}, enter, FrameInput{}, FrameInput{}});
    try {
        titlescreen(g);
    } catch (const ScriptEnded&) {
    }
    ASSERT_NE(find(shown, "Click the mouse to begin."), nullptr);
    EXPECT_EQ(g.hiscores[14], 1001);
    EXPECT_EQ(g.hinames[14], "AAA");
    for (const auto& d : shown)
        EXPECT_EQ(d.what.find("The table starts"), std::string::npos);
}

TEST_F(Title, ImagesInOrderAndTheLegendCyclesFromGreen)
{
    run(0, 400);
    ASSERT_EQ(colours.size(), 399u);  // the click frame is never presented
    // Green for the first 59 frames, then 60 frames of each colour in turn.
    EXPECT_EQ(colours[0], 0);
    EXPECT_EQ(colours[58], 0);
    EXPECT_EQ(colours[59], 1);
    EXPECT_EQ(colours[118], 1);
    EXPECT_EQ(colours[119], 2);
    EXPECT_EQ(colours[299], 0);  // after red, green again
    const auto& f = frames[59];
    std::vector<std::string> images;
    for (const auto& d : f)
        if (d.kind == HeadlessBackend::Draw::Image)
            images.push_back(d.what);
    EXPECT_EQ(images, (std::vector<std::string>{"back1.png", "bomb.png", "smallglow.png", "equal.png", "bad.png",
                                                "equal.png", "good.png"}));
    const auto* glow = find(f, "smallglow.png");
    EXPECT_EQ(glow->st.r, 0);
    EXPECT_EQ(glow->st.b, 255);  // cyan in frame 60
    EXPECT_EQ(glow->st.sx, 1.5f);
    EXPECT_EQ(find(f, "bomb.png")->st.sx, 0.5f);
    EXPECT_EQ(find(f, "back1.png")->st.sx, 2);
}

// The how-to-play page: H or F1 on the title screen, back with any key or a click (Escape too,
// held on: it quits nothing), the title screen going on as it was.
TEST_F(Title, HowToPlayOpensWithHOrF1AndAnyKeyOrClickComesBack)
{
    struct Back {
        const char* what;
        FrameInput in;
    };
    FrameInput typed, other, escape, click;
    typed.typed = {'x'};
    other.keys = {KEY_OTHER};  // a key the game has no code for (Tab, F2)
    escape.keys = {KEY_ESCAPE};
    click.clicks = 1;
    const Back backs[] = {{"a character", typed}, {"another key", other}, {"Escape", escape}, {"a click", click}};
    start();
    for (int opener : {int(KEY_H), int(KEY_F1)})
        for (const Back& b : backs) {
            SCOPED_TRACE(std::string(b.what) + " after " + std::to_string(opener));
            std::string screens;
            g.onpresent = [&](const Game&, const Presented& p) { screens += p.screen; };
            std::vector<FrameInput> script(8);
            script[1].keys = {opener};
            script[2].keys = {opener};  // held on: it goes back with nothing
            script[4] = b.in;
            script[5].keys = b.in.keys;  // a key held on after the page: nothing on the title screen
            script[7].clicks = 1;        // the game starts
            hb.setscript(script);
            EXPECT_NO_THROW(titlescreen(g));
            EXPECT_EQ(screens, "THHHTTT");
        }
}

TEST_F(Title, HowToPlayShowsEachPickupInItsColourWithItsWorth)
{
    start();
    drawhowtoplay(g, 0);
    const auto& d = hb.drawn;
    ASSERT_NE(find(d, "How to play"), nullptr);
    EXPECT_EQ(find(d, "How to play")->st.sx, 2);
    ASSERT_NE(find(d, "A score of 1000 or more earns a place in the high-score table."), nullptr);
    std::vector<const HeadlessBackend::Draw*> glows;
    for (const auto& x : d)
        if (x.what == "smallglow.png")
            glows.push_back(&x);
    ASSERT_EQ(glows.size(), 5u);
    for (int level = 0; level < 5; ++level) {
        const auto& glow = *glows[std::size_t(level)];
        EXPECT_EQ(glow.st.r, gainkinds[level].r);
        EXPECT_EQ(glow.st.g, gainkinds[level].g);
        EXPECT_EQ(glow.st.b, gainkinds[level].b);
        const auto* worth = find(d, std::to_string(level * 5) + " points");
        ASSERT_NE(worth, nullptr) << level;
        EXPECT_EQ(worth->st.r + worth->st.g + worth->st.b, 3 * 255);
        EXPECT_GT(worth->x, glow.x);  // beside it, before the next one
        EXPECT_LT(worth->x, glow.x + 100);
        EXPECT_NEAR(worth->y + 8, glow.y, 1);
    }
    for (const auto& x : d) {
        if (x.kind == HeadlessBackend::Draw::Text) {
            EXPECT_LE(x.x + float(textwidth(x.what)) * x.st.sx, 640) << x.what;
        }
    }
    // The close button on the page ends the program.
    FrameInput close;
    close.close = true;
    hb.setscript({FrameInput{}, close});
    EXPECT_THROW(howtoplay(g), ProgramEnded);
}

TEST_F(Title, ClickBeforeTheFlushDoesNotCountAndTheResetFollows)
{
    start();
    g.score = 0;
    g.bombx = g.bomby = 3;
    g.fuse = 999;
    g.stage = 7;
    g.stagetick = 9;
    g.playerx = g.playery = 60;
    g.gaincount = 5;
    g.gainlist.add();
    g.followx = 11;
    g.orbitang = 77;
    FrameInput early;
    early.clicks = 1;
    hb.feed(early);  // a click still waiting from play
    std::vector<FrameInput> script(3);
    script[2].clicks = 1;
    hb.setscript(script);
    Random r;  // the reset's one random draw comes next in the game's sequence
    r.seed(1000);
    r.range(0, 359);
    r.range(0, 359);
    titlescreen(g);
    EXPECT_EQ(hb.presentations, 2);
    EXPECT_EQ(g.bombx, 100);
    EXPECT_EQ(g.bomby, 100);
    EXPECT_EQ(g.fuse, 0);
    EXPECT_TRUE(g.gainlist.empty());
    EXPECT_EQ(g.gaincount, 0);
    EXPECT_EQ(g.playerx, 320);
    EXPECT_EQ(g.playery, 240);
    EXPECT_EQ(g.playerang, float(r.range(0, 359)));
    EXPECT_EQ(g.stage, 0);
    EXPECT_EQ(g.stagetick, 0);
    EXPECT_EQ(g.followx, 11);  // not reset
    EXPECT_EQ(g.orbitang, 77);
    EXPECT_EQ(pf.drawstate().sx, 1);
    EXPECT_EQ(pf.drawstate().r + pf.drawstate().g + pf.drawstate().b, 765);
}

TEST_F(Title, ClickWinsOverEscapeInTheSameFrame)
{
    start();
    FrameInput both;
    both.clicks = 1;
    both.keys = {KEY_ESCAPE};
    hb.setscript({FrameInput{}, both});
    EXPECT_NO_THROW(titlescreen(g));
    EXPECT_THROW(checkquit(g), ProgramEnded);  // the play frame's own check then ends it
}

// Once a pad or a touch screen plays, the title screen says their controls in the instructions'
// place, in the window's copy only: the field is drawn as ever (a recorded game starts from it).
TEST_F(Title, APadOrATouchScreenGetsItsLegendOverTheFieldAsItIs)
{
    std::vector<std::vector<HeadlessBackend::Draw>> fields;
    std::vector<std::string> legends;
    for (Controls c : {Controls::keys, Controls::pad, Controls::touch}) {
        HeadlessBackend b2{1000};
        Platform p2{b2};
        Game g2{p2};
        TempDir d2;
        g2.hifile = d2.file("highscores.dat");
        startup(g2);
        b2.hands = c;
        std::vector<FrameInput> script(3);
        script.back().clicks = 1;
        b2.onpresent = [&] {
            if (b2.presentations == 1) {
                fields.push_back(b2.presented);
                legends.push_back(b2.legend);
            }
        };
        b2.setscript(script);
        titlescreen(g2);
        EXPECT_EQ(b2.legend, "");  // gone when the game begins
    }
    EXPECT_EQ(legends[0], "");
    EXPECT_NE(legends[1].find("Right stick"), std::string::npos) << legends[1];
    EXPECT_NE(legends[2].find("Right thumb"), std::string::npos) << legends[2];
    ASSERT_EQ(fields.size(), 3u);
    for (int i : {1, 2}) {
        ASSERT_EQ(fields[std::size_t(i)].size(), fields[0].size());
        for (std::size_t d = 0; d < fields[0].size(); ++d)
            EXPECT_EQ(fields[std::size_t(i)][d].what, fields[0][d].what);
    }
}

// Clicks made during the name entry (the one that gives the window the focus, or a player in a
// hurry) do not start the game: the title screen, with the new entry in its table, stays up until
// a click made on it.
TEST_F(Title, ClicksDuringTheNameEntryDoNotStartTheGame)
{
    auto places = defaults();
    places[14].first = 0;
    writebytes(file, tablebytes(places));
    start();
    g.score = 500;
    std::vector<FrameInput> script(12);
    script[1].clicks = 1;
    script[2].clicks = 2;
    script[3].typed = {'a', 'b', 'c', 13};  // one character a frame: Enter is taken in frame 6
    script[11].clicks = 1;
    std::string screens;
    g.onpresent = [&](const Game&, const Presented& p) { screens += p.screen; };
    hb.setscript(script);
    titlescreen(g);
    EXPECT_EQ(screens, "NNNNNNTTTTT");  // the title from frame 6 until the click of frame 11
    EXPECT_EQ(g.hinames[14], "ABC");
    EXPECT_EQ(g.hiscores[14], 500);
}
