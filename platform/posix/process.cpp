#include "platform/process.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace platform {

void prepareprocess()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // open() takes the lowest free number, which is fd, as every lower one is open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGXFSZ, &ignore, nullptr);
    // A message to a standard error whose reader has gone (a closed pipe) fails quietly instead of
    // ending the game before it saves.
    ::sigaction(SIGPIPE, &ignore, nullptr);
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
}

bool messagesinlog() { return false; }

// No later run of this process to leave anything to.
bool leavefornextrun(const std::vector<unsigned char>&, const std::string&) { return false; }
std::vector<unsigned char> takefromlastrun() { return {}; }

} // namespace platform
