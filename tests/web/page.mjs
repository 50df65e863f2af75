// The browser build in Debian's headless Chromium, the page served on 127.0.0.1:
//   node page.mjs SITE_DIR OUT_DIR RECORDINGS_DIR [CHROMIUM]
// (RECORDINGS_DIR: recordings made on Linux, among them game1, cut-short and not-a-recording.)
// Prints "ok: ..." or "FAIL: ..." a check; leaves in OUT_DIR what the shell script compares with
// the Linux build: title.png (the canvas of the title screen) and the recordings read out of the
// page (replays/*.mtfr); and screen-*.png, the page as each emulated screen showed it.
import {mkdir, writeFile, rm} from 'node:fs/promises';
import {join, resolve} from 'node:path';
import {Browser, serve, sleep} from './cdp.mjs';

const [site, out, recordings, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
let failed = 0;
const ok = (what) => console.log(`ok: ${what}`);
const bad = (what) => { console.log(`FAIL: ${what}`); failed++; };
const check = (good, what, otherwise) => (good ? ok(what) : bad(otherwise ?? what));

const server = await serve(site);
const url = `${server.origin}/`;
const profile = join(out, 'profile');
await rm(profile, {recursive: true, force: true});
await mkdir(join(out, 'replays'), {recursive: true});

// The screens the page is looked at on: laptops at display scales 2 and 1.5 (the picture crisp,
// whole screen pixels to a game pixel) and a phone both ways (the picture smoothed into the
// width or the height; a touch screen and no mouse).
const laptop = {width: 1280, height: 720, deviceScaleFactor: 1.5};
const screens = [
    ['a laptop at display scale 2', {width: 1280, height: 720, deviceScaleFactor: 2}, 'crisp'],
    ['a phone upright', {width: 390, height: 844, deviceScaleFactor: 3, touch: true}, 'smooth'],
    ['a phone on its side', {width: 844, height: 390, deviceScaleFactor: 3, touch: true}, 'smooth'],
    ['a laptop at display scale 1.5', laptop, 'crisp'],
];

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
const lines = `[...document.querySelectorAll('#lines p')].map((p) => p.textContent)`;
const endedwhy = `document.getElementById('endedwhy').textContent`;
async function started(page) {
    try {
        await page.until(`${running} && ${lit} > 20`, 20000, 'no title screen drawn');
    } catch (e) {
        const state = await page.eval(`JSON.stringify({page: location.href, started: typeof Module !== 'undefined' && Module.calledRun === true, ended: window.mtfExitStatus})`);
        throw new Error(`${e.message} (${state}; console: ${page.console.join(' | ')})`);
    }
}
// Fingers on the touch screen, [x, y, id] each: all that are down (CDP releases those left out).
const touch = (page, type, points) => page.send('Input.dispatchTouchEvent', {type, touchPoints: points.map(([x, y, id]) => ({x, y, id}))});
const canvaspng = `document.getElementById('canvas').toDataURL('image/png').split(',')[1]`;
const enter = (page) => page.key('Enter', 'Enter', 13, '\r');
const escape = (page) => page.key('Escape', 'Escape', 27);
const centre = (page, id) => page.eval(`(() => { const r = document.getElementById('${id}').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
// The page's point nearest the middle of the game's pixel (x, y), in whole CSS pixels as a mouse
// gives them.
async function pixel(page, x, y) {
    const [left, top, width] = await page.eval(`(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return [r.left, r.top, r.width]; })()`);
    return [Math.round(left + (x + 0.5) * width / 640), Math.round(top + (y + 0.5) * width / 640)];
}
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
async function pickfile(page, file) {
    const {root} = await page.send('DOM.getDocument');
    const {nodeId} = await page.send('DOM.querySelector', {nodeId: root.nodeId, selector: '#pick'});
    await page.send('DOM.setFileInputFiles', {nodeId, files: [resolve(file)]});
}

// The canvas as the screen shows it, from a screenshot: where it is and how large (in the
// screen's pixels), the stage it is centred in, the share of lit pixels in each quarter, and how
// many of the screen's pixels differ from the game pixel they show when each game pixel takes
// `step` × `step` of them (the legend's glow, whose colour moves every second, left out; of a
// picture larger than the window, the part in the window, its scroll bars left out).
async function shown(page) {
    const {data} = await page.send('Page.captureScreenshot', {format: 'png'});
    const seen = JSON.parse(await page.eval(`(async () => {
        const img = new Image(); img.src = 'data:image/png;base64,${data}'; await img.decode();
        const c = document.createElement('canvas'); c.width = img.width; c.height = img.height;
        const x = c.getContext('2d', {willReadFrequently: true}); x.drawImage(img, 0, 0);
        const s = x.getImageData(0, 0, c.width, c.height).data;
        const cv = document.getElementById('canvas');
        const g = cv.getContext('2d').getImageData(0, 0, 640, 480).data;
        const r = cv.getBoundingClientRect(), st = document.getElementById('stage').getBoundingClientRect(), d = devicePixelRatio;
        const L = Math.round(r.left * d), T = Math.round(r.top * d), W = Math.round(r.width * d), H = Math.round(r.height * d);
        const step = W / 640;
        let differ = 0;
        const lit = [0, 0, 0, 0], n = [0, 0, 0, 0];
        const seenw = Math.floor(document.documentElement.clientWidth * d), seenh = Math.floor(document.documentElement.clientHeight * d);
        for (let y = 0; y < Math.min(H, seenh - T); y++) for (let xx = 0; xx < Math.min(W, seenw - L); xx++) {
            const si = ((T + y) * c.width + L + xx) * 4, q = (y < H / 2 ? 0 : 2) + (xx < W / 2 ? 0 : 1);
            n[q]++;
            if (s[si] + s[si + 1] + s[si + 2] > 60) lit[q]++;
            const gx = Math.floor(xx / step), gy = Math.floor(y / step);
            if (gx >= 425 && gx < 495 && gy >= 361 && gy < 431) continue;
            const gi = (gy * 640 + gx) * 4;
            if (s[si] !== g[gi] || s[si + 1] !== g[gi + 1] || s[si + 2] !== g[gi + 2]) differ++;
        }
        return JSON.stringify({rect: [L, T, W, H], stage: [Math.round(st.width * d), Math.round(st.height * d)], step, differ,
            lit: lit.map((v, i) => Math.round(100 * v / n[i])), css: [r.left, r.top], smooth: cv.classList.contains('smooth'),
            lines: ${lines}, ratio: d});
    })()`));
    return {...seen, png: Buffer.from(data, 'base64')};
}

let browser = await Browser.start(chromium, profile);
try {
    // ------------------------------------------------------------ the title screen, every screen
    const t0 = Date.now();
    const page = await browser.open(url, null, {screen: laptop});
    await started(page);
    ok(`the page shows the title screen (${((Date.now() - t0) / 1000).toFixed(1)} s after opening it)`);
    await sleep(1500);
    await writeFile(join(out, 'title.png'), Buffer.from(await page.eval(canvaspng), 'base64'));
    check(await page.eval(`document.title`) === 'Mind the Fuse!', 'the page is called "Mind the Fuse!"', `the page is called ${await page.eval('document.title')}`);

    // The screen changes under the page as it would when its window moves to another screen: the
    // picture follows each at once. (A touch screen, and its end, are seen after a reload.)
    let touched = false;
    for (const [name, screen, kind] of screens) {
        await page.setscreen(screen);
        if (!!screen.touch !== touched) {
            await page.reload();
            await started(page);
            touched = !!screen.touch;
        }
        await sleep(400);
        const s = await shown(page);
        const file = `screen-${name.replace(/[^a-z0-9.]+/g, '-')}.png`;
        await writeFile(join(out, file), s.png);
        const [L, T, W, H] = s.rect;
        const centred = Math.abs(2 * L + W - s.stage[0]) <= 4 && Math.abs(2 * T + H - s.stage[1]) <= 4;
        const fills = s.lit.every((p) => p > 50);
        const whole = Math.floor(Math.min(s.stage[0] / 640, s.stage[1] / 480));
        const right = kind === 'crisp'
            ? !s.smooth && s.step === whole && s.differ === 0 && Number.isInteger(s.css[0])
            : s.smooth && (Math.abs(W - s.stage[0]) <= 1 || Math.abs(H - s.stage[1]) <= 1);
        const touchline = s.lines.some((l) => /^By touch: left thumb steers/.test(l)) === !!screen.touch;
        check(centred && fills && right && touchline,
            `on ${name} the picture fills the canvas (each quarter lit), centred, ${kind === 'crisp' ? `${s.step} × ${s.step} screen pixels to a game pixel, each the game's own` : `smoothed into the ${W >= s.stage[0] - 1 ? 'width' : 'height'}`}` +
                `${screen.touch ? ', with the line of how to play by touch' : ''} (${file})`,
            `on ${name}: ${JSON.stringify({...s, png: undefined})}`);
    }

    // ------------------------------------------------------------ two thumbs on a phone
    // The name at the start by the page's letter buttons (a phone upright), then a game on the
    // phone on its side by two thumbs at once: a tap on the right half starts it, the left thumb
    // holds the stick to the left while the right drags the pointer; the game runs to its end and
    // its recording goes with the others to the Linux build's check. The stage neither scrolls nor
    // zooms, and the marks are drawn on the page's layer while the fingers are down.
    const phone = await browser.open(url, null, {screen: {width: 390, height: 844, deviceScaleFactor: 3, touch: true}});
    try {
        await started(phone);
        await phone.eval(zeros);
        await phone.reload();
        await phone.until(`${running} && document.getElementById('letters').classList.contains('shown')`, 20000, 'no letters at the name entry');
        const tap = async (x, y) => {
            await touch(phone, 'touchStart', [[x, y, 1]]);
            await sleep(60);
            await touch(phone, 'touchEnd', []);
            await sleep(120);
        };
        for (const c of ['T', 'X', 'rubout', 'C', 'H', 'enter']) await tap(...await phone.eval(`(() => {
            const r = document.querySelector('#keys button[data-char="${c}"]').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`));
        await phone.until(`!document.getElementById('letters').classList.contains('shown')`, 5000, 'the letters stayed after OK');
        await sleep(500);
        const named = names(await phone.eval(table));
        check(named.includes('TCH'), 'the name entry by the page\'s letter buttons (T, X, rub out, C, H, OK) stores TCH', `the letter buttons left ${named}`);

        await phone.setscreen({width: 844, height: 390, deviceScaleFactor: 3, touch: true});
        await sleep(400);
        const still = await phone.eval(canvaspng);
        await tap(700, 200);
        await sleep(500);
        const begun = still !== await phone.eval(canvaspng);
        const marklit = `(() => { const m = document.getElementById('marks'); if (!m.width) return 0; const d = m.getContext('2d').getImageData(0, 0, m.width, m.height).data;
            let n = 0; for (let i = 3; i < d.length; i += 4) if (d[i]) n++; return n; })()`;
        await touch(phone, 'touchStart', [[150, 200, 1]]);
        await touch(phone, 'touchStart', [[150, 200, 1], [650, 200, 2]]);
        let marked = 0;
        const t0 = Date.now();
        for (let i = 1; !(await phone.eval(`document.getElementById('letters').classList.contains('shown')`)) && Date.now() - t0 < 60000; i++) {
            await touch(phone, 'touchMove', [[150 - Math.min(i * 10, 70), 200, 1], [650 - 8 * (i % 20), 200, 2]]);
            if (i === 10) marked = await phone.eval(marklit);
            await sleep(50);
        }
        const seconds = (Date.now() - t0) / 1000;
        const view = await phone.eval(`[window.scrollX, window.scrollY, visualViewport.scale]`);
        await touch(phone, 'touchEnd', []);
        await sleep(300);
        const after = await phone.eval(marklit);
        await tap(...await phone.eval(`(() => { const r = document.querySelector('#keys button[data-char="enter"]').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`));
        await sleep(1000);
        const byfingers = await phone.eval(`Module.FS.readdir('/mindthefuse/replays').filter((n) => n.endsWith('.mtfr') && n !== 'last.mtfr')`);
        for (const f of byfingers)
            await writeFile(join(out, 'replays', `touch-${f}`), Buffer.from(await phone.eval(`Array.from(Module.FS.readFile('/mindthefuse/replays/${f}'))`)));
        check(begun && marked > 0 && after === 0 && seconds < 60 && byfingers.length > 0 && view[0] === 0 && view[1] === 0 && view[2] === 1,
            `two thumbs play a game on a phone on its side to its end in ${seconds.toFixed(1)} s (a tap starts it, the marks shown while the fingers are down), ` +
                'the page neither scrolls nor zooms, and the game is recorded',
            `two thumbs: ${JSON.stringify({begun, marked, after, seconds, recordings: byfingers, view})}`);
    } catch (e) {
        bad(`two thumbs on a phone: ${e.message} (${phone.console.join(' | ')})`);
    }
    await phone.close();

    // ------------------------------------------------------------ names, a game, the table kept
    // A name at the start (a table of zeros), a game started with a click on a chosen game pixel,
    // a name at its end.
    const first = await nameatstart(page, 'WEB');
    await page.click(...await pixel(page, 613, 457));
    await sleep(1000);
    const a = await page.eval(canvaspng);
    await sleep(500);
    check(a !== await page.eval(canvaspng), 'a click starts a game', 'the picture stood still after the click');
    // The sound, opened once the first frames were shown, plays after the click.
    const sound = await page.eval(`(() => { const s = Module.SDL2;
        return s && s.audio && s.audio.scriptProcessorNode ? s.audioContext.state : 'not open'; })()`);
    const silent = page.console.find((line) => line.includes('no sound'));
    check(sound === 'running' && !silent, 'the sound is open and running after the click', `the sound is ${sound} after the click${silent ? ': ' + silent : ''}`);
    // The name entry is black but for its text; the fuse ends a game within 55 s at the latest.
    await page.until(`${lit} < 5`, 70000, 'no name entry after the game');
    await page.type('TWO');
    await enter(page);
    await sleep(1000);
    await page.reload();
    await page.until(running, 20000, 'no game after the reload');
    const kept = names(await page.eval(table));
    check(first.includes('WEB') && kept.includes('TWO'), 'names saved at the start (WEB) and after a game (TWO) are in the table, also after a reload',
        `the table held ${first} after the first name and ${kept} after the game and a reload`);

    // A browser restart keeps the table and the recordings.
    await browser.close();
    browser = await Browser.start(chromium, profile);
    const again = await browser.open(url);
    await again.until(running, 20000, 'no game after the browser restart');
    await sleep(1500);
    const after = names(await again.eval(table));
    const files = await again.eval(`Module.FS.readdir('/mindthefuse/replays').filter((n) => n.endsWith('.mtfr'))`);
    check(after.includes('TWO') && files.length > 0, `after a browser restart the table and ${files.length} recordings are there`,
        `after a browser restart: table ${after}, recordings ${files}`);
    for (const f of files) {
        const bytes = Buffer.from(await again.eval(`Array.from(Module.FS.readFile('/mindthefuse/replays/${f}'))`));
        await writeFile(join(out, 'replays', f), bytes);
        // The game TWO entered began with the click on the game pixel (613, 457), on the screen
        // of display scale 1.5: its recording starts with the pointer there (docs/replays.md).
        if (f === 'last.mtfr') {
            const at = 8 + 2 + 1 + bytes[10] + 8 + 4 + 3 + 4 + 1 + 4 + 72 + 5 + 105;
            const pointer = [bytes.readInt32LE(at), bytes.readInt32LE(at + 4)];
            check(pointer[0] === 613 && pointer[1] === 457, 'the pointer lands on the game pixel under it at display scale 1.5 (613, 457)',
                `the click on the game pixel (613, 457) reached the game at (${pointer})`);
        }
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
    check(w1 !== title && w1 !== w2, 'R on the title screen plays a recorded game', 'R did not play a recorded game');
    await escape(again);
    await sleep(1000);

    // Each kept recording can be saved from the page as a file.
    const saved = await again.eval(`(async () => { const d = document.getElementById('kept'); d.open = true;
        await new Promise((r) => setTimeout(r, 300));
        const links = [...document.querySelectorAll('#files a')]; const same = [];
        for (const a of links) { const got = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
            const want = Module.FS.readFile('/mindthefuse/replays/' + a.download);
            same.push(got.length === want.length && got.every((b, i) => b === want[i])); }
        d.open = false; return [links.length, same.every(Boolean)]; })()`);
    check(saved[0] === files.length && saved[1], `"Your recorded games" offers the ${saved[0]} recordings as files, byte for byte`,
        `"Your recorded games" offered ${saved[0]} of ${files.length} recordings (the same bytes: ${saved[1]})`);
    // A new default table: the runs from here on start on the title screen.
    const fresh = `(async () => { Module.FS.unlink('/mindthefuse/highscores.dat'); await Module.mtfStorage.save(); return true; })()`;
    await again.eval(fresh);
    await again.reload();
    await started(again);

    // ------------------------------------------------------------ recording files picked
    // One is played as --watch plays it, in the page, after the game going on has closed; Escape
    // ends it, and "Play again" starts the game.
    await pickfile(again, join(recordings, 'game1'));
    await again.until(`${running} && Module.arguments.includes('--watch') && ${lit} > 20`, 20000, 'the picked recording did not play')
        .catch(async (e) => { throw new Error(`${e.message}: ${await again.eval(`JSON.stringify({st: window.mtfExitStatus, args: Module.arguments, lines: ${lines}, why: ${endedwhy}})`)} ${again.console.join(' | ')}`); });
    await sleep(1000);
    await escape(again);
    await again.until(`window.mtfExitStatus !== undefined`, 20000, 'watching game1 did not end');
    const [status, why] = await again.eval(`[window.mtfExitStatus, ${endedwhy}]`);
    await again.click(...await centre(again, 'again'));
    await again.until(`${running} && !Module.arguments.includes('--watch')`, 20000, 'no game after "Play again"');
    await started(again);
    check(status === 0 && why === 'The recorded game has been played.', 'a picked recording plays, and "Play again" starts the game after it',
        `watching game1: status ${status}, the page says ${why}`);
    // Files of every size that are not recordings get their line, the game going on: told by the
    // page at once (another kind of file, larger than any recording: 50 MB), or by the game's own
    // checks (a damaged one; one of 10 MB that begins as a recording does), after which the game
    // starts again.
    const big = Buffer.alloc(10 << 20);
    Buffer.from([0x89, 0x4d, 0x54, 0x46, 0x0d, 0x0a, 0x1a, 0x0a]).copy(big);
    await writeFile(join(out, 'ten.mtfr'), big);
    await writeFile(join(out, 'fifty.mtfr'), Buffer.alloc(50 << 20, 1));
    const refused = [
        [join(recordings, 'not-a-recording'), /^“not-a-recording” is not a recorded game of Mind the Fuse!$/, false],
        [join(out, 'fifty.mtfr'), /^“fifty.mtfr” is not a recorded game of Mind the Fuse! It is larger than any recorded game\.$/, false],
        [join(recordings, 'cut-short'), /^“cut-short” cannot be played: it is cut short .*\.$/, true],
        [join(out, 'ten.mtfr'), /^“ten.mtfr” cannot be played: it is damaged .*\.$/, true],
    ];
    for (const [file, want, bythegame] of refused) {
        const before = await again.eval(`window.mtfRun = Module; true`);
        await pickfile(again, file);
        let line = '';
        try {
            await again.until(`${lines}.some((l) => l.startsWith('“'))`, 20000, 'no line');
            await started(again);
            line = (await again.eval(lines)).find((l) => l.startsWith('“'));
        } catch (e) {
            line = e.message;
        }
        const same = await again.eval('window.mtfRun === Module');
        check(before && want.test(line) && same !== bythegame, `a picked file that is not a recording gets its line${bythegame ? ' from the game' : ''}: ${line}`,
            `picking ${file}: the page says "${line}" (the same run: ${same})`);
        await again.eval(`document.querySelector('#lines p[data-subject="file"]').remove(); true`);
    }
    await rm(join(out, 'ten.mtfr'));
    await rm(join(out, 'fifty.mtfr'));

    // ------------------------------------------------------------ two tabs, and one asleep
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
    await again.reload();
    await again.until(running, 20000, 'no game after the reload');
    const both = names(await again.eval(table));
    check(both.includes('AAA') && both.includes('BBB'), 'two pages saving at once keep both entries', `two pages saving at once left ${both}`);

    // A tab asleep in the background holding the lock (a page holding it for good): the entry's
    // save says another tab is saving; Escape keeps the entry waiting in the page, which says so;
    // once the other tab lets go, "Play again" saves it with the next entry.
    await again.eval(zeros);
    await again.reload();
    await again.until(running, 20000, 'no game before the sleeping tab');
    await other.eval(`navigator.locks.request('mindthefuse-data', () => new Promise((r) => { window.mtfLetGo = r; })); true`);
    await sleep(1500);
    await again.type('ZZZ');
    await enter(again);
    await again.until(`${lines}.includes('Another tab of the game is saving; trying again.')`, 5000, 'no line while another tab held the lock')
        .catch((e) => bad(e.message));
    await escape(again);
    await again.until(`window.mtfExitStatus !== undefined`, 10000, 'Escape did not end the game with a tab asleep');
    const asleep = await again.eval(`[window.mtfExitStatus, ${lines}.join(' ')]`);
    await other.eval('window.mtfLetGo(); true');
    await other.close();
    await again.click(...await centre(again, 'again'));
    await again.until(running, 20000, 'no game after "Play again" with an entry waiting');
    await sleep(1500);
    await again.type('NXT');
    await enter(again);
    await sleep(1000);
    await again.reload();
    await again.until(running, 20000, 'no game after the reload');
    const woke = names(await again.eval(table));
    check(asleep[0] === 0 && /holds the scores.*your high score \(ZZZ with 0\) waits in this page/.test(asleep[1]) && woke.includes('ZZZ') && woke.includes('NXT'),
        'an entry a sleeping tab kept from being saved waits in the page at Escape, which says so, and is saved after "Play again"',
        `with a tab asleep: status ${asleep[0]}, the page said "${asleep[1]}", the table then held ${woke}`);

    // Escape just after Enter (16 ms, while the save runs) ends the game, the name saved.
    await again.eval(zeros);
    await again.reload();
    await again.until(running, 20000, 'no game before Enter and Escape');
    await sleep(1500);
    await again.type('ESC');
    await again.send('Input.dispatchKeyEvent', {type: 'keyDown', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13, text: '\r'});
    await sleep(16);
    await again.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27});
    await sleep(40);
    await again.send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13});
    await again.send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'Escape', code: 'Escape', windowsVirtualKeyCode: 27});
    await again.until(`window.mtfExitStatus !== undefined`, 10000, 'Escape just after Enter did not end the game').catch((e) => bad(e.message));
    const quick = names(await again.eval(table));
    check(quick.includes('ESC'), 'Escape 16 ms after Enter ends the game with the name saved', `Escape 16 ms after Enter left ${quick}`);

    // Escape on the title screen ends the game; the picture stays, dimmed, and the page offers to
    // start again. A new default table first, for a start on the title screen.
    await again.eval(fresh);
    await again.reload();
    await started(again);
    await sleep(1000);
    await escape(again);
    await again.until(`window.mtfExitStatus !== undefined`, 10000, 'Escape did not end the game');
    const end = await again.eval(`[window.mtfExitStatus, getComputedStyle(document.getElementById('ended')).display !== 'none',
        getComputedStyle(document.getElementById('canvas')).opacity, ${lit}, ${endedwhy}]`);
    await again.click(...await centre(again, 'again'));
    await started(again);
    check(end[0] === 0 && end[1] && Number(end[2]) < 1 && end[3] > 20 && /^The game has ended\. Your scores are kept in this browser/.test(end[4]),
        'Escape ends the game with status 0, the last picture stays dimmed with the line that the scores are kept, and "Play again" starts it again',
        `Escape: ${JSON.stringify(end)}`);

    // ------------------------------------------------------------ keys and focus
    // In play, Tab leaves the game for the page's controls and the game pauses; keys pressed there
    // are the page's (Escape does not end the game); a click on the picture goes on. The canvas is
    // named for a screen reader; the page says without JavaScript what it needs.
    await again.click(...await pixel(again, 320, 240));
    await sleep(800);
    await again.key('Tab', 'Tab', 9);
    const tab1 = await again.eval('document.activeElement.id');
    await again.key('Tab', 'Tab', 9);
    const tab2 = await again.eval('document.activeElement.id');
    await escape(again);
    await sleep(700);
    const stillrunning = await again.eval(running);
    const paused = await again.eval(canvaspng);
    await sleep(300);
    const still = paused === await again.eval(canvaspng);
    await again.click(...await pixel(again, 320, 240));
    await sleep(500);
    const goes = paused !== await again.eval(canvaspng);
    const named = await again.eval(`document.getElementById('canvas').getAttribute('aria-label')`);
    const noscript = await again.eval(`document.querySelector('noscript').textContent`);
    check(tab1 === 'full' && tab2 === 'pick' && stillrunning && still && goes && /Mind the Fuse!/.test(named) && /needs JavaScript/.test(noscript),
        'in play Tab leaves the game (paused) for "Full screen" and "Watch a recording…", Escape there is not the game\'s, a click on the ' +
            'picture goes on; the canvas has a name, and <noscript> says what the game needs',
        `Tab: ${tab1}, then ${tab2}; the game ${stillrunning ? 'ran on' : 'ended'} after Escape on the controls; the picture ${still ? 'held' : 'moved'}, ` +
            `and ${goes ? 'moved' : 'held'} after a click; the canvas's name "${named}"; <noscript> "${noscript}"`);
    await escape(again);
    await again.until(`window.mtfExitStatus !== undefined`, 10000, 'Escape did not end the game once the picture had the focus again').catch((e) => bad(e.message));

    // ------------------------------------------------------------ what the address asks for
    // ?scale=2: twice its size (3 screen pixels to a game pixel at display scale 1.5), crisp; a
    // bad value: the largest that fits, and one line; the game plays either way.
    for (const [asked, step] of [['2', 3], ['abc', 2], ['0', 2], ['9', 2]]) {
        const p = await browser.open(`${url}?scale=${asked}`, null, {screen: laptop});
        try {
            await started(p);
            const s = await shown(p);
            const said = s.lines.find((l) => /scale/.test(l));
            check(s.step === step && s.differ === 0 && (asked === '2' ? !said : said?.includes(`“${asked}”`)),
                `?scale=${asked}: ${step} screen pixels to a game pixel${said ? `, and the line "${said}"` : ''}`,
                `?scale=${asked}: ${JSON.stringify({...s, png: undefined})}`);
        } catch (e) {
            bad(`?scale=${asked}: ${e.message}`);
        }
        await p.close();
    }
    // Opened as a file, as from an unpacked zip: the page says it must be served.
    const local = await browser.open(`file://${resolve(site)}/index.html`);
    const fromfile = await local.eval(endedwhy);
    check(/^This page must be served by a web server, not opened as a file: .*python3 -m http\.server/.test(fromfile), `opened as a file, the page says "${fromfile}"`);
    await local.close();

    // ------------------------------------------------------------ storage
    // Served over plain HTTP from another computer a page has no Web Locks (secure pages only): a
    // name is still kept.
    const nolocks = await browser.open(url, `Object.defineProperty(Navigator.prototype, 'locks', {get: () => undefined});`);
    await nolocks.until(running, 20000, 'no game without Web Locks');
    await nameatstart(nolocks, 'LCK');
    await nolocks.reload();
    await nolocks.until(running, 20000, 'no game without Web Locks after the second reload');
    const unlocked = names(await nolocks.eval(table));
    check(unlocked.includes('LCK'), 'without Web Locks (a page over plain HTTP) a name is still kept', `without Web Locks the table held ${unlocked} after a name and a reload`);
    await nolocks.close();

    // A private window: the game keeps its scores while the window lasts, and the page says that
    // a private window forgets them.
    const priv = await browser.open(url, null, {context: await browser.newContext()});
    try {
        await started(priv);
        const inprivate = await nameatstart(priv, 'PRV');
        await priv.reload();
        await priv.until(running, 20000, 'no game after a reload');
        await sleep(1000);
        await escape(priv);
        await priv.until(`window.mtfExitStatus !== undefined`, 10000, 'Escape did not end the game');
        const said = await priv.eval(endedwhy);
        check(inprivate.includes('PRV') && /a private window forgets them when it closes/.test(said), `in a private window the scores are kept while it lasts, and the page says "${said}"`,
            `in a private window: the table ${inprivate}, the page said "${said}"`);
    } catch (e) {
        bad(`in a private window: ${e.message}`);
    }
    await priv.close();

    // What the page says where the browser cannot run the game at all.
    const cases = [
        ['no WebAssembly SIMD', `WebAssembly.validate = () => false;`, /^This browser cannot run the game: it needs WebAssembly with SIMD/],
        ['the code does not compile', `WebAssembly.instantiateStreaming = WebAssembly.instantiate = () => Promise.reject(new WebAssembly.CompileError('invalid opcode'));`,
            /^The game could not be loaded in this browser: its code did not load\./],
    ];
    for (const [name, init, want] of cases) {
        const p = await browser.open(url, init);
        try {
            await p.until(`document.getElementById('ended').classList.contains('shown')`, 20000, 'nothing shown');
            const text = await p.eval(endedwhy);
            check(want.test(text), `${name}: the page says "${text}"`);
        } catch (e) {
            bad(`${name}: ${e.message}`);
        }
        await p.close();
    }

    const errors = [...page.console, ...again.console].filter((l) => /exception|abort|error|ExitStatus/i.test(l));
    check(errors.length === 0, 'nothing went wrong in the pages\' consoles (no uncaught ExitStatus at the ends of runs)', `the consoles: ${errors.join(' | ')}`);
} catch (e) {
    bad(e.message);
} finally {
    await browser.close();
}

// Site data blocked for every site (the browser's setting): the game plays with its data in
// memory, and the page says the browser keeps nothing for it, at the top and at the end.
const blocked = join(out, 'blocked');
await rm(blocked, {recursive: true, force: true});
await mkdir(join(blocked, 'Default'), {recursive: true});
await writeFile(join(blocked, 'Default', 'Preferences'), JSON.stringify({profile: {default_content_setting_values: {cookies: 2}}}));
browser = await Browser.start(chromium, blocked);
try {
    const p = await browser.open(url);
    await started(p);
    const top = (await p.eval(lines)).find((l) => /keeps no data/.test(l));
    await escape(p);
    await p.until(`window.mtfExitStatus !== undefined`, 10000, 'Escape did not end the game');
    const said = await p.eval(endedwhy);
    check(top === 'Your browser keeps no data for this site: your scores and recorded games last until the page is closed.' &&
        /^The game has ended\. This browser did not keep your scores/.test(said) && !p.console.some((l) => /exception|ExitStatus/.test(l)),
    `with site data blocked the game plays, and the page says "${top}", and at the end "${said}"`,
    `with site data blocked: "${top}", at the end "${said}" (console: ${p.console.join(' | ')})`);
} catch (e) {
    bad(`with site data blocked: ${e.message}`);
} finally {
    await browser.close();
    server.close();
}
process.exit(failed ? 1 : 0);
