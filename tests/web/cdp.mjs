// A headless Chromium driven through its DevTools protocol over a pipe (--remote-debugging-pipe):
// the system's browser, nothing downloaded, no package needed.
import {spawn} from 'node:child_process';
import {createServer} from 'node:http';
import {readFile} from 'node:fs/promises';
import {extname, join} from 'node:path';

// The files of folder `site` served on 127.0.0.1 at a free port: {origin, close}.
export async function serve(site) {
    const types = {'.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.png': 'image/png'};
    const server = createServer(async (req, res) => {
        const name = new URL(req.url, 'http://x').pathname.replace(/^\/+/, '') || 'index.html';
        try {
            if (name.split('/').includes('..')) throw new Error('outside the site');
            const body = await readFile(join(site, name));
            res.writeHead(200, {'Content-Type': types[extname(name)] ?? 'application/octet-stream'});
            res.end(body);
        } catch {
            res.writeHead(404);
            res.end();
        }
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    return {origin: `http://127.0.0.1:${server.address().port}`, close: () => server.close()};
}

export class Browser {
    // Starts `executable` headless with a profile in `profile` (kept between starts: a browser
    // restart finds the site's storage there).
    static async start(executable, profile, extra = []) {
        const b = new Browser();
        b.proc = spawn(executable, [
            '--headless=new', '--remote-debugging-pipe', '--no-sandbox', `--user-data-dir=${profile}`,
            '--use-gl=swiftshader', '--enable-unsafe-swiftshader', '--autoplay-policy=no-user-gesture-required',
            '--no-first-run', '--no-default-browser-check', '--disable-background-timer-throttling',
            '--disable-renderer-backgrounding', '--disable-backgrounding-occluded-windows',
            '--window-size=1280,1024', ...extra, 'about:blank',
        ], {stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe']});
        b.stderr = '';
        b.proc.stderr.on('data', (d) => { b.stderr += d; });
        b.next = 1;
        b.waiting = new Map();
        b.listeners = [];
        let pending = Buffer.alloc(0);
        b.proc.stdio[4].on('data', (chunk) => {
            pending = Buffer.concat([pending, chunk]);
            let end;
            while ((end = pending.indexOf(0)) >= 0) {
                const msg = JSON.parse(pending.subarray(0, end).toString('utf8'));
                pending = pending.subarray(end + 1);
                if (msg.id && b.waiting.has(msg.id)) {
                    const {resolve, reject, method} = b.waiting.get(msg.id);
                    b.waiting.delete(msg.id);
                    if (msg.error) reject(new Error(`${method}: ${msg.error.message}`));
                    else resolve(msg.result);
                } else if (msg.method) {
                    for (const l of b.listeners) l(msg);
                }
            }
        });
        b.exited = new Promise((resolve) => b.proc.on('exit', resolve));
        await b.send('Target.setDiscoverTargets', {discover: true});
        return b;
    }

    send(method, params = {}, sessionId = undefined) {
        const id = this.next++;
        const msg = {id, method, params};
        if (sessionId) msg.sessionId = sessionId;
        return new Promise((resolve, reject) => {
            this.waiting.set(id, {resolve, reject, method});
            this.proc.stdio[3].write(JSON.stringify(msg) + '\0');
        });
    }

    // A new tab at `url`, with its console and the browser's own messages to it (deprecations,
    // interventions) collected in page.console; `init`, when given, runs in every document of the
    // tab before the page's own scripts. Options: `screen`, the screen the tab emulates ({width,
    // height, deviceScaleFactor} in CSS pixels; touch: a touch screen and no mouse); `context`, a
    // browser context of newContext (a private window).
    async open(url, init = null, {screen = null, context = undefined} = {}) {
        const {targetId} = await this.send('Target.createTarget', {url: 'about:blank', browserContextId: context});
        const {sessionId} = await this.send('Target.attachToTarget', {targetId, flatten: true});
        const page = new Page(this, targetId, sessionId);
        this.listeners.push((msg) => {
            if (msg.sessionId !== sessionId) return;
            if (msg.method === 'Runtime.consoleAPICalled')
                page.console.push(msg.params.args.map((a) => a.value ?? a.description ?? '').join(' '));
            if (msg.method === 'Runtime.exceptionThrown')
                page.console.push('exception: ' + (msg.params.exceptionDetails.exception?.description ?? msg.params.exceptionDetails.text));
            if (msg.method === 'Log.entryAdded')
                page.console.push(`${msg.params.entry.source}: ${msg.params.entry.text}`);
        });
        await page.send('Runtime.enable');
        await page.send('Page.enable');
        await page.send('Log.enable');
        if (screen) await page.setscreen(screen);
        if (init) await page.send('Page.addScriptToEvaluateOnNewDocument', {source: init});
        await page.goto(url);
        return page;
    }

    // A browser context of its own, as a private window is: its storage in memory, gone with it.
    async newContext() {
        return (await this.send('Target.createBrowserContext')).browserContextId;
    }

    async close() {
        try {
            await Promise.race([this.send('Browser.close'), new Promise((r) => setTimeout(r, 3000))]);
        } catch {
            // already gone
        }
        const timer = setTimeout(() => this.proc.kill('SIGKILL'), 5000);
        await this.exited;
        clearTimeout(timer);
    }
}

export class Page {
    constructor(browser, targetId, sessionId) {
        this.browser = browser;
        this.targetId = targetId;
        this.sessionId = sessionId;
        this.console = [];
    }
    send(method, params = {}) { return this.browser.send(method, params, this.sessionId); }
    // The screen the tab emulates, at once (the page sees a resize and a new display scale); a
    // touch screen is a phone's (its browser's scroll bars over the page), and the page sees it
    // after a reload.
    async setscreen({touch = false, ...metrics}) {
        await this.send('Emulation.setDeviceMetricsOverride', {mobile: touch, ...metrics});
        await this.send('Emulation.setTouchEmulationEnabled', touch ? {enabled: true, maxTouchPoints: 5} : {enabled: false});
    }
    async goto(url) {
        const loaded = new Promise((resolve) => {
            const l = (msg) => {
                if (msg.sessionId === this.sessionId && msg.method === 'Page.loadEventFired') {
                    this.browser.listeners.splice(this.browser.listeners.indexOf(l), 1);
                    resolve();
                }
            };
            this.browser.listeners.push(l);
        });
        await this.send('Page.navigate', {url});
        await loaded;
    }
    async reload() {
        await this.goto(await this.eval('location.href'));
    }
    // The value of a JavaScript expression in the page (promises awaited).
    async eval(expression) {
        const r = await this.send('Runtime.evaluate', {expression, awaitPromise: true, returnByValue: true});
        if (r.exceptionDetails)
            throw new Error(`${expression}: ${r.exceptionDetails.exception?.description ?? r.exceptionDetails.text}`);
        return r.result.value;
    }
    // Waits until the expression is true (polling), or fails after `ms`.
    async until(expression, ms, what) {
        const end = Date.now() + ms;
        for (;;) {
            if (await this.eval(expression)) return;
            if (Date.now() > end) throw new Error(`${what} within ${ms / 1000} s`);
            await sleep(100);
        }
    }
    async mouse(type, x, y) {
        await this.send('Input.dispatchMouseEvent', {type, x, y, button: 'left', buttons: type === 'mousePressed' ? 1 : 0, clickCount: 1});
    }
    async click(x, y) {
        await this.mouse('mouseMoved', x, y);
        await this.mouse('mousePressed', x, y);
        await sleep(50);
        await this.mouse('mouseReleased', x, y);
    }
    // A key pressed and let go: `key` as the DOM names it, `code` the physical key, `vk` its
    // Windows key code, `text` what it types.
    async key(key, code, vk, text = undefined) {
        await this.send('Input.dispatchKeyEvent', {type: text ? 'keyDown' : 'rawKeyDown', key, code, windowsVirtualKeyCode: vk, text});
        await sleep(40);
        await this.send('Input.dispatchKeyEvent', {type: 'keyUp', key, code, windowsVirtualKeyCode: vk});
        await sleep(40);
    }
    async type(word) {
        for (const ch of word) {
            const up = ch.toUpperCase();
            await this.key(ch, /[A-Z]/i.test(ch) ? 'Key' + up : 'Digit' + ch, up.charCodeAt(0), ch);
        }
    }
    async screenshotpng() {
        const {data} = await this.send('Page.captureScreenshot', {format: 'png'});
        return Buffer.from(data, 'base64');
    }
    async close() { await this.browser.send('Target.closeTarget', {targetId: this.targetId}); }
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
