// mindthefuse-soak: the real game loop (rungame on the headless platform) for many frames of
// seeded random input, with the state checked at every play frame and the high-score table
// checked after every game over.
//
//   mindthefuse-soak [--frames N] [--seed S] [--pair]
//
// The input follows the screen: on the title screen the pointer wanders and sooner or later
// clicks; at the name entry random characters are typed (letters of either case, digits,
// punctuation, Latin-1, control codes, codes beyond Latin-1) and then Return; in play the keys
// change now and then and the pointer wanders, keeps away from the bomb (so that it reaches the
// diamond) or sits on it (keeping the fuse lit). Some games start at a high stage and some with a
// score that earns a place, both set in the state at their first frame.
//
// Every play frame: gaincount is the number of waiting gains (gone 0) in the gain list, stage is
// in 0..120 and stagetick in 0..750, the fuse in 0..3314, no position is NaN or infinite, and the
// diamond is inside 48..592 × 48..432. After every game over: the table is complete (fifteen
// places, three-character names) and in order; after an entry the file holds exactly the table
// and the table holds the score under the name typed; a score that was refused is below the
// lowest place. Nothing is told to the player.
//
// With --pair, two soak processes (seeds S and S + 1) share one table file, which starts with a
// table of their own, the way two copies of the game started by one player would. Each then
// checks after an entry only what another copy cannot change under it: the table in memory is
// complete and in order and holds the entry unless the fresh table left it without a place, and
// the file is a whole table. When both have ended, every entry, made in a name entry by either or
// in the starting table, that ranks among the best fifteen of all of them must be in the file,
// and the file's scores are the fifteen best.
//
// Prints its figures; exits 0 when every check held, 1 at the first that did not.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless.h"
#include "shell/shell.h"
#include "tests/reliability/scorefile.h"

namespace {

struct Stop {};
struct Broken {
    std::string what;
};

class Soak {
public:
    Soak(Game& g, platform::HeadlessBackend& hb, long frames, std::uint32_t seed, bool shared)
        : g_(g), hb_(hb), limit_(frames), rng_(seed), shared_(shared)
    {
        g_.onpresent = [this](const Game&, const Presented& p) { presented(p); };
        hb_.onpresent = [this] { nextinput(); };
        hb_.recording = false;
        hb_.presentlimit = std::numeric_limits<int>::max();  // the soak ends itself
    }

    long frames = 0, playframes = 0, titleframes = 0, nameframes = 0;
    long games = 0, fuseouts = 0, contacts = 0, entries = 0, refused = 0;
    long mostgains = 0;
    int higheststage = 0;
    std::vector<std::pair<int, std::string>> made;  // every entry made at the name entry

private:
    int rnd(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    void check(bool ok, const std::string& what)
    {
        if (!ok)
            throw Broken{what};
    }

    // ------------------------------------------------------------ checks, at each presentation
    void presented(const Presented& p)
    {
        ++frames;
        if (p.screen != 'P' && last_ == 'P')
            gameover();
        if (p.screen == 'T' && last_ == 'N')
            entered();
        if (p.screen == 'T' && last_ == 'P') {
            ++refused;
            check(g_.score < g_.hiscores[Game::hicount - 1],
                  "a score of " + std::to_string(g_.score) + " that earns a place was not asked for a name");
        }
        if (p.screen == 'N')
            name_ = std::string(p.name);
        switch (p.screen) {
        case 'P':
            ++playframes;
            if (last_ != 'P')
                newgame();
            playchecks();
            break;
        case 'T':
            ++titleframes;
            break;
        case 'N':
            ++nameframes;
            break;
        default:
            check(false, std::string("unknown screen '") + p.screen + "'");
        }
        last_ = p.screen;
    }

    void playchecks()
    {
        long waiting = 0;
        bool finite = true;
        g_.gainlist.each([&](gain& G) {
            if (G.gone == 0)
                ++waiting;
            finite = finite && std::isfinite(G.x) && std::isfinite(G.y);
        });
        check(finite, "a gain's position is not finite");
        check(g_.gaincount == waiting, "gaincount " + std::to_string(g_.gaincount) + " but " +
                                           std::to_string(waiting) + " gains wait");
        check(g_.stage >= 0 && g_.stage <= 120, "stage " + std::to_string(g_.stage));
        check(g_.stagetick >= 0 && g_.stagetick <= 750, "stagetick " + std::to_string(g_.stagetick));
        check(g_.fuse >= 0 && g_.fuse < 3315, "fuse " + std::to_string(g_.fuse));
        check(std::isfinite(g_.bombx) && std::isfinite(g_.bomby), "the bomb's position is not finite");
        check(std::isfinite(g_.playerx) && std::isfinite(g_.playery) && std::isfinite(g_.playerang),
              "the diamond's position or angle is not finite");
        check(std::isfinite(g_.orbitang) && std::isfinite(g_.orbitrad), "the orbit is not finite");
        check(g_.playerx >= 48 && g_.playerx <= 592 && g_.playery >= 48 && g_.playery <= 432,
              "the diamond is outside the field at " + std::to_string(g_.playerx) + "," + std::to_string(g_.playery));
        mostgains = std::max(mostgains, waiting);
        higheststage = std::max(higheststage, g_.stage);
    }

    void gameover()
    {
        if (g_.fuse >= 3315)
            ++fuseouts;
        else
            ++contacts;
        const std::string problem = reliability::checktable(reliability::tableof(g_), true);
        check(problem.empty(), "after a game over the table is broken: " + problem);
    }

    void entered()
    {
        ++entries;
        made.emplace_back(g_.score, name_);
        using namespace reliability;
        const Table t = tableof(g_);
        const std::string problem = checktable(t, true);
        check(problem.empty(), "after an entry the table is broken: " + problem);
        bool found = false;
        for (int i = 0; i < Game::hicount; ++i)
            found = found || (t.scores[std::size_t(i)] == g_.score && t.names[std::size_t(i)] == name_);
        // Sharing the file, the entry may have lost its place to the other copy's entries.
        const bool outranked = shared_ && g_.score < t.scores[Game::hicount - 1];
        check(found || outranked, "the entry " + std::to_string(g_.score) + " " + name_ + " is not in the table");
        std::ifstream in(g_.hifile, std::ios::binary);
        const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        Table onfile;
        check(decode(bytes, onfile), "after an entry the file is not a table (" + std::to_string(bytes.size()) +
                                         " bytes)");
        check(shared_ || onfile == t, "after an entry the file differs from the table");
        check(hb_.warnings.empty(), "the player was told: " + (hb_.warnings.empty() ? "" : hb_.warnings.front()));
    }

    // A new game: how the pointer behaves, and maybe a high stage or a score that earns a place.
    void newgame()
    {
        ++games;
        const int r = rnd(0, 99);
        plan_ = r < 45 ? Away : r < 75 ? Wander : Guard;
        guardfor_ = rnd(100, 2500);
        if (chance(0.35)) {
            g_.stage = rnd(30, 120);
            g_.stagetick = rnd(0, 750);
        }
        if (chance(0.5)) {
            switch (rnd(0, 3)) {
            case 0: g_.score = rnd(0, 1200); break;
            case 1: g_.score = g_.hiscores[std::size_t(rnd(0, Game::hicount - 1))]; break;  // ties
            case 2: g_.score = rnd(1000, 20000); break;
            default: g_.score = rnd(100000, 2000000000); break;
            }
        }
        gamefr_ = 0;
    }

    // ------------------------------------------------------------ input, after each presentation
    void nextinput()
    {
        if (frames >= limit_)
            throw Stop{};
        platform::FrameInput in;
        switch (last_) {
        case 'N': nameinput(in); break;
        case 'P': playinput(in); break;
        default: titleinput(in); break;
        }
        hb_.feed(in);
    }

    void wander(platform::FrameInput& in, int lo, int hix, int hiy)
    {
        if (chance(0.02) || (std::abs(px_ - tx_) < 4 && std::abs(py_ - ty_) < 4)) {
            tx_ = rnd(lo, hix);
            ty_ = rnd(lo, hiy);
            speed_ = rnd(1, 30);
        }
        px_ += std::clamp(tx_ - px_, -speed_, speed_);
        py_ += std::clamp(ty_ - py_, -speed_, speed_);
        in.mx = px_;
        in.my = py_;
    }

    void titleinput(platform::FrameInput& in)
    {
        wander(in, 0, 639, 479);
        if (chance(0.07))
            in.clicks = rnd(1, 2);
        if (chance(0.05))
            in.typed.push_back(rnd(32, 126));  // ignored here, flushed before the next entry
        typed_ = 0;
    }

    int randomcharacter()
    {
        switch (rnd(0, 9)) {
        case 0: case 1: case 2: return rnd('a', 'z');
        case 3: case 4: return rnd('A', 'Z');
        case 5: return rnd('0', '9');
        case 6: return rnd(33, 126);
        case 7: return rnd(160, 255);
        case 8: return chance(0.5) ? rnd(1, 12) : rnd(14, 31);
        default: return chance(0.5) ? rnd(256, 0xFFFF) : rnd(0x10000, 0x10FFFF);
        }
    }

    void nameinput(platform::FrameInput& in)
    {
        in.mx = px_;
        in.my = py_;
        if (typed_ == 0)
            wanted_ = rnd(0, 8);
        const int burst = chance(0.15) ? rnd(2, 5) : chance(0.6) ? 1 : 0;
        for (int i = 0; i < burst; ++i) {
            if (typed_ >= wanted_) {
                in.typed.push_back(13);
                break;
            }
            in.typed.push_back(randomcharacter());
            ++typed_;
        }
    }

    void playinput(platform::FrameInput& in)
    {
        ++gamefr_;
        if (--keysfor_ <= 0) {
            keysfor_ = rnd(10, 150);
            keys_.clear();
            static constexpr int keys[8] = {platform::KEY_W, platform::KEY_A, platform::KEY_S, platform::KEY_D,
                                            platform::KEY_UP, platform::KEY_LEFT, platform::KEY_DOWN,
                                            platform::KEY_RIGHT};
            for (int k : keys)
                if (chance(0.2))
                    keys_.insert(k);
        }
        in.keys = keys_;
        const int bx = int(g_.bombx), by = int(g_.bomby);
        if (plan_ == Guard && gamefr_ < guardfor_) {
            // On the bomb, a little unsteady: the fuse is lit again every frame.
            px_ = bx + rnd(-20, 20);
            py_ = by + rnd(-20, 20);
            in.mx = px_;
            in.my = py_;
        } else if (plan_ == Away || plan_ == Guard) {
            // The corner farthest from the bomb, wandering a little, now and then off the window.
            tx_ = bx < 320 ? rnd(560, 700) : rnd(-60, 80);
            ty_ = by < 240 ? rnd(400, 540) : rnd(-60, 80);
            speed_ = 12;
            px_ += std::clamp(tx_ - px_, -speed_, speed_);
            py_ += std::clamp(ty_ - py_, -speed_, speed_);
            in.mx = px_;
            in.my = py_;
        } else {
            wander(in, -40, 680, 520);
        }
        if (chance(0.01))
            in.clicks = 1;  // clicks mean nothing in play
    }

    enum Plan { Away, Wander, Guard };

    Game& g_;
    platform::HeadlessBackend& hb_;
    long limit_;
    std::mt19937 rng_;
    bool shared_;
    char last_ = 0;
    std::string name_;
    Plan plan_ = Away;
    int gamefr_ = 0, guardfor_ = 0;
    int px_ = 320, py_ = 240, tx_ = 320, ty_ = 240, speed_ = 5;
    int typed_ = 0, wanted_ = 0;
    int keysfor_ = 0;
    std::set<int> keys_;
};

int usage()
{
    std::fprintf(stderr, "usage: mindthefuse-soak [--frames N] [--seed S] [--pair]\n");
    return 2;
}

// One soak of the real game loop on the table file; the entries it made go into made.
int soak(const std::string& file, long frames, long seed, bool shared,
         std::vector<std::pair<int, std::string>>& made)
{
    platform::HeadlessBackend backend(static_cast<std::uint32_t>(seed));
    platform::Platform pf(backend);
    Game g(pf);
    g.hifile = file;
    Soak soak(g, backend, frames, static_cast<std::uint32_t>(seed), shared);

    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    std::string what;
    try {
        rungame(g);
    } catch (const Stop&) {
    } catch (const Broken& b) {
        what = b.what;
    } catch (const platform::ProgramEnded&) {
        what = "the program ended";
    } catch (const platform::ScriptEnded&) {
        what = "the input ran out";
    } catch (const platform::ProgramFailed& f) {
        what = "the program failed: " + f.message;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (what.empty() && !backend.warnings.empty())
        what = "the player was told: " + backend.warnings.front();
    if (!what.empty()) {
        std::fprintf(stderr, "mindthefuse-soak: seed %ld, frame %ld: %s\n", seed, soak.frames, what.c_str());
        status = 1;
    }
    std::printf("soak: seed %ld: %ld frames (%ld play, %ld title, %ld name entry) in %.1f s; %ld games, "
                "%ld game overs (%ld fuse, %ld contact), %ld entries, %ld scores without a place; "
                "highest stage %d, most gains waiting %ld\n",
                seed, soak.frames, soak.playframes, soak.titleframes, soak.nameframes, seconds, soak.games,
                soak.fuseouts + soak.contacts, soak.fuseouts, soak.contacts, soak.entries, soak.refused,
                soak.higheststage, soak.mostgains);
    std::fflush(stdout);
    made = soak.made;
    return status;
}

using Entries = std::vector<std::pair<int, std::string>>;

// Entries one line each: the score, then the three name bytes in hexadecimal.
void writeentries(const std::filesystem::path& path, const Entries& entries)
{
    std::ofstream out(path);
    for (const auto& [score, name] : entries) {
        out << score;
        for (unsigned char c : name) {
            char hex[4];
            std::snprintf(hex, sizeof hex, " %02x", c);
            out << hex;
        }
        out << '\n';
    }
}

bool readentries(const std::filesystem::path& path, Entries& entries)
{
    std::ifstream in(path);
    if (!in)
        return false;
    int score = 0;
    while (in >> score) {
        std::string name;
        for (int i = 0; i < 3; ++i) {
            unsigned c = 0;
            if (!(in >> std::hex >> c >> std::dec))
                return false;
            name += char(c);
        }
        entries.emplace_back(score, name);
    }
    return in.eof();
}

// Two soaks at once, in processes of their own, on one table file. Empty when every entry that
// ranks among the best fifteen of all is in the file, else what is wrong.
std::string pair(const std::filesystem::path& dir, long frames, long seed)
{
    using namespace reliability;
    const std::string file = (dir / "highscores.dat").string();
    const Table start = sampletable(20000, 1000, 'S');  // 20000 down to 6000
    {
        const auto bytes = encode(start);
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    pid_t pids[2];
    for (int i = 0; i < 2; ++i) {
        pids[i] = ::fork();
        if (pids[i] < 0)
            return "fork failed";
        if (pids[i] == 0) {
            Entries made;
            const int status = soak(file, frames, seed + i, true, made);
            writeentries(dir / ("entries." + std::to_string(i)), made);
            std::fflush(nullptr);
            ::_exit(status);
        }
    }
    std::string what;
    Entries all;
    for (int i = 0; i < 2; ++i) {
        int status = 0;
        ::waitpid(pids[i], &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            what += "the soak with seed " + std::to_string(seed + i) + " failed; ";
        if (!readentries(dir / ("entries." + std::to_string(i)), all))
            what += "the entries of the soak with seed " + std::to_string(seed + i) + " cannot be read; ";
    }
    if (!what.empty())
        return what;
    const std::size_t made = all.size();
    for (int i = 0; i < Game::hicount; ++i)
        all.emplace_back(start.scores[std::size_t(i)], start.names[std::size_t(i)]);

    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    Table onfile;
    if (!decode(bytes, onfile))
        return "the file is not a table";
    const std::string problem = checktable(onfile, true);
    if (!problem.empty())
        return "the file's table is broken: " + problem;

    // The fifteenth best score of all: every entry above it must be in the file. Among entries
    // equal to it the insertion rule decides which keep the last places, so the file must only
    // hold the fifteen best scores.
    std::vector<int> scores;
    for (const auto& e : all)
        scores.push_back(e.first);
    std::sort(scores.begin(), scores.end(), std::greater<>());
    const int cutoff = scores[Game::hicount - 1];
    std::map<std::pair<int, std::string>, int> needed, held;
    for (const auto& e : all)
        if (e.first > cutoff)
            ++needed[e];
    for (int i = 0; i < Game::hicount; ++i)
        ++held[{onfile.scores[std::size_t(i)], onfile.names[std::size_t(i)]}];
    int best = 0;
    for (const auto& [entry, count] : needed) {
        best += count;
        if (held[entry] < count)
            what += "the entry " + std::to_string(entry.first) + " \"" + entry.second + "\" is not in the file; ";
    }
    std::vector<int> filescores(onfile.scores.begin(), onfile.scores.end());
    if (!std::equal(filescores.begin(), filescores.end(), scores.begin()))
        what += "the file's scores are not the fifteen best; ";
    std::printf("soak pair: %zu entries made by the two, %d of all above the fifteenth best score (%d), "
                "every one of them %s the file\n",
                made, best, cutoff, what.empty() ? "in" : "NOT all in");
    return what;
}

} // namespace

int main(int argc, char** argv)
{
    long frames = 100000;
    long seed = 1;
    bool paired = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        char* end = nullptr;
        if (a == "--frames" && i + 1 < argc) {
            frames = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || frames < 1)
                return usage();
        } else if (a == "--seed" && i + 1 < argc) {
            seed = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || seed < 0 || seed > INT32_MAX - 1)
                return usage();
        } else if (a == "--pair") {
            paired = true;
        } else {
            return usage();
        }
    }

    char pattern[] = "/tmp/mindthefuse-soak-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("mindthefuse-soak: temporary directory");
        return 1;
    }
    const std::filesystem::path dir = pattern;
    int status = 0;
    if (paired) {
        const std::string what = pair(dir, frames, seed);
        if (!what.empty()) {
            std::fprintf(stderr, "mindthefuse-soak: pair of seeds %ld and %ld: %s\n", seed, seed + 1, what.c_str());
            status = 1;
        }
    } else {
        Entries made;
        status = soak((dir / "highscores.dat").string(), frames, seed, false, made);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return status;
}
