// Runs before the game: the data folder /mindthefuse lives in the site's IndexedDB. It is read
// in before main() starts; the game's lock (platform/web/filelock.cpp) reads it back and writes
// it through around every save, so two tabs of the game merge their tables as two desktop copies
// do. Where the browser keeps no data for the site (site data blocked, no IndexedDB) the game
// plays on with the folder in memory and nothing is synced. The page hears how it went through
// Module.mtfNote: 'storage-kept', 'storage-none' (nothing kept), 'storage-full' or
// 'storage-failed' (a save that did not reach the browser's storage). No destructuring here:
// Emscripten 3.1.6's minifier knows none.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
    FS.mkdir('/mindthefuse');
    const note = (what) => {
        if (Module.mtfNote) Module.mtfNote(what);
    };
    let idb = null;
    try {
        idb = typeof indexedDB === 'undefined' ? null : indexedDB;
    } catch (e) {
        // a browser that refuses the site its storage may throw at the very name
    }
    if (!idb) {
        console.warn('mindthefuse: no IndexedDB: the data folder is kept in memory');
        note('storage-none');
        return;
    }
    FS.mount(IDBFS, {}, '/mindthefuse');
    const sync = (populate) => new Promise((resolve, reject) => {
        try {
            FS.syncfs(populate, (err) => (err ? reject(err) : resolve()));
        } catch (e) {
            reject(e);
        }
    });
    const storage = {
        load: () => sync(true),
        save: () => sync(false),
        failed: (when, e) => {
            console.warn('mindthefuse: the data folder in IndexedDB, ' + when + ': ' + e);
            note(e && e.name === 'QuotaExceededError' ? 'storage-full' : 'storage-failed');
        },
    };
    addRunDependency('mindthefuse-data');
    sync(true).then(() => {
        Module.mtfStorage = storage;
        note('storage-kept');
    }, (e) => {
        console.warn('mindthefuse: the data folder cannot be read from IndexedDB (' + e + '): it is kept in memory');
        note('storage-none');
    }).then(() => removeRunDependency('mindthefuse-data'));
});
