// The page served by a real board (mindthefuse-board --page SITE_DIR on 127.0.0.1), in Debian's
// headless Chromium:
//   node sending.mjs BOARD_URL OUT_DIR [CHROMIUM]
// A game that enters the table is sent with fetch, verified by the board and placed on it; then
// "Today's challenge" and a click play the day's start, and that game lands on the day's board.
// Prints "ok: ..." or "FAIL: ..." a check.
import {rm} from 'node:fs/promises';
import {join} from 'node:path';
import {Browser, sleep} from './cdp.mjs';

const [board, out, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
const ok = (what) => console.log(`ok: ${what}`);
const bad = (what) => console.log(`FAIL: ${what}`);
const check = (good, what, otherwise) => (good ? ok(what) : bad(otherwise ?? what));

const api = async (path) => (await fetch(board + path, {signal: AbortSignal.timeout(10000)})).json();
// Polls the board until `test` holds of `path`'s answer; the last answer either way.
async function waitapi(path, test, ms) {
    const end = Date.now() + ms;
    for (;;) {
        const a = await api(path);
        if (test(a) || Date.now() > end) return a;
        await sleep(500);
    }
}

const lit = `(() => { const c = document.getElementById('canvas'); const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let n = 0; for (let i = 0; i < d.length; i += 4) if (d[i] + d[i + 1] + d[i + 2] > 60) n++; return 100 * n / (d.length / 4); })()`;
const running = `typeof Module !== 'undefined' && Module.calledRun === true && window.mtfExitStatus === undefined`;
// A table of 13 places of 1000 points and two of -1 and -2: the start asks for a name at once, and
// a game of 0 points still takes a place.
const zeros = `(async () => { const t = new Uint8Array(106); const v = new DataView(t.buffer); t[0] = 15;
    for (let i = 0; i < 15; i++) { v.setInt32(1 + i * 7, i < 13 ? 1000 : 12 - i, true); t.set([45, 45, 45], 1 + i * 7 + 4); }
    Module.FS.writeFile('/mindthefuse/highscores.dat', t); await Module.mtfStorage.save(); return true; })()`;
const enter = (page) => page.key('Enter', 'Enter', 13, '\r');
// The middle of element `id` in the window (which must show it).
const centre = (page, id) => page.eval(`(() => { const r = document.getElementById('${id}').getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()`);
// A click on the game's bottom-right corner: the game begins with the pointer far from the bomb,
// which soon reaches it.
async function play(page) {
    const [left, top, width] = await page.eval(`(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return [r.left, r.top, r.width]; })()`);
    await page.click(Math.round(left + 620.5 * width / 640), Math.round(top + 460.5 * width / 640));
}

// What the game and the page said (the browser's own remarks on the page's code left out).
const said = (page) => page.console.filter((l) => !/^(rendering|deprecation|intervention): /.test(l)).slice(-8).join(' | ');

const profile = join(out, 'board-profile');
await rm(profile, {recursive: true, force: true});
const browser = await Browser.start(chromium, profile);
const today = new Date().toISOString().slice(0, 10);
try {
    const page = await browser.open(`${board}/play/`, null, {screen: {width: 1280, height: 720, deviceScaleFactor: 1}});
    await page.until(`${running} && ${lit} > 20`, 30000, 'no title screen under /play/');
    const shown = await page.eval(`[!document.getElementById('board').hidden, document.getElementById('send').checked]`);
    check(shown[0] && shown[1], 'under /play/ of a board the page shows its switch, on, and "Today\'s challenge"',
        `under /play/ the board's part shown: ${shown[0]}, the switch on: ${shown[1]}`);

    // A game that enters the table: a name at the start (a table of zeros), a game, its name.
    await page.eval(zeros);
    await page.reload();
    await page.until(running, 30000, 'no game after the reload');
    await sleep(1500);
    await page.type('WEB');
    await enter(page);
    await sleep(1000);
    await play(page);
    await page.until(`${lit} < 5`, 70000, 'no name entry after the game');
    await page.type('PUT');
    await enter(page);
    const placed = await waitapi('/api/v1/board', (b) => b.entries?.some((e) => e.name === 'PUT'), 60000);
    const entry = placed.entries?.find((e) => e.name === 'PUT');
    const sub = entry ? await api(`/api/v1/submissions/${entry.id}`) : null;
    check(sub?.state === 'verified' && sub.place === entry.place && placed.total === 1,
        `the game PUT went from the page to the board, which verified it and placed it ${entry?.place}`,
        `the board: ${JSON.stringify(placed)}; the game: ${JSON.stringify(sub)}; console: ${said(page)}`);

    // Today's challenge: the page's button, then a click on the title screen.
    await page.until(`${lit} > 20`, 10000, 'no title screen after the name');
    // (The button is below the picture: scrolled to, pressed, and the page scrolled back.)
    await page.eval(`document.getElementById('challenge').scrollIntoView({block: 'center'})`);
    await page.click(...await centre(page, 'challenge'));
    await page.eval(`scrollTo(0, 0)`);
    await sleep(1500);
    await play(page);
    const end = Date.now() + 90000;
    let day;
    for (;;) {
        day = await api(`/api/v1/board?date=${today}`);
        if (day.total >= 1 || Date.now() > end) break;
        // A game of 0 points may take a place of the table, and asks for a name first.
        if (await page.eval(`${lit} < 5`)) {
            await page.type('DAY');
            await enter(page);
        }
        await sleep(1000);
    }
    const daily = day.entries?.[0] ? await api(`/api/v1/submissions/${day.entries[0].id}`) : null;
    check(day.total === 1 && daily?.state === 'verified' && daily.challenge?.date === today && daily.challenge?.place === 1,
        `"Today's challenge" in the page: the game landed first on the board of ${today}`,
        `the board of ${today}: ${JSON.stringify(day)}; the game: ${JSON.stringify(daily)}; console: ${said(page)}`);
} catch (e) {
    bad(`the page served by the board: ${e.message}`);
} finally {
    await browser.close();
    await rm(profile, {recursive: true, force: true});
}
