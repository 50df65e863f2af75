// The lock of the high-score table between copies of the game on POSIX systems: flock.
#include "platform/files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

bool FileLock::take(const std::string& lockfile, int waitms, std::string& error)
{
    release();
    // Read-only is enough for flock, and lets a player who may not write the lock file share it.
    // Never through a link: one planted there would make the game create a file at its target.
    const int fd = ::open(lockfile.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW, 0644);
    if (fd < 0) {
        error = "cannot open the lock file " + lockfile + ": " +
                (errno == ELOOP ? std::string("it is a symbolic link, which the game does not follow") : reason());
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitms);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            handle_ = fd;
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            error = "cannot lock " + lockfile + ": " + reason();
            ::close(fd);
            return false;
        }
        if (std::chrono::steady_clock::now() >= until) {
            error = "waited " + std::to_string(waitms) + " ms for the lock " + lockfile +
                    ", which another copy of the game holds";
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void FileLock::release()
{
    if (handle_ != -1)
        ::close(int(handle_));  // closing the only descriptor of the open file drops its flock
    handle_ = -1;
}

} // namespace platform
