// libFuzzer target: arbitrary bytes as highscores.dat, through the game's own loader and saver on
// a headless game, in a directory of this process's own.
//
// Each input is written as the file; then loadscores and savescores run as at a name entry, and:
// - the table has fifteen places and every name is three characters;
// - an input of at least 106 bytes that starts with 15 loads as those bytes say (names upper
//   case as the game makes them), and the file is not touched by the load;
// - any other input is damaged: it is kept byte for byte as highscores.dat.bak, the table is the
//   default one, and the player is told once;
// - the file written back is exactly 106 bytes: count 15, then the scores and names of the table
//   in memory; nothing but the lock file stays beside it (no temporary file) and nothing else is
//   told to the player.
// A broken check prints what broke and aborts, which libFuzzer reports with the input.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "platform/text.h"
#include "scores/scores.h"
#include "tests/reliability/scorefile.h"

namespace fs = std::filesystem;
using namespace reliability;

namespace {

fs::path workdir;

void removeworkdir()
{
    std::error_code ec;
    fs::remove_all(workdir, ec);
}

void broken(const std::string& what)
{
    std::fprintf(stderr, "highscores_fuzz: %s\n", what.c_str());
    std::abort();
}

std::vector<unsigned char> readall(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Memory-backed when it can be (the saves flush to disk), else the temporary directory.
    const char* base = std::getenv("MTF_FUZZ_DIR");
    std::string pattern = base && *base ? std::string(base)
                          : ::access("/dev/shm", W_OK) == 0 ? std::string("/dev/shm")
                                                            : fs::temp_directory_path().string();
    pattern += "/mtf-fuzz-XXXXXX";
    if (!::mkdtemp(pattern.data())) {
        std::perror("highscores_fuzz: temporary directory");
        std::exit(1);
    }
    workdir = pattern;
    std::atexit(removeworkdir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<unsigned char> input(data, data + size);
    const fs::path file = workdir / "highscores.dat";
    const fs::path backup = workdir / "highscores.dat.bak";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(workdir))
        fs::remove_all(e.path(), ec);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        if (!out)
            broken("cannot write the input file");
    }

    platform::HeadlessBackend hb;
    platform::Platform pf(hb);
    Game g(pf);
    g.hifile = file.string();
    loadscores(g);

    const Table loaded = tableof(g);
    const std::string incomplete = checktable(loaded, false);
    if (!incomplete.empty())
        broken("the loaded table is incomplete: " + incomplete);
    const bool valid = size >= scorefilesize && data[0] == Game::hicount;
    if (valid) {
        Table expected;
        decode(std::vector<unsigned char>(data, data + scorefilesize), expected);
        for (std::string& n : expected.names)
            n = platform::uppercase(n);
        if (loaded != expected)
            broken("a valid file did not load as its bytes say");
        if (readall(file) != input)
            broken("loading a valid file changed it");
        if (fs::exists(backup) || !hb.warnings.empty())
            broken("a valid file was taken for a damaged one");
    } else {
        if (loaded != defaulttable())
            broken("a damaged file did not give the default table");
        if (!fs::is_regular_file(backup) || readall(backup) != input)
            broken("a damaged file was not kept byte for byte as highscores.dat.bak");
        if (hb.warnings.size() != 1)
            broken("a damaged file was told " + std::to_string(hb.warnings.size()) + " times");
    }

    savescores(g);
    const std::vector<unsigned char> written = readall(file);
    if (written.size() != scorefilesize)
        broken("the saved file has " + std::to_string(written.size()) + " bytes");
    Table saved;
    if (!decode(written, saved) || saved != tableof(g))
        broken("the saved file is not the table in memory");
    if (saved != loaded)
        broken("saving changed the table in memory");
    if (hb.warnings.size() != (valid ? 0u : 1u))
        broken("a save was told: " + hb.warnings.back());
    // Beside the table only the backup and the lock file (made by the first save, never deleted).
    const fs::path lock = workdir / "highscores.dat.lock";
    for (const auto& e : fs::directory_iterator(workdir))
        if (e.path() != file && e.path() != backup && e.path() != lock)
            broken("left behind: " + e.path().filename().string());
    return 0;
}
