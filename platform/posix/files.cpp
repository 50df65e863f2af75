// The files of the high-score table on POSIX systems (the browser's too): open/rename.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {

bool outofroom(const std::string& why)
{
    for (int e : {ENOSPC, EDQUOT, EFBIG})
        if (why == std::strerror(e))
            return true;
    return false;
}

namespace {
// Writes all n bytes to fd, going on after interrupted writes. False on an error (errno tells).
bool writeall(int fd, const unsigned char* p, std::size_t n)
{
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += w;
        n -= std::size_t(w);
    }
    return true;
}

// Flushes what was written to fd to the disk. In the browser Emscripten's fsync would write the
// whole data folder to IndexedDB on its own, outside the game's lock; there the lock writes it
// through instead (platform/web/filelock.cpp), and this does nothing.
int flushtodisk(int fd)
{
#ifdef __EMSCRIPTEN__
    (void)fd;
    return 0;
#else
    return ::fsync(fd);
#endif
}
} // namespace

void syncfolder(const std::string& dir)
{
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        flushtodisk(dfd);
        ::close(dfd);
    }
}

FileType filetype(const std::string& path)
{
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0)
        return FileType::None;
    if (S_ISREG(st.st_mode))
        return FileType::File;
    if (S_ISDIR(st.st_mode))
        return FileType::Directory;
    return FileType::Other;
}

bool readfile(const std::string& path, std::size_t maxbytes, std::vector<unsigned char>& out, std::string& error)
{
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = reason();
        return false;
    }
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
        ::close(fd);
        return false;
    }
    out.resize(maxbytes);
    std::size_t got = 0;
    while (got < maxbytes) {
        const ssize_t r = ::read(fd, out.data() + got, maxbytes - got);
        if (r < 0) {
            if (errno == EINTR)
                continue;
            error = reason();
            ::close(fd);
            out.clear();
            return false;
        }
        if (r == 0)
            break;
        got += std::size_t(r);
    }
    out.resize(got);
    ::close(fd);
    return true;
}

bool resolvelinks(const std::string& path, std::string& target, std::string& error)
{
    std::string at = path;
    // Forty links in a row is what the system itself allows before it calls it a loop.
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st{};
        if (::lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT && hops == 0) {
                target = path;  // nothing there yet: a new file at the name itself
                return true;
            }
            if (errno == ENOENT || errno == ENOTDIR)
                error = "it is a link to " + at + ", which does not exist";
            else
                error = reason();
            return false;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = at;
            return true;
        }
        std::string to(std::size_t(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(at.c_str(), to.data(), to.size());
        if (n < 0) {
            error = reason();
            return false;
        }
        if (std::size_t(n) >= to.size()) {
            error = "a link's target changed while it was read";
            return false;
        }
        to.resize(std::size_t(n));
        if (!to.empty() && to[0] != '/') {
            const std::string dir = directoryof(at);
            to = joinpath(dir, to);
        }
        at = to;
    }
    error = "it is a link in a loop (too many levels of symbolic links)";
    return false;
}

namespace {
// SIGXFSZ ignored while it lives, so that a write over the file-size limit fails with EFBIG
// instead of ending the program; the earlier disposition comes back after.
class NoFileSizeSignal {
public:
    NoFileSizeSignal()
    {
        struct sigaction ignore{};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        saved_ = ::sigaction(SIGXFSZ, &ignore, &old_) == 0;
    }
    ~NoFileSizeSignal()
    {
        if (saved_)
            ::sigaction(SIGXFSZ, &old_, nullptr);
    }
    NoFileSizeSignal(const NoFileSizeSignal&) = delete;
    NoFileSizeSignal& operator=(const NoFileSizeSignal&) = delete;

private:
    struct sigaction old_{};
    bool saved_ = false;
};
} // namespace

bool writeaside(const std::string& file, const std::vector<unsigned char>& bytes, const Aside& like,
                std::string& temp, std::string& error)
{
    const NoFileSizeSignal nosignal;
    temp = temporarypattern(file);
    // mkstemp creates the file exclusively (O_EXCL): never an existing file or a planted link.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = reason();
        temp.clear();
        return false;
    }
    if (like.owner && ::fchown(fd, like.uid, like.gid) != 0 && ::fchown(fd, uid_t(-1), like.gid) != 0) {
        // Not allowed to give the new file that owner or group: it stays the saver's own.
    }
    ::fchmod(fd, like.mode);
    if (!writeall(fd, bytes.data(), bytes.size()) || flushtodisk(fd) != 0) {
        error = reason();
        ::close(fd);
        ::unlink(temp.c_str());
        temp.clear();
        return false;
    }
    if (::close(fd) != 0) {
        error = reason();
        ::unlink(temp.c_str());
        temp.clear();
        return false;
    }
    return true;
}

bool writefileatomic(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error)
{
    std::string target;
    if (!resolvelinks(path, target, error))
        return false;
    // What the owner set on the file being replaced; a new file gets what a plain new file would.
    struct stat old{};
    const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    Aside like;
    like.mode = replacing ? (old.st_mode & 0777) : (0644 & ~mask);
    like.owner = replacing;
    like.uid = old.st_uid;
    like.gid = old.st_gid;
    std::string temp;
    if (!writeaside(target, bytes, like, temp, error))
        return false;
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = reason();
        ::unlink(temp.c_str());
        return false;
    }
    syncfolder(directoryof(target));
    return true;
}

bool renamefile(const std::string& from, const std::string& to, std::string& error)
{
    if (::rename(from.c_str(), to.c_str()) != 0) {
        error = reason();
        return false;
    }
    return true;
}

bool renamenoreplace(const std::string& from, const std::string& to, bool& taken, std::string& error)
{
    taken = false;
#ifdef RENAME_NOREPLACE  // not in every C library (Emscripten's has no renameat2)
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST) {
        taken = true;
        return false;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        error = reason();
        return false;
    }
#endif
    // A file system without the no-replace rename: a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
        return true;
    }
    if (errno == EEXIST) {
        taken = true;
        return false;
    }
    // Nor hard links: look first. Only a holder of the lock renames here, so nobody of the game's
    // own comes between the look and the rename.
    struct stat st{};
    if (::lstat(to.c_str(), &st) == 0) {
        taken = true;
        return false;
    }
    return renamefile(from, to, error);
}

int sweeptemporaries(const std::string& file, std::size_t maxbytes)
{
    const std::string dir = directoryof(file);
    const auto slash = file.find_last_of(separators);
    const std::string prefix = (slash == std::string::npos ? file : file.substr(slash + 1)) + ".tmp-";
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return 0;
    int removed = 0;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        bool ours = true;
        for (std::size_t i = prefix.size(); i < name.size(); ++i)
            ours = ours && std::isalnum(static_cast<unsigned char>(name[i])) != 0;
        struct stat st{};
        const std::string full = joinpath(dir, name);
        if (ours && ::lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode) && std::size_t(st.st_size) <= maxbytes &&
            ::unlink(full.c_str()) == 0)
            ++removed;
    }
    ::closedir(d);
    return removed;
}

bool makefolder(const std::string& path, std::string& error)
{
    if (::mkdir(path.c_str(), 0755) == 0 || (errno == EEXIST && filetype(path) == FileType::Directory))
        return true;
    error = errno == EEXIST ? "something that is not a folder is there" : reason();
    return false;
}

std::vector<std::string> filesinfolder(const std::string& dir, const std::string& suffix,
                                       const std::function<bool(const std::string&)>& wanted)
{
    std::vector<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return names;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0 ||
            (wanted && !wanted(name)))
            continue;
        // The entry's type where the file system gives it, else a look at the file (not through a link).
        struct stat st{};
        if (e->d_type == DT_REG ||
            (e->d_type == DT_UNKNOWN && ::lstat(joinpath(dir, name).c_str(), &st) == 0 && S_ISREG(st.st_mode)))
            names.push_back(name);
    }
    ::closedir(d);
    return names;
}

bool removeemptyfolder(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::rmdir(path.c_str()) == 0;
}

bool removefile(const std::string& path, std::string& error)
{
    if (::unlink(path.c_str()) == 0)
        return true;
    error = reason();
    return false;
}

} // namespace platform
