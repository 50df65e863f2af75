// Runs before the game: the data folder /mindthefuse lives in the site's IndexedDB. It is read
// in before main() starts; the game's lock (platform/web/filelock.cpp) reads it back and writes
// it through around every save, so two tabs of the game merge their tables as two desktop copies
// do.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
    FS.mkdir('/mindthefuse');
    FS.mount(IDBFS, {}, '/mindthefuse');
    const sync = (populate) => new Promise((resolve, reject) =>
        FS.syncfs(populate, (err) => (err ? reject(err) : resolve())));
    Module.mtfStorage = {load: () => sync(true), save: () => sync(false)};
    addRunDependency('mindthefuse-data');
    sync(true).catch((e) => console.warn('mindthefuse: cannot read the data folder: ' + e))
        .finally(() => removeRunDependency('mindthefuse-data'));
});
