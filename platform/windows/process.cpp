// The process's start on Windows: where the one-line messages go, and the timer resolution.
#include "platform/process.h"

#include <windows.h>
#include <timeapi.h>

#include <cstdio>
#include <cstdlib>

#include "platform/windows/wide.h"

namespace platform {

namespace {
bool logging = false;

// The messages' log: mindthefuse.log in the data folder, started afresh when it has grown past
// 64 KiB.
void openlog()
{
    const std::wstring roaming = roamingappdata();
    if (roaming.empty())
        return;
    const std::wstring folder = roaming + L"\\mindthefuse";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring log = folder + L"\\mindthefuse.log";
    WIN32_FILE_ATTRIBUTE_DATA info{};
    const bool big = GetFileAttributesExW(log.c_str(), GetFileExInfoStandard, &info) &&
                     (info.nFileSizeHigh != 0 || info.nFileSizeLow > 64 * 1024);
    if (_wfreopen(log.c_str(), big ? L"w" : L"a", stderr)) {
        std::setvbuf(stderr, nullptr, _IONBF, 0);
        _wfreopen(log.c_str(), L"a", stdout);
        logging = true;
    }
}

bool valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
} // namespace

void prepareprocess()
{
    // Started with its output going somewhere (a console of its own, a pipe, a file): it stays.
    // Started from a console: the messages go to it. Otherwise (from the Start menu or Explorer)
    // they go to the log in the data folder.
    if (!valid(GetStdHandle(STD_ERROR_HANDLE))) {
        if (AttachConsole(ATTACH_PARENT_PROCESS)) {
            std::freopen("CONOUT$", "w", stdout);
            std::freopen("CONOUT$", "w", stderr);
        } else {
            openlog();
        }
    }
    // Windows sleeps in steps of 15.6 ms unless asked for 1 ms; the frame clock needs 1.
    timeBeginPeriod(1);
    std::atexit([] { timeEndPeriod(1); });
}

bool messagesinlog() { return logging; }

// No later run of this process to leave anything to.
bool leavefornextrun(const std::vector<unsigned char>&, const std::string&) { return false; }
std::vector<unsigned char> takefromlastrun() { return {}; }

} // namespace platform
