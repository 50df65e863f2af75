// The lock of the high-score table in the browser. Every tab of the game has a file system of
// its own in memory, and the data folder lives in the site's IndexedDB: the lock is the browser's
// (the Web Locks API, one lock for every tab of the site), and under it the tab's data folder is
// first read back from IndexedDB, so that the merge sees what another tab saved; at release it is
// written through. Emscripten's flock does nothing. Where there is no browser (node, the replay
// tool) the files are the host's and nothing else locks them: the lock is taken at once. A page
// served over plain HTTP (not from this computer) has no Web Locks, which browsers give secure
// pages only: the folder is still read back and written through, with no lock across tabs.
#include "platform/files.h"

#include <emscripten.h>

#include <string>

namespace platform {

namespace {
// 1: taken, 0: not within waitms.
EM_ASYNC_JS(int, takeweblock, (int waitms), {
    if (!Module.mtfStorage)
        return 1;
    if (typeof navigator === 'undefined' || !navigator.locks) {
        Module.mtfRelease = () => {};
        try {
            await Module.mtfStorage.load();
        } catch (e) {
            Module.mtfStorage.failed('cannot read the data folder back', e);
        }
        return 1;
    }
    // Held until releaseweblock: the request's callback returns a promise that only it settles.
    const hold = (lock) => {
        if (!lock)
            return false;  // not free, and not to be waited for
        return new Promise((release) => { Module.mtfRelease = release; });
    };
    const taken = await new Promise((resolve) => {
        const granted = (lock) => { resolve(!!lock); return hold(lock); };
        if (waitms <= 0) {
            navigator.locks.request('mindthefuse-data', {ifAvailable: true}, granted).catch(() => resolve(false));
            return;
        }
        const gaveup = new AbortController();
        const timer = setTimeout(() => gaveup.abort(), waitms);
        navigator.locks.request('mindthefuse-data', {signal: gaveup.signal}, (lock) => { clearTimeout(timer); return granted(lock); })
            .catch(() => resolve(false));
    });
    if (!taken)
        return 0;
    try {
        await Module.mtfStorage.load();
    } catch (e) {
        Module.mtfStorage.failed('cannot read the data folder back', e);
    }
    return 1;
});

EM_ASYNC_JS(void, releaseweblock, (), {
    if (!Module.mtfRelease)
        return;
    try {
        await Module.mtfStorage.save();
    } catch (e) {
        Module.mtfStorage.failed('cannot keep the data folder', e);
    }
    const release = Module.mtfRelease;
    Module.mtfRelease = null;
    release();
});
} // namespace

bool FileLock::take(const std::string& lockfile, int waitms, std::string& error)
{
    release();
    if (takeweblock(waitms) == 1) {
        handle_ = 1;
        return true;
    }
    error = "waited " + std::to_string(waitms) + " ms for the lock " + lockfile + ", which the game in another tab holds";
    return false;
}

void FileLock::release()
{
    if (handle_ != -1)
        releaseweblock();
    handle_ = -1;
}

} // namespace platform
