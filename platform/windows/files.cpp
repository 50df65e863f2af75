// The files of the high-score table on Windows: every path through the wide (UTF-16) APIs, writes
// flushed with FlushFileBuffers and moved into place with MoveFileExW, the lock a LockFileEx on
// the lock file. Symbolic links are not followed by the game here (see resolvelinks).
#include "platform/files.h"

#include <windows.h>

#include <chrono>
#include <cctype>
#include <random>
#include <thread>

#include "platform/windows/wide.h"

namespace platform {

namespace {
// The text of a Windows error, one line.
std::string messagefor(DWORD code)
{
    wchar_t* text = nullptr;
    // FORMAT_MESSAGE_ALLOCATE_BUFFER makes Windows allocate the text and store its address in the
    // pointer, hence the cast; the buffer is ours to free with LocalFree once narrow has copied
    // it.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string out = text ? narrow(text) : "error " + std::to_string(code);
    if (text)
        LocalFree(text);
    // System messages end in a full stop and a line break; without them the text can stand inside
    // a longer sentence.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out;
}

// The text of the last Windows error.
std::string lasterror() { return messagefor(GetLastError()); }

// Six letters or digits for a temporary name.
std::string sixletters()
{
    // 62 characters, matching the range 0..61 drawn below. sweeptemporaries recognises a temporary
    // by exactly six letters or digits, so a change of length or alphabet must be made there too.
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 rng(std::random_device{}() ^ unsigned(GetCurrentProcessId()) ^
                                  unsigned(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string s;
    for (int i = 0; i < 6; ++i)
        s += letters[std::uniform_int_distribution<int>(0, 61)(rng)];
    return s;
}

// Writes all n bytes in pieces of at most 1 GiB, because WriteFile takes a 32-bit count: 2.5 GiB
// goes out as 1, 1 and 0.5. On false the Windows error is still set for the caller's lasterror.
bool writeall(HANDLE h, const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        const DWORD chunk = n > 1u << 30 ? 1u << 30 : DWORD(n);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr))
            return false;
        p += written;
        n -= written;
    }
    return true;
}
} // namespace

// Recognises a full disk by comparing texts, so why must be exactly what lasterror gave, as
// writeaside reports it; a message with words put before it does not match.
bool outofroom(const std::string& why)
{
    return why == messagefor(ERROR_DISK_FULL) || why == messagefor(ERROR_HANDLE_DISK_FULL);
}

void syncfolder(const std::string&)
{
    // MoveFileExW with MOVEFILE_WRITE_THROUGH has already flushed the rename.
}

FileType filetype(const std::string& path)
{
    const DWORD a = GetFileAttributesW(wide(path).c_str());
    // Any failure to read the attributes counts as None, not only a missing file.
    if (a == INVALID_FILE_ATTRIBUTES)
        return FileType::None;
    if (a & FILE_ATTRIBUTE_DIRECTORY)
        return FileType::Directory;
    if (a & FILE_ATTRIBUTE_DEVICE)
        return FileType::Other;
    return FileType::File;
}

// Reads at most maxbytes. A longer file is cut there and still returns true, so a caller that must
// notice this has to ask for one byte more than its limit. On failure out is empty.
bool readfile(const std::string& path, std::size_t maxbytes, std::vector<unsigned char>& out, std::string& error)
{
    out.clear();
    if (filetype(path) == FileType::Directory) {
        error = "is a directory";
        return false;
    }
    // Sharing everything lets another process write, replace or delete the file while it is being
    // read here.
    const HANDLE h = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = lasterror();
        return false;
    }
    // A device or a pipe can be opened by name as well, but has no fixed contents to read.
    if (GetFileType(h) != FILE_TYPE_DISK) {
        error = "not a regular file";
        CloseHandle(h);
        return false;
    }
    out.resize(maxbytes);
    std::size_t got = 0;
    while (got < maxbytes) {
        const std::size_t want = maxbytes - got;
        DWORD r = 0;
        if (!ReadFile(h, out.data() + got, want > 1u << 30 ? 1u << 30 : DWORD(want), &r, nullptr)) {
            // The error is fetched before CloseHandle, which may change the last error.
            error = lasterror();
            CloseHandle(h);
            out.clear();
            return false;
        }
        // A successful read of no bytes is the end of the file.
        if (r == 0)
            break;
        got += r;
    }
    out.resize(got);
    CloseHandle(h);
    return true;
}

bool resolvelinks(const std::string& path, std::string& target, std::string&)
{
    // Windows opens through a symbolic link by itself, and MoveFileExW replaces the link rather
    // than its target; links to a table are rare enough on Windows that the name is used as it is.
    target = path;
    return true;
}

// On success temp names a flushed, closed file in the same folder as the target, and the caller
// must move or delete it. On failure temp is empty and nothing is left for the caller to remove.
bool writeaside(const std::string& file, const std::vector<unsigned char>& bytes, const Aside&, std::string& temp,
                std::string& error)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = file + ".tmp-" + sixletters();
        // CREATE_NEW: never an existing file.
        const HANDLE h = CreateFileW(wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                     nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // The name is taken: draw another. Any other error would most likely come again, so it
            // ends the attempts.
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            error = lasterror();
            temp.clear();
            return false;
        }
        // The flush comes before success is reported, so that the later move cannot put a name on
        // data that has not reached the disk. On failure the handle is closed before the delete,
        // since it was opened without sharing and would block it.
        if (!writeall(h, bytes.data(), bytes.size()) || !FlushFileBuffers(h)) {
            error = lasterror();
            CloseHandle(h);
            DeleteFileW(wide(temp).c_str());
            temp.clear();
            return false;
        }
        CloseHandle(h);
        return true;
    }
    error = "no free temporary name beside " + file;
    temp.clear();
    return false;
}

// Writes the new contents to a temporary beside the file and then moves it over the name, so a
// failed write leaves the old file untouched.
bool writefileatomic(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error)
{
    // A read-only file is the player's word that it stays as it is (Windows refuses to replace it;
    // said here so that every Windows-like system says the same).
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
        error = "the file is read-only";
        return false;
    }
    std::string temp;
    if (!writeaside(path, bytes, Aside{}, temp, error))
        return false;
    if (!MoveFileExW(wide(temp).c_str(), wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        // Fetched first, because deleting the temporary may change the last error.
        error = lasterror();
        DeleteFileW(wide(temp).c_str());
        return false;
    }
    return true;
}

// Replaces an existing file at the new name; renamenoreplace is the one that does not. Without
// MOVEFILE_COPY_ALLOWED a move of a file to another volume fails instead of becoming a copy.
bool renamefile(const std::string& from, const std::string& to, std::string& error)
{
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = lasterror();
        return false;
    }
    return true;
}

// False has two meanings: with taken set, the name was in use and error is left as it was;
// otherwise error gives the reason. The test and the move are one system call, so no other process
// can slip in between. The source stays in place on failure, for the caller to remove.
bool renamenoreplace(const std::string& from, const std::string& to, bool& taken, std::string& error)
{
    taken = false;
    // Without MOVEFILE_REPLACE_EXISTING the move fails on an existing name.
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
        taken = true;
        return false;
    }
    error = lasterror();
    return false;
}

// Deletes temporaries that earlier saves of this file left behind and returns how many went. One
// still being written is open without sharing, so its delete fails and it is not counted; a
// finished one waiting for its move does match, so do not call this between writeaside and the
// move.
int sweeptemporaries(const std::string& file, std::size_t maxbytes)
{
    const std::string dir = directoryof(file);
    const auto slash = file.find_last_of(separators);
    const std::string prefix = (slash == std::string::npos ? file : file.substr(slash + 1)) + ".tmp-";
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW(wide(joinpath(dir, prefix + "*")).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return 0;
    int removed = 0;
    do {
        const std::string name = narrow(found.cFileName);
        // The search pattern can also match a file's short 8.3 name, so the long name is checked
        // again: the prefix and exactly six more characters.
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool ours = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i)
            ours = ours && std::isalnum(static_cast<unsigned char>(name[i])) != 0;
        const unsigned long long size = (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        // Folders, links and files larger than maxbytes stay, even when the name fits.
        if (ours && !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) &&
            size <= maxbytes && DeleteFileW(wide(joinpath(dir, name)).c_str()))
            ++removed;
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return removed;
}

bool makefolder(const std::string& path, std::string& error)
{
    // A folder already there counts as success. Only the last part of the path is made; its parent
    // must exist.
    if (CreateDirectoryW(wide(path).c_str(), nullptr) ||
        (GetLastError() == ERROR_ALREADY_EXISTS && filetype(path) == FileType::Directory))
        return true;
    error = GetLastError() == ERROR_ALREADY_EXISTS ? "something that is not a folder is there" : lasterror();
    return false;
}

// Returns bare names without the folder, in the order the file system gives them. A folder that
// cannot be searched gives an empty list, as one without matches does.
std::vector<std::string> filesinfolder(const std::string& dir, const std::string& suffix,
                                       const std::function<bool(const std::string&)>& wanted)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    const HANDLE h = FindFirstFileW(wide(joinpath(dir, "*" + suffix)).c_str(), &found);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::string name = narrow(found.cFileName);
        // The suffix is compared again, with case, because the pattern may match short names and
        // ignores case. A name that is nothing but the suffix is left out. An empty wanted accepts
        // every name; a given one is asked before the attributes are checked, so it may see folder
        // names too.
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            (!wanted || wanted(name)) && !(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            names.push_back(name);
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return names;
}

bool removeemptyfolder(const std::string& path)
{
    const DWORD a = GetFileAttributesW(wide(path).c_str());
    // RemoveDirectoryW refuses a folder that still holds something, which is what keeps its
    // contents. A junction or link is ruled out first, because the call would remove the link
    // itself.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && !(a & FILE_ATTRIBUTE_REPARSE_POINT) &&
           RemoveDirectoryW(wide(path).c_str());
}

bool removefile(const std::string& path, std::string& error)
{
    if (DeleteFileW(wide(path).c_str()))
        return true;
    error = lasterror();
    return false;
}

bool FileLock::take(const std::string& lockfile, int waitms, std::string& error)
{
    // A lock already held is dropped first, so a second take that fails leaves the object holding
    // none.
    release();
    // Makes the lock file when it is missing. If the name is a link, the link itself is opened,
    // not what it points to.
    const HANDLE h = CreateFileW(wide(lockfile).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = "cannot open the lock file " + lockfile + ": " + lasterror();
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitms);
    for (;;) {
        OVERLAPPED at{};
        // Locks a single byte at offset 0, which Windows allows even in an empty file. Every copy
        // of the game must lock this same range to exclude the others.
        if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
            handle_ = reinterpret_cast<std::intptr_t>(h);
            return true;
        }
        // These two codes mean that another handle holds the lock; anything else will not pass by
        // waiting.
        if (GetLastError() != ERROR_LOCK_VIOLATION && GetLastError() != ERROR_IO_PENDING) {
            error = "cannot lock " + lockfile + ": " + lasterror();
            CloseHandle(h);
            return false;
        }
        // Checked after the attempt, so a waitms of 0 still tries once.
        if (std::chrono::steady_clock::now() >= until) {
            error = "waited " + std::to_string(waitms) + " ms for the lock " + lockfile +
                    ", which another copy of the game holds";
            CloseHandle(h);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Harmless to call twice, since -1 marks that nothing is held. The lock file itself stays on disk
// for the next take.
void FileLock::release()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));  // closing the handle drops its lock
    handle_ = -1;
}

} // namespace platform
