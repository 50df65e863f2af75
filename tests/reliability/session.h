#pragma once
// Helpers for the fault tests: a started game driven through its real screens, and a forked
// child that may run as an unprivileged user and reports back what went wrong.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/headless.h"
#include "scores/scores.h"
#include "screens/screens.h"
#include "shell/shell.h"
#include "tests/reliability/scorefile.h"

namespace reliability {

// The unprivileged user and group the permission tests run as when the tests run as root
// (root passes every permission check, so a read-only file would not stop it).
inline constexpr uid_t nobody = 65534;

// A started game (images loaded, table loaded from file) on the headless platform.
struct Session {
    platform::HeadlessBackend hb{1000};
    platform::Platform pf{hb};
    Game g{pf};

    explicit Session(const std::string& file)
    {
        hb.recording = false;
        g.hifile = file;
        startup(g);
    }

    // A game over with this score, as the real screens take it: the name entry (when the score
    // earns a place) gets the name typed and Return, then the title screen gets a click.
    // False when the screens did not finish within the scripted frames.
    bool endgame(int score, const std::string& name)
    {
        g.score = score;
        std::vector<platform::FrameInput> frames(24);
        for (unsigned char c : name)
            frames[1].typed.push_back(c);
        frames[1].typed.push_back(13);
        frames[12].clicks = 1;
        hb.setscript(std::move(frames));
        try {
            titlescreen(g);
        } catch (const platform::ScriptEnded&) {
            return false;
        }
        return true;
    }

    std::size_t warnings() const { return hb.warnings.size(); }
};

// The table with a new first place.
inline Table withtop(Table t, int score, const std::string& name)
{
    for (int i = Game::hicount - 1; i > 0; --i) {
        t.scores[std::size_t(i)] = t.scores[std::size_t(i - 1)];
        t.names[std::size_t(i)] = t.names[std::size_t(i - 1)];
    }
    t.scores[0] = score;
    t.names[0] = name;
    return t;
}

// Runs body in a forked child and returns its report: empty when every check held, else what
// failed (or that the child crashed or hung); "SKIP " and a reason when the case cannot be set
// up here. With asunprivileged and this process root, the child first drops to user and group
// 65534; run by anyone else it keeps its own user, whom permission bits already bind.
inline std::string inchild(bool asunprivileged, const std::function<std::string()>& body, int timeoutseconds = 120)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (pid == 0) {
        ::close(fds[0]);
        std::string report;
        if (asunprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0)) {
            report = std::string("SKIP cannot drop to user and group 65534: ") + std::strerror(errno);
        } else {
            try {
                report = body();
            } catch (const platform::ProgramEnded&) {
                report = "the program ended";
            } catch (const platform::ProgramFailed& f) {
                report = "the program failed: " + f.message;
            } catch (const std::exception& e) {
                report = std::string("exception: ") + e.what();
            }
        }
        report += '\n';  // so that an empty report is told from a child that died before writing
        const char* p = report.data();
        std::size_t n = report.size();
        while (n > 0) {
            const ssize_t w = ::write(fds[1], p, n);
            if (w <= 0)
                break;
            p += w;
            n -= std::size_t(w);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string out;
    bool hung = false;
    for (;;) {
        pollfd pfd{fds[0], POLLIN, 0};
        const int r = ::poll(&pfd, 1, timeoutseconds * 1000);
        if (r == 0) {
            hung = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (r < 0 && errno == EINTR)
            continue;
        char buf[512];
        const ssize_t got = ::read(fds[0], buf, sizeof buf);
        if (got <= 0)
            break;
        out.append(buf, std::size_t(got));
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (hung)
        return "the child hung for " + std::to_string(timeoutseconds) + " s";
    if (WIFSIGNALED(status))
        return std::string("the child died of signal ") + strsignal(WTERMSIG(status)) + "; it said: " + out;
    if (out.empty() || out.back() != '\n')
        return "the child ended without a report";
    out.pop_back();
    return out;
}

} // namespace reliability
