// The high-score file on Windows: the save replaces the table whole and leaves no temporary file,
// the lock keeps a second holder (in this process or another) out for the bounded wait, backups never replace one another, a
// read-only table is reported and left as it was, and two copies of the game keep both entries.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "fixture.h"
#include "platform/datafolder.h"
#include "platform/files.h"
#include "shell/options.h"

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

// The other process of the test below: this same test program, run on this test alone with the
// lock file's name in MTF_HOLD_LOCK. It takes the lock, says so in a file beside it, holds the
// lock for a second and a half and ends.
TEST(WindowsFilesChild, HoldsTheLockForASecondAndAHalf)
{
    const char* lockfile = std::getenv("MTF_HOLD_LOCK");
    if (!lockfile)
        GTEST_SKIP() << "run by TheLockKeepsAnotherProcessOut";
    FileLock lock;
    std::string error;
    ASSERT_TRUE(lock.take(lockfile, 5000, error)) << error;
    writebytes(std::string(lockfile) + ".held", {'1'});
    Sleep(1500);
}

TEST(WindowsFiles, TheLockKeepsAnotherProcessOut)
{
    TempDir dir;
    const std::string lockfile = dir.file("highscores.dat.lock");
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=WindowsFilesChild.*";
    SetEnvironmentVariableW(L"MTF_HOLD_LOCK", std::filesystem::path(lockfile).wstring().c_str());
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &child);
    SetEnvironmentVariableW(L"MTF_HOLD_LOCK", nullptr);
    ASSERT_TRUE(started);
    for (int i = 0; i < 300 && !std::filesystem::exists(lockfile + ".held"); ++i)
        Sleep(10);
    ASSERT_TRUE(std::filesystem::exists(lockfile + ".held")) << "the other process did not take the lock";
    FileLock lock;
    std::string error;
    EXPECT_FALSE(lock.take(lockfile, 200, error)) << "taken while the other process holds it";
    EXPECT_TRUE(lock.take(lockfile, 5000, error)) << error;  // free once it has ended
    WaitForSingleObject(child.hProcess, 10000);
    DWORD code = 1;
    GetExitCodeProcess(child.hProcess, &code);
    EXPECT_EQ(code, 0u);
    CloseHandle(child.hProcess);
    CloseHandle(child.hThread);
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

TEST(WindowsFiles, HelpNamesTheDataFolderInRoamingAppData)
{
    const std::string help = helptext();
    EXPECT_NE(help.find("%APPDATA%\\mindthefuse\\highscores.dat"), std::string::npos) << help;
    EXPECT_EQ(help.find("XDG_DATA_HOME"), std::string::npos);
    EXPECT_EQ(help.find(".local/share"), std::string::npos);
}
