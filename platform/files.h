#pragma once
// File access for the high-score file: whole-file reads, crash-safe whole-file writes, the lock
// that makes a read-change-write of the file one step for every copy of the game, backups that
// never replace one another, and the sweep of temporary files a killed save left behind.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace platform {

// Paths are UTF-8 strings. The separator a path is joined with, and those it is split at.
#ifdef _WIN32
inline constexpr char separator = '\\';
inline constexpr const char* separators = "/\\";
#else
inline constexpr char separator = '/';
inline constexpr const char* separators = "/";
#endif

enum class FileType { None = 0, File = 1, Directory = 2, Other = 3 };

// The text of errno, for a one-line message.
std::string reason();
// Whether a reason given by a write is the lack of room: a full disk, no inode left, a quota or a
// file-size limit reached.
bool outofroom(const std::string& reason);

// The folder part of a path: "." for a bare name, "/" for a name in the root.
std::string directoryof(const std::string& path);
// name inside folder: "folder/name" ("/name" in the root).
std::string joinpath(const std::string& folder, const std::string& name);
// Flushes a folder's entries to disk (after a rename or link into it); errors are ignored.
void syncfolder(const std::string& dir);

// A new folder of the caller's own (owner only) in the system's temporary folder, named prefix
// and a random number: for tools and tests. Empty, with ec set, when none can be made.
std::string newtempfolder(const std::string& prefix, std::error_code& ec);

// What is at path (a link is followed).
FileType filetype(const std::string& path);

// Reads at most maxbytes from the start of the file. False with a reason (strerror text).
bool readfile(const std::string& path, std::size_t maxbytes, std::vector<unsigned char>& out, std::string& error);

// The name a file's bytes live at: path itself when path is no symbolic link (or nothing is there
// yet), else the end of its chain of links (relative links resolved against their own folder).
// False with a reason for a link that leads nowhere (dangling) or round in a loop.
bool resolvelinks(const std::string& path, std::string& target, std::string& error);

// The temporary file a save writes before renaming it over the file: file + ".tmp-" + six
// letters or digits, in the file's folder.
inline std::string temporarypattern(const std::string& file) { return file + ".tmp-XXXXXX"; }

// How writeaside makes its file: these permission bits, and with owner the given owner and group
// (where allowed).
struct Aside {
    unsigned mode = 0644;
    bool owner = false;
    unsigned uid = 0, gid = 0;
};
// Writes the bytes to a new temporary file beside file (named after temporarypattern, created
// exclusively) and flushes it to disk; temp is its name. A write over a file-size limit fails
// with EFBIG like a full disk. On failure nothing stays behind. False with a reason.
bool writeaside(const std::string& file, const std::vector<unsigned char>& bytes, const Aside& like,
                std::string& temp, std::string& error);

// Replaces the file at path with the bytes, so that a crash or power loss at any moment leaves
// either the old or the new complete file: the bytes go to a new temporary file (see
// temporarypattern) created exclusively beside the file, which is flushed to disk and renamed over
// it, and then the folder is flushed. A symbolic link at path is written through: the link stays
// and its target is replaced so, the temporary file in the target's folder; a dangling link or a
// loop is refused. The new file keeps the permission bits (and, where allowed, the owner and
// group) of the file it replaces; a new table gets 0644 less the umask. A write over a file-size
// limit fails with EFBIG like a full disk (SIGXFSZ is ignored while writing). On failure the file
// is left as it was and no temporary file stays behind. False with a reason.
bool writefileatomic(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);

// Renames from to to, replacing to. False with a reason.
bool renamefile(const std::string& from, const std::string& to, std::string& error);

// Renames from to to only while nothing is at to: never replaces anything. False with taken set
// when something is there, else false with a reason.
bool renamenoreplace(const std::string& from, const std::string& to, bool& taken, std::string& error);

// Removes the temporary files of killed saves of file: regular files beside it named after
// temporarypattern(file) and no larger than maxbytes (links, folders and anything else are left
// alone). Only a holder of the file's lock may call it, since only a lock holder writes one.
// Returns how many were removed.
int sweeptemporaries(const std::string& file, std::size_t maxbytes);

// Makes the folder when nothing is at path (not its parents); true when a folder is there after.
bool makefolder(const std::string& path, std::string& error);
// The names of the regular files in a folder that end in suffix and, when wanted is given, that it
// takes (asked before anything else is looked up, so names not wanted cost nothing more); none
// when the folder cannot be read.
std::vector<std::string> filesinfolder(const std::string& dir, const std::string& suffix,
                                       const std::function<bool(const std::string&)>& wanted = {});
// Removes the folder at path when it is empty (never a link, nor anything in it); true when it went.
bool removeemptyfolder(const std::string& path);
// Removes a file; false with a reason.
bool removefile(const std::string& path, std::string& error);

// An exclusive lock (flock) on a lock file, held until release or destruction. The lock file is
// created when missing and never deleted; its contents mean nothing. A symbolic link at its name is
// never followed: the lock then cannot be had. Locks are per open file, so
// two copies of the game, or two Game structs in one process, exclude each other alike; the
// system drops the lock of a process that dies.
class FileLock {
public:
    FileLock() = default;
    ~FileLock() { release(); }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Takes the lock on lockfile, trying again for up to waitms milliseconds while another holds
    // it. False with a reason when it cannot be had (held all that time, or the file cannot be
    // made or opened).
    bool take(const std::string& lockfile, int waitms, std::string& error);
    void release();
    bool held() const { return handle_ != -1; }

private:
    std::intptr_t handle_ = -1;  // the lock file's descriptor (a HANDLE on Windows)
};

} // namespace platform
