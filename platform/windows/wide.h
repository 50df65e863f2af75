#pragma once
// UTF-8 paths and texts to and from the UTF-16 of the Windows wide APIs, and the one folder of
// the player's that the game asks Windows for.
#include <windows.h>
#include <shlobj.h>

#include <string>

namespace platform {

inline std::wstring wide(const std::string& s)
{
    if (s.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0);
    std::wstring out(std::size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n);
    return out;
}

inline std::string narrow(const std::wstring& s)
{
    if (s.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), nullptr, 0, nullptr, nullptr);
    std::string out(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, s.data(), int(s.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// The player's Roaming application-data folder (%APPDATA%); empty when Windows names none.
inline std::wstring roamingappdata()
{
    wchar_t* path = nullptr;
    std::wstring out;
    if (SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DEFAULT, nullptr, &path) == S_OK && path)
        out = path;
    if (path)
        CoTaskMemFree(path);
    return out;
}

} // namespace platform
