// Genuine recorded games for the board's benchmark (bench/board): each played through the real loop
// on the headless platform (tests/games.h), every seed another game of about 3,200 frames.
//
//   mtf-bench-boardgames FOLDER FIRST COUNT    writes FOLDER/game-SEED.mtfr for SEED = FIRST ...
//
// Files already there are kept: a second run writes only what is missing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/games.h"

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: mtf-bench-boardgames FOLDER FIRST COUNT\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    const long first = std::atol(argv[2]), count = std::atol(argv[3]);
    std::filesystem::create_directories(folder);
    for (long seed = first; seed < first + count; ++seed) {
        const std::filesystem::path file = folder / ("game-" + std::to_string(seed) + ".mtfr");
        if (std::filesystem::exists(file))
            continue;
        Recording r = gamemakers::playgame(120, std::uint32_t(seed));
        r.name = "BEN";
        const std::vector<unsigned char> bytes = encoderecording(r);
        const std::filesystem::path part = file.string() + ".part";
        std::FILE* f = std::fopen(part.c_str(), "wb");
        if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
            std::fprintf(stderr, "mtf-bench-boardgames: cannot write %s\n", part.c_str());
            return 1;
        }
        std::filesystem::rename(part, file);
    }
    return 0;
}
