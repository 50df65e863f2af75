// The lock of the high-score table in the browser. Every tab of the game has a file system of
// its own in memory, and the data folder lives in the site's IndexedDB: the lock is the browser's
// (the Web Locks API, one lock for every tab of the site), and under it the tab's data folder is
// first read back from IndexedDB, so that the merge sees what another tab saved; at release it is
// written through. Emscripten's flock does nothing. Where there is no browser (node, the replay
// tool) the files are the host's and nothing else locks them: the lock is taken at once. A page
// served over plain HTTP (not from this computer) has no Web Locks, which browsers give secure
// pages only: the folder is still read back and written through, with no lock across tabs; so it
// is where the browser refuses the lock. Where it keeps no data for the site at all, the folder
// lives in the tab's memory and nothing is locked.
#include "platform/files.h"

#include <emscripten.h>

#include <string>

namespace platform {

namespace {
// 1: taken (or nothing to lock), 0: not within waitms. The page hears of a lock held elsewhere
// and of its end (Module.mtfNote).
EM_ASYNC_JS(int, takeweblock, (int waitms), {
    const storage = Module.mtfStorage;
    if (!storage)
        return 1;  // nothing kept for the site: the folder lives in this tab's memory alone
    const note = (what) => { if (Module.mtfNote) Module.mtfNote(what); };
    const readback = async () => {
        try {
            await storage.load();
        } catch (e) {
            storage.failed('reading it back', e);
        }
    };
    if (typeof navigator === 'undefined' || !navigator.locks) {
        Module.mtfRelease = () => {};
        await readback();
        return 1;
    }
    // Held until releaseweblock: the request's callback returns a promise that only it settles.
    const hold = (lock) => {
        if (!lock)
            return false;  // not free, and not to be waited for
        return new Promise((release) => { Module.mtfRelease = release; });
    };
    // 'taken'; 'busy' (another tab holds it); 'refused' (the browser gives the site no lock: its
    // data is blocked, or the page is not a secure one).
    const got = await new Promise((resolve) => {
        const granted = (lock) => { resolve(lock ? 'taken' : 'busy'); return hold(lock); };
        const failed = (e) => resolve(e && e.name === 'AbortError' ? 'busy' : 'refused');
        if (waitms <= 0) {
            navigator.locks.request('mindthefuse-data', {ifAvailable: true}, granted).catch(failed);
            return;
        }
        const gaveup = new AbortController();
        const timer = setTimeout(() => gaveup.abort(), waitms);
        navigator.locks.request('mindthefuse-data', {signal: gaveup.signal}, (lock) => { clearTimeout(timer); return granted(lock); })
            .catch((e) => { clearTimeout(timer); failed(e); });
    });
    if (got === 'busy') {
        note('lock-busy');
        return 0;
    }
    if (got === 'refused')
        Module.mtfRelease = () => {};  // read back and written through all the same, without a lock
    else
        note('lock-free');
    await readback();
    return 1;
});

EM_ASYNC_JS(void, releaseweblock, (), {
    if (!Module.mtfRelease)
        return;
    try {
        await Module.mtfStorage.save();
    } catch (e) {
        Module.mtfStorage.failed('keeping it', e);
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
