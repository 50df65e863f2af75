#include "server/check.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace board {

CheckLimits checklimits(std::uint32_t frames)
{
    CheckLimits l;
    l.cpuseconds = 5 + long((frames + 19999u) / 20000u);
    l.wallseconds = 3.0 * double(l.cpuseconds) + 10;
    return l;
}

double leaseseconds(std::uint32_t frames) { return checklimits(frames).wallseconds + 60; }

namespace {

constexpr std::size_t outputlimit = 64 * 1024;

void closeall(int pipes[2])
{
    for (int i = 0; i < 2; ++i)
        if (pipes[i] >= 0) {
            ::close(pipes[i]);
            pipes[i] = -1;
        }
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void child(const char* const* argv, int out, int err, pid_t parent, const CheckLimits& limits)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent)
        ::_exit(127);
    const int null = ::open("/dev/null", O_RDONLY);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
        ::_exit(127);
    // Nothing else of the server's goes with it: its database, its sockets, its key.
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
        for (int fd = 3; fd < 65536; ++fd)
            ::close(fd);
    const rlimit cpu{rlim_t(limits.cpuseconds), rlim_t(limits.cpuseconds + 1)};
    const rlimit as{rlim_t(limits.memory), rlim_t(limits.memory)};
    const rlimit core{0, 0};
    if (::setrlimit(RLIMIT_CPU, &cpu) != 0 || ::setrlimit(RLIMIT_AS, &as) != 0 || ::setrlimit(RLIMIT_CORE, &core) != 0)
        ::_exit(127);
    // Signals the server blocks or ignores are the child's own again.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    const char* const env[] = {"LANG=C", nullptr};
    ::execve(argv[0], const_cast<char* const*>(argv), const_cast<char* const*>(env));
    ::_exit(127);
}

} // namespace

CheckRun runcheck(const std::string& checker, const std::string& file, std::uint32_t maxframes,
                  const CheckLimits& limits, const std::atomic<bool>& stop)
{
    CheckRun run;
    int out[2] = {-1, -1}, err[2] = {-1, -1};
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        run.error = std::string("no pipe for the checker: ") + std::strerror(errno);
        closeall(out);
        closeall(err);
        return run;
    }
    const std::string frames = std::to_string(maxframes);
    const char* argv[] = {checker.c_str(), "--verify", "--max-frames", frames.c_str(), file.c_str(), nullptr};
    const pid_t parent = ::getpid();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) {
        run.error = std::string("cannot start the checker: ") + std::strerror(errno);
        closeall(out);
        closeall(err);
        return run;
    }
    if (pid == 0)
        child(argv, out[1], err[1], parent, limits);
    ::close(out[1]);
    ::close(err[1]);
    out[1] = err[1] = -1;

    // Its output until both pipes close, or until the time is up or the worker stops.
    const auto deadline = start + std::chrono::duration<double>(limits.wallseconds);
    bool killed = false;
    auto kill = [&](CheckRun::Outcome why) {
        if (!killed) {
            ::kill(pid, SIGKILL);
            killed = true;
            run.outcome = why;
        }
    };
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* into[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        if (stop)
            kill(CheckRun::Outcome::stopped);
        if (std::chrono::steady_clock::now() >= deadline)
            kill(CheckRun::Outcome::timedout);
        const int n = ::poll(fds, 2, 100);
        if (n < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) {
                if (into[i]->size() < outputlimit)
                    into[i]->append(buf, std::size_t(got));
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    closeall(out);
    closeall(err);
    // Its end: it closed its output (it is ending, or it closed them and goes on: the same limits).
    int status = 0;
    rusage ru{};
    for (;;) {
        const pid_t got = ::wait4(pid, &status, killed ? 0 : WNOHANG, &ru);
        if (got == pid)
            break;
        if (got < 0 && errno != EINTR) {
            run.outcome = CheckRun::Outcome::failed;
            run.error = std::string("lost the checker: ") + std::strerror(errno);
            return run;
        }
        if (stop)
            kill(CheckRun::Outcome::stopped);
        else if (std::chrono::steady_clock::now() >= deadline)
            kill(CheckRun::Outcome::timedout);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    run.cpu = double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    if (killed)
        return run;
    if (WIFSIGNALED(status) && (WTERMSIG(status) == SIGXCPU || (WTERMSIG(status) == SIGKILL &&
                                                                 run.cpu >= double(limits.cpuseconds) - 0.5))) {
        run.outcome = CheckRun::Outcome::cpulimit;
        return run;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && run.out.empty() && run.err.empty()) {
        run.outcome = CheckRun::Outcome::failed;
        run.error = "cannot start the checker " + checker;
        return run;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 2 && run.err.rfind("usage: ", 0) == 0) {
        run.outcome = CheckRun::Outcome::failed;
        run.error = "the checker " + checker + " does not take --max-frames: it is older than the board";
        return run;
    }
    run.outcome = CheckRun::Outcome::finished;
    return run;
}

} // namespace board
