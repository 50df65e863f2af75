#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

namespace {
std::string reason() { return std::strerror(errno); }

std::string directoryof(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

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
} // namespace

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

bool writefileatomic(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error)
{
    const std::string dir = directoryof(path);
    std::string temp = path + ".XXXXXX";
    // mkstemp creates the file exclusively (O_EXCL): never an existing file or a planted link.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = reason();
        return false;
    }
    // Keep the permissions an ordinary new file would get, rather than mkstemp's 0600.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    if (!writeall(fd, bytes.data(), bytes.size()) || ::fsync(fd) != 0) {
        error = reason();
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    if (::close(fd) != 0) {
        error = reason();
        ::unlink(temp.c_str());
        return false;
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = reason();
        ::unlink(temp.c_str());
        return false;
    }
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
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

} // namespace platform
