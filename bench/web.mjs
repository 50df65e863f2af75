// The browser build's figures in Debian's headless Chromium (figures printed, nothing asserted):
//   node bench/web.mjs [BUILD_WEB_DIR] [SECONDS]
// The page served on 127.0.0.1; the first title frame after navigation (the canvas polled every
// 10 ms), then frames a second (the canvas updates SDL makes, counted by wrapping putImageData)
// and the share of one core all of Chromium's processes take, on the title screen and in play
// (the pointer circling, as in typical play), over SECONDS each (default 10). Then the typical
// and the worst play scene (bench/scene.h, held frame after frame: mtf-bench-scene, which
// tools/web/build makes) at the game's pace, on SDL's software renderer and on WebGL.
import {readFile, readdir, writeFile} from 'node:fs/promises';
import {join} from 'node:path';
import {Browser, serve, sleep} from '../tests/web/cdp.mjs';

const [dir = 'build-web', seconds = '10'] = process.argv.slice(2);
const site = join(dir, 'site');
const server = await serve(site);

// Processor time of every process of this Chromium (its children by parent id), in clock ticks.
async function cputicks(root) {
    const stats = new Map();
    for (const p of await readdir('/proc')) {
        if (!/^\d+$/.test(p)) continue;
        try {
            const s = (await readFile(`/proc/${p}/stat`, 'utf8')).split(') ')[1].split(' ');
            stats.set(+p, {ppid: +s[1], ticks: +s[11] + +s[12]});
        } catch {
            // gone meanwhile
        }
    }
    const ours = new Set([root]);
    for (let grew = true; grew;) {
        grew = false;
        for (const [pid, s] of stats) if (!ours.has(pid) && ours.has(s.ppid)) { ours.add(pid); grew = true; }
    }
    let t = 0;
    for (const pid of ours) t += stats.get(pid)?.ticks ?? 0;
    return t;
}

const browser = await Browser.start('/usr/bin/chromium', `/tmp/mtf-bench-web-${process.pid}`);
try {
    const {targetId} = await browser.send('Target.createTarget', {url: 'about:blank'});
    const {sessionId} = await browser.send('Target.attachToTarget', {targetId, flatten: true});
    const send = (m, p = {}) => browser.send(m, p, sessionId);
    const evaluate = async (e) => (await send('Runtime.evaluate', {expression: e, returnByValue: true, awaitPromise: true})).result.value;
    await send('Page.enable');
    await send('Page.addScriptToEvaluateOnNewDocument', {source: `window.mtfFrames = 0;
        const put = CanvasRenderingContext2D.prototype.putImageData;
        CanvasRenderingContext2D.prototype.putImageData = function (...a) { window.mtfFrames++; return put.apply(this, a); };`});
    await send('Page.navigate', {url: `${server.origin}/`});
    let first = null;
    for (let i = 0; i < 1000 && first === null; i++) {
        first = await evaluate(`window.mtfFrames > 0 ? performance.now() : null`);
        if (first === null) await sleep(10);
    }
    console.log(`first title frame: ${(first / 1000).toFixed(2)} s after navigation`);
    const measure = async (what, during = async () => {}) => {
        const f0 = await evaluate('window.mtfFrames'), c0 = await cputicks(browser.proc.pid), t0 = Date.now();
        await during();
        const f1 = await evaluate('window.mtfFrames'), c1 = await cputicks(browser.proc.pid), t1 = Date.now();
        const s = (t1 - t0) / 1000;
        console.log(`${what}: ${((f1 - f0) / s).toFixed(1)} frames/s, Chromium ${((c1 - c0) / s).toFixed(0)} % of one core`);
    };
    await sleep(2000);
    await measure('title screen', () => sleep(seconds * 1000));
    // Game pixels to the page's (the page shows the field at a whole scale).
    const box = await evaluate(`(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return [r.left, r.top, r.width / 640]; })()`);
    const mouse = (type, x, y) => send('Input.dispatchMouseEvent', {type, x: box[0] + x * box[2], y: box[1] + y * box[2], button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1});
    await mouse('mouseMoved', 620, 460);
    await mouse('mousePressed', 620, 460);
    await mouse('mouseReleased', 620, 460);
    await sleep(1000);
    await measure('typical play (the pointer circling)', async () => {
        const end = Date.now() + seconds * 1000;
        for (let a = 0; Date.now() < end; a += 0.05) {
            await mouse('mouseMoved', 320 + 150 * Math.cos(a), 240 + 150 * Math.sin(a));
            await sleep(16);
        }
    });
    // The play scenes, on a page of their own: frames a second as the program counts them.
    await writeFile(join(dir, 'bench-scene.html'), `<!doctype html><canvas id="canvas" width="640" height="480"></canvas>
<script>const q = new URLSearchParams(location.search);
var Module = {canvas: document.getElementById('canvas'), arguments: [q.get('scene'), '${seconds * 60}'],
  print: (t) => { window.mtfScene = t; }, printErr: (t) => console.warn(t),
  preRun: [() => { ENV.SDL_RENDER_DRIVER = q.get('renderer'); }]};</script><script src="mtf-bench-scene.js"></script>`);
    const bench = await serve(dir);
    for (const renderer of ['software', 'opengles2']) {
        for (const scene of ['typical', 'worst']) {
            await send('Page.navigate', {url: `${bench.origin}/bench-scene.html?scene=${scene}&renderer=${renderer}`});
            await sleep(3000);
            const c0 = await cputicks(browser.proc.pid), t0 = Date.now();
            let line = null;
            while (!line && Date.now() - t0 < seconds * 4000) {
                await sleep(200);
                line = await evaluate('window.mtfScene ?? null');
            }
            const s = (Date.now() - t0) / 1000, c1 = await cputicks(browser.proc.pid);
            const [, , got, rate] = (line ?? 'scene ? ? ?').split(' ');
            console.log(`${scene} scene, ${renderer} (SDL: ${got}): ${rate} frames/s, Chromium ${((c1 - c0) / s).toFixed(0)} % of one core`);
        }
    }
    bench.close();
} finally {
    await browser.close();
    server.close();
}
