// The high-score file on Windows: the save replaces the table whole and leaves no temporary file,
// the lock keeps a second holder out for the bounded wait, backups never replace one another, a
// read-only table is reported and left as it was, and two copies of the game keep both entries.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <filesystem>

#include "fixture.h"
#include "platform/datafolder.h"
#include "platform/files.h"

using namespace platform;

namespace {
std::vector<std::string> names(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

TEST(WindowsFiles, AtomicWriteReplacesTheWholeFileAndLeavesNothingBeside)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    std::string error;
    ASSERT_TRUE(writefileatomic(file, std::vector<unsigned char>(106, 'a'), error)) << error;
    ASSERT_TRUE(writefileatomic(file, std::vector<unsigned char>(50, 'b'), error)) << error;
    EXPECT_EQ(readbytes(file), std::vector<unsigned char>(50, 'b'));
    EXPECT_EQ(names(dir.path.string()), std::vector<std::string>{"highscores.dat"});
}

TEST(WindowsFiles, TheLockKeepsASecondHolderOutForTheWaitAndIsFreeOnceLetGo)
{
    TempDir dir;
    const std::string lockfile = dir.file("highscores.dat.lock");
    FileLock first, second;
    std::string error;
    ASSERT_TRUE(first.take(lockfile, 0, error)) << error;
    const DWORD t0 = GetTickCount();
    EXPECT_FALSE(second.take(lockfile, 200, error));
    EXPECT_GE(GetTickCount() - t0, 150u);
    EXPECT_NE(error.find("another copy of the game holds"), std::string::npos) << error;
    first.release();
    EXPECT_TRUE(second.take(lockfile, 0, error)) << error;
}

TEST(WindowsFiles, BackupsNeverReplaceOneAnother)
{
    TempDir dir;
    const std::string a = dir.file("a"), b = dir.file("b");
    writebytes(a, {'1'});
    writebytes(b, {'2'});
    bool taken = false;
    std::string error;
    EXPECT_FALSE(renamenoreplace(a, b, taken, error));
    EXPECT_TRUE(taken);
    EXPECT_EQ(readbytes(b), std::vector<unsigned char>{'2'});
    EXPECT_TRUE(renamenoreplace(a, dir.file("c"), taken, error)) << error;
    EXPECT_FALSE(taken);
}

TEST(WindowsFiles, ReadOnlyTableIsReportedAndLeftAsItWas)
{
    TempDir dir;
    platform::HeadlessBackend hb{1000};
    platform::Platform pf{hb};
    Game g{pf};
    g.hifile = dir.file("highscores.dat");
    loadscores(g);  // the default table, written
    const std::vector<unsigned char> before = readbytes(g.hifile);
    ASSERT_EQ(before.size(), 106u);
    ASSERT_TRUE(SetFileAttributesW(std::filesystem::path(g.hifile).c_str(), FILE_ATTRIBUTE_READONLY));
    storescore(g, 99999, "RDO");
    EXPECT_EQ(readbytes(g.hifile), before);
    ASSERT_EQ(hb.warnings.size(), 1u);
    EXPECT_NE(hb.warnings[0].find("cannot save the high scores"), std::string::npos) << hb.warnings[0];
    EXPECT_EQ(g.hinames[0], "RDO");  // kept in memory, to be tried again
    SetFileAttributesW(std::filesystem::path(g.hifile).c_str(), FILE_ATTRIBUTE_NORMAL);
    storescore(g, 5, "NXT");  // the next entry saves both
    platform::HeadlessBackend hb2{1000};
    platform::Platform pf2{hb2};
    Game reader{pf2};
    reader.hifile = g.hifile;
    loadscores(reader);
    EXPECT_EQ(reader.hinames[0], "RDO");
}

TEST(WindowsFiles, TwoCopiesSavingKeepBothEntries)
{
    TempDir dir;
    const std::string file = dir.file("highscores.dat");
    platform::HeadlessBackend ha{1000}, hb{1000};
    platform::Platform pa{ha}, pb{hb};
    Game a{pa}, b{pb};
    a.hifile = b.hifile = file;
    loadscores(a);
    loadscores(b);  // both hold the default table
    storescore(a, 9000, "AAA");
    storescore(b, 8500, "BBB");  // merged into what a saved
    Game reader{pa};
    reader.hifile = file;
    loadscores(reader);
    EXPECT_EQ(reader.hinames[0], "AAA");
    EXPECT_EQ(reader.hinames[1], "BBB");
}

TEST(WindowsFiles, DataFolderIsInRoamingAppData)
{
    const ScoreFile sf = settlescorefile("");
    ASSERT_FALSE(sf.path.empty());
    EXPECT_NE(sf.path.find("AppData\\Roaming\\mindthefuse\\highscores.dat"), std::string::npos) << sf.path;
}
