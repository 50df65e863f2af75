// The board's page in Debian's headless Chromium: a real mindthefuse-board (on 127.0.0.1, serving the
// browser build under /play/, checking with the real mindthefuse-replay) at ORIGIN, with nothing on
// it yet.
//   node board.mjs ORIGIN RECORDINGS_DIR [CHROMIUM]
// (RECORDINGS_DIR: recordings made on Linux: game1, a game of 280 points in 3,159 frames; game4, 75
// points in 576 frames; cut-short.) Prints "ok: ..." or "FAIL: ..." a check.
import {mkdtemp, rm} from 'node:fs/promises';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {Browser, sleep} from './cdp.mjs';

const [origin, recordings, chromium = '/usr/bin/chromium'] = process.argv.slice(2);
let failed = 0;
const ok = (what) => console.log(`ok: ${what}`);
const bad = (what) => { console.log(`FAIL: ${what}`); failed++; };
const check = (good, what, otherwise) => (good ? ok(what) : bad(otherwise ?? what));

const rows = `[...document.querySelectorAll('#entries tr[data-id]')].map((r) => ({id: Number(r.dataset.id),
    name: r.querySelector('td.name').textContent, score: Number(r.querySelector('td.score').textContent),
    watch: r.querySelector('a[href^="/play/"]')?.getAttribute('href') ?? null}))`;
const verdict = `[document.getElementById('verdict').className, document.getElementById('verdict').textContent]`;
const total = `document.getElementById('total').textContent`;
const lines = `[...document.querySelectorAll('#lines p')].map((p) => p.textContent)`;
const running = `typeof Module !== 'undefined' && Module.calledRun === true && window.mtfExitStatus === undefined`;
const centre = (page, selector) => page.eval(`(() => { const r = document.querySelector('${selector}').getBoundingClientRect();
    return [r.left + r.width / 2, r.top + r.height / 2]; })()`);

// A file dragged from the desktop and dropped on the page's place for it.
async function drop(page, file) {
    const [x, y] = await centre(page, '#drop');
    const data = {items: [], files: [resolve(file)], dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop'])
        await page.send('Input.dispatchDragEvent', {type, x, y, data});
}
async function pick(page, file) {
    const {root} = await page.send('DOM.getDocument');
    const {nodeId} = await page.send('DOM.querySelector', {nodeId: root.nodeId, selector: '#file'});
    await page.send('DOM.setFileInputFiles', {nodeId, files: [resolve(file)]});
}
// The verdict once the page has one (not "waiting"), within 30 s.
async function decided(page) {
    await page.until(`!['', 'waiting'].includes(document.getElementById('verdict').className)`, 30000, 'no verdict');
    return page.eval(verdict);
}

const profile = await mkdtemp(join(tmpdir(), 'mtf-board-chromium-'));
const browser = await Browser.start(chromium, profile);
try {
    const page = await browser.open(`${origin}/`);
    const empty = await page.eval(`[${rows}.length, ${total}, document.getElementById('nowatch') === null]`);
    check(empty[0] === 0 && empty[1] === '0 games on the board.' && empty[2], 'the board\'s page shows an empty board',
        `the empty board: ${JSON.stringify(empty)}`);

    // A recording dropped on the page: sent, checked, and its verdict and place shown; the board
    // below has it at once.
    await drop(page, join(recordings, 'game1'));
    const first = await decided(page);
    const listed = await page.eval(`[${rows}, ${total}]`);
    const one = listed[0][0];
    check(first[0] === 'verified' && first[1] === 'Verified: 280 points in 0:52, place 1 on the board.' &&
        listed[0].length === 1 && one.score === 280 && listed[1] === '1 game on the board.',
    `a dropped recording gets its verdict ("${first[1]}") and its row on the board`,
    `a dropped recording: the verdict ${JSON.stringify(first)}, the board ${JSON.stringify(listed)}`);

    // What is no whole recording is refused with the board's line; a file picked instead of
    // dropped takes the same way.
    await drop(page, join(recordings, 'cut-short'));
    const refused = await decided(page);
    check(refused[0] === 'refused' && /cut short/.test(refused[1]), `a dropped file that is cut short is refused: "${refused[1]}"`,
        `a dropped file that is cut short: ${JSON.stringify(refused)}`);
    await pick(page, join(recordings, 'game4'));
    const second = await decided(page);
    check(second[0] === 'verified' && second[1] === 'Verified: 75 points in 0:09, place 2 on the board.',
        `a picked recording gets its verdict ("${second[1]}")`, `a picked recording: ${JSON.stringify(second)}`);

    // The page as the board writes it: both games, best first, each with Watch.
    await page.reload();
    const board = await page.eval(rows);
    check(board.length === 2 && board[0].score === 280 && board[1].score === 75 &&
        board.every((r) => r.watch === `/play/?board=${r.id}`), 'the board lists both games, best first, each with Watch',
    `the board: ${JSON.stringify(board)}`);

    // Watch opens the browser build on the game, which fetches it from the board and plays it with
    // --watch's checks to the end: the score it comes to is the one the board counted.
    const t0 = Date.now();
    await page.click(...await centre(page, `#entries tr[data-id="${board[1].id}"] a[href^="/play/"]`));
    await page.until(`location.pathname === '/play/' && ${running}`, 20000, 'Watch started no game');
    const args = await page.eval('Module.arguments');
    await page.until('window.mtfExitStatus !== undefined', 40000, 'the watched game did not end');
    const end = await page.eval(`[window.mtfExitStatus, document.getElementById('endedwhy').textContent, ${lines}]`);
    check(args.includes('--watch') && args.some((a) => a.endsWith(`mindthefuse-board-${board[1].id}.mtfr`)) && end[0] === 0 &&
        end[1] === 'The recorded game has been played.' && end[2].length === 0,
    `Watch plays the board's game in the browser build to its end with --watch's checks (${((Date.now() - t0) / 1000).toFixed(1)} s)`,
    `Watch: the run's arguments ${JSON.stringify(args)}, its end ${JSON.stringify(end)}`);

    // A game the board does not have: one line, and the game starts as usual.
    for (const [asked, want] of [['999', /^The board has no game 999 to watch/], ['x1', /^The address asks for the board's game “x1”/]]) {
        await page.goto(`${origin}/play/?board=${asked}`);
        try {
            await page.until(running, 20000, 'no game started');
            const said = (await page.eval(lines)).join(' | ');
            const watching = await page.eval(`Module.arguments.includes('--watch')`);
            check(want.test(said) && !watching, `?board=${asked}: the page says "${said}" and the game starts`,
                `?board=${asked}: the page says "${said}" (watching: ${watching})`);
        } catch (e) {
            bad(`?board=${asked}: ${e.message}`);
        }
    }
    const errors = page.console.filter((l) => /exception|abort|ExitStatus/i.test(l));
    check(errors.length === 0, 'nothing went wrong in the page\'s console', `the console: ${errors.join(' | ')}`);
} catch (e) {
    bad(e.message);
} finally {
    await browser.close();
    await rm(profile, {recursive: true, force: true});
}
process.exit(failed ? 1 : 0);
