#pragma once
// A fresh game on the headless platform, its high-score file in a directory of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/headless.h"
#include "actors/actors.h"
#include "scores/scores.h"
#include "screens/frame.h"
#include "screens/screens.h"
#include "shell/shell.h"

struct TempDir {
    std::filesystem::path path;
    TempDir()
    {
        std::error_code ec;
        path = platform::newtempfolder("mtf-test-", ec);
        if (path.empty())
            throw std::runtime_error("no temporary folder: " + ec.message());
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
};

inline std::vector<unsigned char> readbytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writebytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A game after start-up (images loaded, table loaded from a fresh directory), before the
// first title screen: ready for a test to set the state it needs and call the steps.
struct GameFixture : ::testing::Test {
    TempDir dir;
    platform::HeadlessBackend hb{1000};
    platform::Platform pf{hb};
    Game g{pf};

    void SetUp() override
    {
        g.hifile = dir.file("highscores.dat");
        startup(g);
        hb.drawn.clear();
    }

    // Pointer and keys as a frame's input would give them (events taken in by the next query).
    void input(int mx, int my, std::set<int> keys = {})
    {
        platform::FrameInput in;
        in.mx = mx;
        in.my = my;
        in.keys = std::move(keys);
        hb.feed(in);
    }
};
