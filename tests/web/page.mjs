// The browser build in Debian's headless Chromium, the page served on 127.0.0.1:
//   node page.mjs SITE_DIR OUT_DIR RECORDINGS_DIR [CHROMIUM]
// (RECORDINGS_DIR: recordings made on Linux, among them game1 and not-a-recording.)
// Prints "ok: ..." or "FAIL: ..." a check; leaves in OUT_DIR what the shell script compares with
// the Linux build: title.png (the canvas of the title screen) and the recordings read out of the
// page (replays/*.mtfr).
import {mkdir, writeFile, rm} from 'node:fs/promises';
import {join} from 'node:path';
import {Browser, serve, sleep} from './cdp.mjs';

const [site, out, recordings, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
let failed = 0;
const ok = (what) => console.log(`ok: ${what}`);
const bad = (what) => { console.log(`FAIL: ${what}`); failed++; };

const server = await serve(site);
const url = `${server.origin}/?scale=1`;
const profile = join(out, 'profile');
await rm(profile, {recursive: true, force: true});
await mkdir(join(out, 'replays'), {recursive: true});

// In the page: the canvas's share of pixels that are not black, in per cent.
const lit = `(() => { const c = document.getElementById('canvas'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 60) n++; return 100 * n / (d.length / 4); })()`;
const table = `(() => { try { return Array.from(Module.FS.readFile('/mindthefuse/highscores.dat')); } catch (e) { return null; } })()`;
const names = (bytes) => {
    const out = [];
    for (let i = 0; bytes && i < 15; i++) out.push(String.fromCharCode(...bytes.slice(1 + i * 7 + 4, 1 + i * 7 + 7)));
    return out;
};
// A table of 13 places of 1000 points and two of -1 and -2: the start's 0 asks for a name at once,
// and two entries of 0 each take a place without pushing out the other.
const zeros = `(async () => { const t = new Uint8Array(106); const v = new DataView(t.buffer); t[0] = 15;
    for (let i = 0; i < 15; i++) { v.setInt32(1 + i * 7, i < 13 ? 1000 : 12 - i, true); t.set([45, 45, 45], 1 + i * 7 + 4); }
    Module.FS.writeFile('/mindthefuse/highscores.dat', t); await Module.mtfStorage.save(); return true; })()`;
const running = `typeof Module !== 'undefined' && Module.calledRun === true && window.mtfExitStatus === undefined`;
async function started(page) {
    try {
        await page.until(`${running} && ${lit} > 20`, 20000, 'no title screen drawn');
    } catch (e) {
        const state = await page.eval(`JSON.stringify({page: location.href, started: typeof Module !== 'undefined' && Module.calledRun === true, ended: window.mtfExitStatus})`);
        throw new Error(`${e.message} (${state}; console: ${page.console.join(' | ')})`);
    }
}
const canvaspng = `document.getElementById('canvas').toDataURL('image/png').split(',')[1]`;
const enter = (page) => page.key('Enter', 'Enter', 13, '\r');
// A table of zeros, then `name` typed at the start's name entry: the table it leaves.
async function nameatstart(page, name) {
    await page.eval(zeros);
    await page.reload();
    await page.until(running, 20000, `no game after the reload (${name})`);
    await sleep(1500);
    await page.type(name);
    await enter(page);
    await sleep(1000);
    return names(await page.eval(table));
}

let browser = await Browser.start(chromium, profile);
try {
    // The title screen, as the Linux build draws it.
    const t0 = Date.now();
    const page = await browser.open(url);
    await started(page);
    ok(`the page shows the title screen (${((Date.now() - t0) / 1000).toFixed(1)} s after opening it)`);
    await sleep(1500);
    await writeFile(join(out, 'title.png'), Buffer.from(await page.eval(canvaspng), 'base64'));
    if (await page.eval(`document.title`) === 'Mind the Fuse!') ok('the page is called "Mind the Fuse!"');
    else bad(`the page is called ${await page.eval('document.title')}`);

    // A name at the start (a table of zeros), a game, a name at its end.
    const first = await nameatstart(page, 'WEB');
    const box = await page.eval(`(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return [r.left, r.top, r.width / 640]; })()`);
    const at = (x, y) => [box[0] + x * box[2], box[1] + y * box[2]];
    await page.click(...at(620, 460));
    await sleep(1000);
    const a = await page.eval(canvaspng);
    await sleep(500);
    if (a !== await page.eval(canvaspng)) ok('a click starts a game');
    else bad('the picture stood still after the click');
    // The sound, opened once the first frames were shown, plays after the click.
    const sound = await page.eval(`(() => { const s = Module.SDL2;
        return s && s.audio && s.audio.scriptProcessorNode ? s.audioContext.state : 'not open'; })()`);
    const silent = page.console.find((line) => line.includes('no sound'));
    if (sound === 'running' && !silent) ok('the sound is open and running after the click');
    else bad(`the sound is ${sound} after the click${silent ? ': ' + silent : ''}`);
    // The name entry is black but for its text; the fuse ends a game within 55 s at the latest.
    await page.until(`${lit} < 5`, 70000, 'no name entry after the game');
    await page.type('TWO');
    await enter(page);
    await sleep(1000);
    await page.reload();
    await page.until(running, 20000, 'no game after the reload');
    const kept = names(await page.eval(table));
    if (first.includes('WEB') && kept.includes('TWO'))
        ok('names saved at the start (WEB) and after a game (TWO) are in the table, also after a reload');
    else bad(`the table held ${first} after the first name and ${kept} after the game and a reload`);

    // A browser restart keeps the table and the recordings.
    await browser.close();
    browser = await Browser.start(chromium, profile);
    const again = await browser.open(url);
    await again.until(running, 20000, 'no game after the browser restart');
    await sleep(1500);
    const after = names(await again.eval(table));
    const files = await again.eval(`Module.FS.readdir('/mindthefuse/replays').filter((n) => n.endsWith('.mtfr'))`);
    if (after.includes('TWO') && files.length > 0) ok(`after a browser restart the table and ${files.length} recordings are there`);
    else bad(`after a browser restart: table ${after}, recordings ${files}`);
    for (const f of files) {
        const bytes = await again.eval(`Array.from(Module.FS.readFile('/mindthefuse/replays/${f}'))`);
        await writeFile(join(out, 'replays', f), Buffer.from(bytes));
    }

    // R watches the recorded games; Escape goes back to the title screen. (The table's places of
    // 0 points give every start a name entry: one is typed first.)
    await again.type('RST');
    await enter(again);
    await sleep(1500);
    const title = await again.eval(canvaspng);
    await again.key('r', 'KeyR', 82, 'r');
    await sleep(1500);
    const w1 = await again.eval(canvaspng);
    await sleep(500);
    const w2 = await again.eval(canvaspng);
    if (w1 !== title && w1 !== w2) ok('R on the title screen plays a recorded game');
    else bad('R did not play a recorded game');
    await again.key('Escape', 'Escape', 27);
    await sleep(1000);

    // Each kept recording can be saved from the page as a file.
    const saved = await again.eval(`(async () => { const d = document.getElementById('kept'); d.open = true;
        await new Promise((r) => setTimeout(r, 300));
        const links = [...document.querySelectorAll('#files a')]; const same = [];
        for (const a of links) { const got = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
            const want = Module.FS.readFile('/mindthefuse/replays/' + a.download);
            same.push(got.length === want.length && got.every((b, i) => b === want[i])); }
        d.open = false; return [links.length, same.every(Boolean)]; })()`);
    if (saved[0] === files.length && saved[1]) ok(`"Your recorded games" offers the ${saved[0]} recordings as files, byte for byte`);
    else bad(`"Your recorded games" offered ${saved[0]} of ${files.length} recordings (the same bytes: ${saved[1]})`);

    // A recording file picked on the page is played as --watch plays it; Escape ends that, and a
    // file that is not a recording is refused with the reason.
    for (const [file, want] of [[join(recordings, 'game1'), 0], [join(recordings, 'not-a-recording'), 1]]) {
        const {root} = await again.send('DOM.getDocument');
        const {nodeId} = await again.send('DOM.querySelector', {nodeId: root.nodeId, selector: '#pick'});
        await again.send('DOM.setFileInputFiles', {nodeId, files: [file]});
        await again.until(`location.search.includes('watch') && document.readyState === 'complete'`, 10000, 'no watching after a file was picked');
        if (want === 0) {
            await again.until(`${running} && ${lit} > 20`, 20000, 'the picked recording did not play');
            await sleep(1000);
            await again.key('Escape', 'Escape', 27);
        }
        await again.until(`window.mtfExitStatus !== undefined`, 20000, `watching ${file} did not end`);
        const [status, why] = await again.eval(`[window.mtfExitStatus, document.getElementById('endedwhy').textContent]`);
        if (status === want && (want === 0 || why.startsWith('cannot watch'))) ok(`a picked file ${want === 0 ? 'played' : 'that is not a recording was refused: ' + why}`);
        else bad(`picking ${file}: status ${status}, the page says ${why}`);
        const button = await again.eval(`(() => { const r = document.getElementById('again').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
        await again.click(...button);
        await again.until(`!location.search.includes('watch') && ${running}`, 20000, 'no game after "Play again"');
        await sleep(1500);
    }

    // Two pages at the name entry save at once: both entries are kept.
    await again.eval(zeros);
    await again.reload();
    const other = await browser.open(url);
    await again.until(running, 20000, 'no game in the first page');
    await other.until(running, 20000, 'no game in the second page');
    await sleep(1500);
    await again.type('AAA');
    await other.type('BBB');
    await Promise.all([enter(again), enter(other)]);
    await sleep(2000);
    await other.close();
    await again.reload();
    await again.until(running, 20000, 'no game after the reload');
    const both = names(await again.eval(table));
    if (both.includes('AAA') && both.includes('BBB')) ok('two pages saving at once keep both entries');
    else bad(`two pages saving at once left ${both}`);

    // Escape on the title screen ends the game; the page offers to start again. A new default
    // table first, for a start on the title screen.
    await again.eval(`(async () => { Module.FS.unlink('/mindthefuse/highscores.dat'); await Module.mtfStorage.save(); return true; })()`);
    await again.reload();
    await started(again);
    await sleep(1000);
    await again.key('Escape', 'Escape', 27);
    await again.until(`window.mtfExitStatus !== undefined`, 10000, 'Escape did not end the game');
    const status = await again.eval('window.mtfExitStatus');
    const shown = await again.eval(`getComputedStyle(document.getElementById('ended')).display !== 'none'`);
    const button = await again.eval(`(() => { const r = document.getElementById('again').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
    await again.click(...button);
    await again.until(running, 20000, 'no game after "Play again"');
    await started(again);
    if (status === 0 && shown) ok('Escape ends the game with status 0 and "Play again" starts it again');
    else bad(`Escape: status ${status}, the offer to start again ${shown ? 'shown' : 'not shown'}`);

    // Served over plain HTTP from another computer a page has no Web Locks (secure pages only): a
    // name is still kept.
    const nolocks = await browser.open(url, `Object.defineProperty(Navigator.prototype, 'locks', {get: () => undefined});`);
    await nolocks.until(running, 20000, 'no game without Web Locks');
    await nameatstart(nolocks, 'LCK');
    await nolocks.reload();
    await nolocks.until(running, 20000, 'no game without Web Locks after the second reload');
    const unlocked = names(await nolocks.eval(table));
    if (unlocked.includes('LCK')) ok('without Web Locks (a page over plain HTTP) a name is still kept');
    else bad(`without Web Locks the table held ${unlocked} after a name and a reload`);
    await nolocks.close();

    // What the page says where the browser keeps no data for it or cannot run the game at all.
    const cases = [
        ['storage blocked', `IDBFactory.prototype.open = function () { throw new DOMException('The user denied permission to access the database.', 'UnknownError'); };`,
            `${running} && ${lit} > 20 && !document.getElementById('storage').hidden`, `document.getElementById('storage').textContent`, /^This browser keeps no data for this page \(UnknownError: The user denied .*\): your scores/],
        ['no WebAssembly SIMD', `WebAssembly.validate = () => false;`,
            `document.getElementById('ended').style.display === 'block'`, `document.getElementById('endedwhy').textContent`, /^This browser cannot run the game: it needs WebAssembly with SIMD/],
        ['the code does not compile', `WebAssembly.instantiateStreaming = WebAssembly.instantiate = () => Promise.reject(new WebAssembly.CompileError('invalid opcode'));`,
            `document.getElementById('ended').style.display === 'block'`, `document.getElementById('endedwhy').textContent`, /^The game cannot run in this browser: .*invalid opcode/],
    ];
    for (const [name, init, until, said, want] of cases) {
        const p = await browser.open(url, init);
        try {
            await p.until(until, 20000, 'nothing shown');
            const text = await p.eval(said);
            if (want.test(text)) ok(`${name}: the page says "${text}"`);
            else bad(`${name}: the page says "${text}"`);
        } catch (e) {
            bad(`${name}: ${e.message}`);
        }
        await p.close();
    }

    const errors = [...page.console, ...again.console].filter((l) => /exception|abort|error/i.test(l));
    if (errors.length === 0) ok('nothing went wrong in the pages\' consoles');
    else bad(`the consoles: ${errors.join(' | ')}`);
} catch (e) {
    bad(e.message);
} finally {
    await browser.close();
    server.close();
}
process.exit(failed ? 1 : 0);
