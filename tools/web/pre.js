// Runs before the game: the data folder /mindthefuse lives in the site's IndexedDB. It is read
// in before main() starts; the game's lock (platform/web/filelock.cpp) reads it back and writes
// it through around every save, so two tabs of the game merge their tables as two desktop copies
// do. Where the browser keeps no data for the site (storage blocked, no IndexedDB) the game plays
// on with the folder in memory, and the page is told (Module.mtfStorageFailed) to say so.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
    FS.mkdir('/mindthefuse');
    const failed = (what, e) => {
        console.warn('mindthefuse: ' + what + ': ' + e);
        if (Module.mtfStorageFailed) Module.mtfStorageFailed(String(e));
    };
    if (typeof indexedDB === 'undefined') {
        failed('cannot keep the data folder', 'this browser has no IndexedDB');
        return;
    }
    FS.mount(IDBFS, {}, '/mindthefuse');
    const sync = (populate) => new Promise((resolve, reject) =>
        FS.syncfs(populate, (err) => (err ? reject(err) : resolve())));
    Module.mtfStorage = {load: () => sync(true), save: () => sync(false), failed: failed};
    addRunDependency('mindthefuse-data');
    sync(true).catch((e) => failed('cannot read the data folder', e))
        .finally(() => removeRunDependency('mindthefuse-data'));
});
