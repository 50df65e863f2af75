// The page around the game (tools/web/index.html). Its parts, each in a section below:
//   the page's lines    what the page tells the player, one line per subject, in plain words;
//   the picture         the canvas shown crisp at every display scale, centred, full screen;
//   keys and focus      the keys reach the game while its canvas has the focus, Tab leaves it;
//   runs of the game    each run a fresh instance of the game: at the start, at "Play again", for
//                       a recording to watch; what one run could not save waits for the next;
//   files               a recording file picked or dropped is played; the kept ones are offered;
//   a game of the board ?board=ID plays that game of the board that serves the page;
//   touch               two thumbs on the stage as the game's fingers, their marks, the name by touch;
//   the board           served by a board (under /play/): the games sent there, a switch for it,
//                       the day's challenge;
//   the start           what the browser must offer, then the game's script and the first run.
// The game's script and code are named by the page's <script> tag (data-game, data-wasm): the
// build names them by their content.
(function () {
    'use strict';
    const fieldw = 640, fieldh = 480;  // the game's picture, which the canvas holds pixel for pixel
    const canvas = document.getElementById('canvas');
    const stage = document.getElementById('stage');
    const code = {game: document.currentScript.dataset.game, wasm: document.currentScript.dataset.wasm};
    const query = new URLSearchParams(location.search);

    // ---------------------------------------------------------------- the page's lines
    // One line per subject over the top of the picture ('' takes it away); the picture's own place
    // (the ended box) for what ends a run or keeps the game from running at all.
    const lines = document.getElementById('lines');
    function say(subject, text) {
        let line = lines.querySelector(`p[data-subject="${subject}"]`);
        if (!text) {
            if (line) line.remove();
            return;
        }
        if (!line) {
            line = document.createElement('p');
            line.dataset.subject = subject;
            lines.appendChild(line);
        }
        line.textContent = text;
    }
    // text: a string, or strings and {code} parts (a command, shown as one).
    function showended(text, again) {
        const why = document.getElementById('endedwhy');
        why.textContent = '';
        for (const part of [].concat(text)) {
            if (typeof part === 'string') {
                why.append(part);
            } else {
                const code = document.createElement('code');
                code.textContent = part.code;
                why.append(code);
            }
        }
        document.getElementById('again').hidden = !again;
        document.getElementById('ended').classList.add('shown');
        canvas.classList.add('ended');
        document.title = 'Mind the Fuse! (ended)';
    }
    function hideended() {
        document.getElementById('ended').classList.remove('shown');
        canvas.classList.remove('ended');
        document.title = 'Mind the Fuse!';
    }
    // The game cannot run here at all: said in the picture's place, with nothing to start again.
    const cannot = (text) => showended(text, false);

    // ---------------------------------------------------------------- the picture
    // The canvas holds the field's 640 × 480 pixels one for one. The page shows each as a whole
    // number of the screen's own pixels (devicePixelRatio of them to a CSS pixel): the largest
    // number that fits the window, as long as that shows the picture at least at its own size
    // (640 × 480 CSS pixels); where the window has no room for that (a phone, a small window), the
    // picture takes the largest size that fits, smoothed. ?scale=N asks for a fixed step instead:
    // N times its own size, to the nearest whole number of screen pixels. The picture is centred,
    // at a place that is a whole screen pixel and, where a small step gives both, a whole CSS pixel
    // too: the browser gives the pointer in whole CSS pixels, and SDL maps it onto the canvas.
    let fixedstep = 0;
    if (query.has('scale')) {
        const asked = query.get('scale');
        if (/^[1-8]$/.test(asked)) fixedstep = Number(asked);
        else say('scale', `The address asks for the picture at scale “${asked}”, but the scale is a whole number ` +
            'from 1 to 8 (?scale=2): the picture takes the largest size that fits the window.');
    }
    // x (CSS pixels) moved to the nearest place that is whole in both kinds of pixel, or in the
    // screen's alone where no step up to 16 CSS pixels is.
    function snap(x, ratio) {
        for (let step = 1; step <= 16; step++) {
            if (Math.abs(step * ratio - Math.round(step * ratio)) < 1e-3) return Math.round(x / step) * step;
        }
        return Math.round(x * ratio) / ratio;
    }
    function fit() {
        const ratio = window.devicePixelRatio || 1;
        const full = document.fullscreenElement === stage;
        const areaw = full ? window.innerWidth : document.documentElement.clientWidth;
        const areah = full ? window.innerHeight : Math.max(window.innerHeight - 10, 240);
        const fits = Math.min(areaw * ratio / fieldw, areah * ratio / fieldh);
        let step = fixedstep ? Math.max(1, Math.round(fixedstep * ratio)) : Math.floor(fits);
        if (!fixedstep && step < ratio - 1e-3) step = 0;  // smaller than its own size: smoothed instead
        // The picture's size in the screen's pixels, then in CSS pixels.
        const w = step >= 1 ? fieldw * step : Math.floor(fieldw * fits);
        const h = step >= 1 ? fieldh * step : Math.floor(fieldh * fits);
        const cssw = w / ratio, cssh = h / ratio;
        canvas.classList.toggle('smooth', step < 1);
        canvas.style.width = cssw + 'px';
        canvas.style.height = cssh + 'px';
        const stageh = full ? areah : Math.max(areah, Math.ceil(cssh));
        stage.style.height = stageh + 'px';
        stage.style.minWidth = full ? '' : Math.ceil(cssw) + 'px';
        canvas.style.left = snap(Math.max(0, (areaw - cssw) / 2), ratio) + 'px';
        canvas.style.top = snap(Math.max(0, (stageh - cssh) / 2), ratio) + 'px';
    }
    // Again when the window, full screen or the display scale changes (a window moved to another
    // screen, the browser's zoom).
    function watchratio() {
        matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`).addEventListener('change', () => {
            fit();
            watchratio();
        }, {once: true});
    }
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    // The page's width changes without a resize when its scroll bar comes or goes.
    new ResizeObserver(fit).observe(document.documentElement);
    watchratio();
    function togglefull() {
        if (document.fullscreenElement) document.exitFullscreen();
        else stage.requestFullscreen().catch(() => {});
        canvas.focus();
    }
    document.getElementById('full').addEventListener('click', togglefull);

    // ---------------------------------------------------------------- keys and focus
    // SDL takes the keys on the canvas alone (SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT), and would keep
    // Tab too: Tab is stopped before it reaches SDL, and the browser moves the focus on as on any
    // page. F11 and Alt+Enter are the page's, anywhere: full screen must be asked for within the
    // key's own handler, which the game's loop is not.
    window.addEventListener('keydown', (e) => {
        if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) {
            e.preventDefault();
            e.stopImmediatePropagation();
            if (!e.repeat) togglefull();
        } else if (e.key === 'Tab' && e.target === canvas) {
            e.stopPropagation();
        }
    }, true);
    // The canvas losing the focus to the rest of the page is the game's window losing it: SDL
    // listens on the window, so the page tells it so. The game pauses as on the desktop, and a
    // click on the picture (which gives the focus back) goes on.
    // (The name entry's letters and keyboard on the stage are the game's own: no loss of focus.)
    canvas.addEventListener('blur', (e) => {
        if (e.relatedTarget && e.relatedTarget.closest('#letters')) return;
        if (document.hasFocus()) window.dispatchEvent(new FocusEvent('blur'));
    });
    canvas.addEventListener('focus', () => window.dispatchEvent(new FocusEvent('focus')));
    canvas.addEventListener('mousedown', () => canvas.focus());
    // The focus is drawn round the picture when Tab brought it there, not when the page or a
    // click gave it.
    let tabbed = false;
    document.addEventListener('keydown', (e) => { tabbed = e.key === 'Tab'; }, true);
    document.addEventListener('mousedown', () => { tabbed = false; }, true);
    canvas.addEventListener('focus', () => canvas.classList.toggle('tabbed', tabbed));
    canvas.addEventListener('blur', () => canvas.classList.remove('tabbed'));

    // ---------------------------------------------------------------- runs of the game
    // Each run is a fresh instance of the game's code (MindTheFuse(), from its script) on the same
    // canvas. Between runs the page keeps what the player must not lose: its lines, and the
    // high scores a run could not save (another tab held them; the game hands them over with
    // Module.mtfLeave), which the next run takes up and saves.
    let current = null;   // the run going on or last ended: {module, watch, lastline, running}
    let leftover = null;  // what the last run left for the next
    let following = null; // a recording to watch once the run going on has closed
    let storage = 'unknown';
    let kept = null;      // the last picture of a run that ended, shown dimmed

    // What the game and its data folder tell the page (tools/web/pre.js, platform/web/filelock.cpp).
    function note(what) {
        if (what === 'storage-kept') storage = 'kept';
        else if (what === 'storage-none') {
            storage = 'none';
            say('storage', 'Your browser keeps no data for this site: your scores and recorded games last until the page is closed.');
        } else if (what === 'storage-full' || what === 'storage-failed') {
            storage = 'failed';
            say('storage', `Your browser did not keep the last scores${what === 'storage-full' ? ' (its storage for this site is full)' : ''}: ` +
                'they last until the page is closed.');
        } else if (what === 'lock-busy') say('lock', 'Another tab of the game is saving; trying again.');
        else if (what === 'lock-free') say('lock', '');
    }
    // The line a run that ended by itself leaves.
    function endline(run, status) {
        if (run.watch) return status === 0 ? 'The recorded game has been played.' : verdict(run.watch.name, run.lastline);
        if (status !== 0) return failure(run.lastline);
        if (leftover) return 'The game has ended.';
        if (storage === 'kept') return 'The game has ended. Your scores are kept in this browser (a private window forgets them when it closes).';
        return 'The game has ended. This browser did not keep your scores: they are gone once the page is closed.';
    }
    // A failure's line as the game gave it, in the page's words: no folder of the page's own.
    function failure(line) {
        let text = (line || '').replace(/^mindthefuse: /, '').replace(/\/mindthefuse\/highscores\.dat\.lock/g, 'the scores')
            .replace(/\/mindthefuse\/highscores\.dat/g, 'the scores kept in this browser').replace(/\/mindthefuse\/replays\/\S+/g, 'a recording');
        if (!text) return 'The game stopped.';
        text = text.charAt(0).toUpperCase() + text.slice(1);
        return 'The game stopped: ' + (/[.!]$/.test(text) ? text : text + '.');
    }
    // Why a recording file cannot be played, from the game's "cannot watch FILE: why".
    function verdict(name, line) {
        const why = (line || '').replace(/^mindthefuse: cannot watch [^:]*: /, '');
        if (!why || why === line || /^not a recorded game/.test(why)) return `“${name}” is not a recorded game of Mind the Fuse!`;
        return `“${name}” cannot be played: it is ${why.replace(/[.!]$/, '')}.`;
    }

    function start(watch) {
        const args = query.has('mute') ? ['--mute'] : [];
        // The board the games go to: this page's, while its switch is on; else none.
        if (!watch) args.push('--board', board.url && board.sending() ? board.url : 'off');
        const path = watch ? '/tmp/' + watch.name.replace(/[^A-Za-z0-9._-]/g, '_') : null;
        if (watch) args.push('--watch', path);
        const run = {watch, lastline: '', running: true, started: false, t0: performance.now()};
        const module = {
            canvas,
            arguments: args,
            locateFile: (name) => (name === 'mindthefuse.wasm' ? code.wasm : name),
            print: (text) => console.log(text),
            printErr: (text) => {
                run.lastline = text;
                console.warn(text);
            },
            preRun: [() => {
                if (watch) {
                    module.FS.writeFile(path, watch.bytes);
                } else {
                    // Watching saves nothing: what waits goes to the next game.
                    module.mtfFromLastRun = leftover;
                    leftover = null;
                }
            }],
            onRuntimeInitialized: () => { run.started = true; },
            mtfNote: note,
            mtfHands: [],
            mtfMarks: drawmarks,
            mtfTyping: typing,
            // The entries this run could not save wait in the page for the next.
            mtfLeave: (bytes, summary) => {
                leftover = bytes;
                say('waiting', 'Another tab of the game holds the scores (it may be asleep in the background), so your ' +
                    `high score (${summary}) waits in this page: it is saved when you play again.`);
            },
            // Just before the game closes its window, which clears the canvas: the last picture stays.
            mtfEnding: () => {
                kept = null;
                if (canvas.width === 0 || canvas.height === 0) return;
                kept = document.createElement('canvas');
                kept.width = canvas.width;
                kept.height = canvas.height;
                kept.getContext('2d').drawImage(canvas, 0, 0);
            },
            onAbort: () => {
                run.running = false;
                window.mtfExitStatus = -1;
                if (!run.started) cannot('The game could not be loaded in this browser: its code did not load. Reloading the page may help.');
                else showended('The game stopped on an error in this browser.', true);
            },
            onExit: (status) => ended(run, status),
        };
        run.module = module;
        current = run;
        kept = null;
        hideended();
        if (!watch) say('waiting', '');
        window.mtfExitStatus = undefined;
        window.Module = module;  // the run going on, for the console (and the page's tests)
        MindTheFuse(module).catch(() => {});  // a failure to load is told through onAbort
        canvas.focus({preventScroll: true});
    }

    function ended(run, status) {
        run.running = false;
        clearmarks();
        typing(false);
        window.mtfExitStatus = status;
        say('lock', '');
        if (kept) {
            canvas.width = kept.width;
            canvas.height = kept.height;
            const ctx = canvas.getContext('2d');
            if (ctx) ctx.drawImage(kept, 0, 0);
        }
        if (following) {
            // Closed for a recording to watch.
            const watch = following;
            following = null;
            start(watch);
        } else if (run.watch && status !== 0) {
            // A file the game refused: said, and the game goes on.
            say('file', verdict(run.watch.name, run.lastline));
            start(null);
        } else {
            showended(endline(run, status), true);
        }
    }

    document.getElementById('again').addEventListener('click', () => {
        if (!current || !current.running) start(null);
    });
    // Entries that wait in the page are lost with it: the browser asks before it goes.
    window.addEventListener('beforeunload', (e) => {
        if (leftover) {
            e.preventDefault();
            e.returnValue = '';
        }
    });

    // ---------------------------------------------------------------- files
    // A recording file picked or dropped: what is plainly no recording (too large, another kind
    // of file) is said at once and the game goes on; anything else is played as --watch plays
    // it, with its checks, once the run going on has closed as the close button closes it.
    const largest = 16 * 1024 * 1024;  // the largest recording the game reads
    const magic = [0x89, 0x4d, 0x54, 0x46, 0x0d, 0x0a, 0x1a, 0x0a];
    async function watch(file) {
        if (!file) return;
        const notone = `“${file.name}” is not a recorded game of Mind the Fuse!`;
        if (file.size > largest) {
            say('file', `${notone} It is larger than any recorded game.`);
            return;
        }
        let bytes;
        try {
            bytes = new Uint8Array(await file.arrayBuffer());
        } catch (e) {
            say('file', `“${file.name}” could not be read.`);
            return;
        }
        if (bytes.length < magic.length || magic.some((b, i) => bytes[i] !== b)) {
            say('file', notone);
            return;
        }
        say('file', '');
        if (current && current.running) {
            following = {name: file.name, bytes};
            current.module.mtfCloseAsked = true;
        } else {
            start({name: file.name, bytes});
        }
    }
    const pick = document.getElementById('pick');
    pick.addEventListener('change', () => {
        watch(pick.files[0]);
        pick.value = '';
    });
    document.addEventListener('dragover', (e) => e.preventDefault());
    document.addEventListener('drop', (e) => {
        e.preventDefault();
        watch(e.dataTransfer.files[0]);
    });

    // The kept recordings, listed when the list is opened, each a link that saves it.
    const keptlist = document.getElementById('kept');
    keptlist.addEventListener('toggle', () => {
        const list = document.getElementById('files');
        for (const a of list.querySelectorAll('a')) URL.revokeObjectURL(a.href);
        list.textContent = '';
        if (!keptlist.open) return;
        const fs = current && current.module.FS;
        let names = [];
        try {
            names = fs.readdir('/mindthefuse/replays').filter((n) => n.endsWith('.mtfr')).sort().reverse();
        } catch (e) {
            // no game yet, or no folder yet: nothing recorded
        }
        if (names.length === 0) list.innerHTML = '<li>None yet: a game that makes the table is kept.</li>';
        for (const n of names) {
            const a = document.createElement('a');
            a.href = URL.createObjectURL(new Blob([fs.readFile('/mindthefuse/replays/' + n)], {type: 'application/octet-stream'}));
            a.download = n;
            a.textContent = n;
            const li = document.createElement('li');
            li.appendChild(a);
            list.appendChild(li);
        }
    });

    // ---------------------------------------------------------------- the board
    // A page a board serves (under /play/, its API beside it) sends the games there with fetch,
    // the same origin: the switch says so, on by default and remembered by the browser; off, the
    // run going on sends nothing more (the page stops it) and the next run has no board. The
    // Challenge button is C on the title screen. A page served anywhere else sends nothing.
    const board = {url: '', sending: () => false};
    // Settled once the page knows whether a board serves it: the first run waits for that.
    const boardknown = (function () {
        const toggle = document.getElementById('send');
        const button = document.getElementById('challenge');
        const remembered = 'mindthefuse-send';
        const stored = () => { try { return localStorage.getItem(remembered); } catch (e) { return null; } };
        board.sending = () => toggle.checked;
        toggle.checked = stored() !== 'off';
        const follow = () => {
            try { localStorage.setItem(remembered, toggle.checked ? 'on' : 'off'); } catch (e) { /* not kept */ }
            if (current && current.module && !toggle.checked) current.module.mtfSendOff = true;
            button.disabled = !toggle.checked;
            say('board', toggle.checked && current && current.running && current.module.mtfSendOff
                ? 'Your games are sent to this board again from the next run of the game (Play again).' : '');
        };
        toggle.addEventListener('change', follow);
        button.addEventListener('click', () => {
            if (!current || !current.running) return;
            current.module.mtfKeyAsked = 67;  // C
            canvas.focus({preventScroll: true});
        });
        if (!location.pathname.startsWith('/play/') || location.protocol === 'file:') return Promise.resolve();
        const root = location.origin;
        return fetch(root + '/api/v1/challenge', {cache: 'no-store', credentials: 'omit'})
            .then((r) => r.ok ? r.json() : null)
            .then((c) => {
                if (!c || typeof c.token !== 'string') return;
                board.url = root;
                document.getElementById('board').hidden = false;
                follow();
            }).catch(() => {});
    })();
    // ---------------------------------------------------------------- a game of the board
    // ?board=ID: the page is served by a board of proven scores (mindthefuse-board, under /play/)
    // and ID is one of its games: its recording is fetched from that board and played as a picked
    // file is, with --watch's checks. A fetch that fails is said in one line; the game then starts
    // as it does without the parameter.
    async function fromboard(id) {
        const shown = id.length > 24 ? id.slice(0, 24) + '…' : id;
        let line = '';
        if (!/^[1-9][0-9]{0,17}$/.test(id)) {
            line = `The address asks for the board's game “${shown}”, but the board's games are numbers (?board=17).`;
        } else {
            try {
                const answer = await fetch(`../api/v1/games/${id}.mtfr`, {cache: 'no-store'});
                if (answer.ok) {
                    // (what is plainly no recording is said by watch, and the game starts instead)
                    await watch(new File([await answer.arrayBuffer()], `mindthefuse-board-${id}.mtfr`));
                    if (!current) start(null);
                    return;
                }
                line = answer.status === 404 ? `The board has no game ${id} to watch: it is not on the board (or no longer).`
                    : `The board did not give game ${id} to watch (it answered ${answer.status}); reloading the page may help.`;
            } catch (e) {
                line = `Game ${id} could not be fetched: the board cannot be reached. Reloading the page may help.`;
            }
        }
        say('file', line);
        start(null);
    }

    // ---------------------------------------------------------------- touch
    // The stage is the player's two thumbs' (index.html: no scroll or zoom starts on it). Every
    // touch on it, on the picture or beside it, goes to the game as a finger (Module.mtfHands,
    // platform/sdl/sdlbackend.cpp): on the left half a stick that appears where the thumb lands,
    // on the right half a touchpad that drags the pointer, a short touch a click. Each finger
    // [kind (1 down, 2 moved, 3 up), id, x, y, ms, then the stage's w, h and the picture's x, y, w,
    // h on it], all in CSS pixels of the stage. The page's own buttons on the stage keep their
    // touches. The game says where the stick and the pointer are (Module.mtfMarks): the page draws
    // them faintly on a layer of its own over the stage, never into the game's picture.
    const marks = document.getElementById('marks');
    let touchedonce = false;
    function fingers(e) {
        if (e.target.closest && e.target.closest('button, input, label, #letters')) return;
        e.preventDefault();
        e.stopPropagation();  // SDL's own touches and the mouse the browser makes of them: none
        const run = current;
        if (!run || !run.running || !run.module.mtfHands) return;
        const st = stage.getBoundingClientRect(), pic = canvas.getBoundingClientRect();
        const kind = e.type === 'touchstart' ? 1 : e.type === 'touchmove' ? 2 : 3;
        // (when the touch happened, not when the page got to it: a busy page must not turn a tap into a hold)
        // A cancelled touch (the browser took it) ends as a long one: never a click.
        const ms = Math.round((e.timeStamp || performance.now()) - run.t0) + (e.type === 'touchcancel' ? 60000 : 0);
        for (const t of e.changedTouches) {
            run.module.mtfHands.push([kind, t.identifier, t.clientX - st.left, t.clientY - st.top, ms, st.width, st.height,
                pic.left - st.left, pic.top - st.top, pic.width, pic.height]);
        }
        if (kind === 3 && !touchedonce) {
            // Full screen at the first touch, where the browser allows it (a touch's end may ask).
            touchedonce = true;
            say('touch', '');
            if (!document.fullscreenElement && stage.requestFullscreen && coarse.matches) stage.requestFullscreen().catch(() => {});
        }
    }
    for (const type of ['touchstart', 'touchmove', 'touchend', 'touchcancel'])
        stage.addEventListener(type, fingers, {capture: true, passive: false});
    // stick: its base, the thumb and its radius (stage pixels); pointer: the game's pointer (field pixels).
    let lastmarks = [false, 0, 0, 0, 0, 0, false, 0, 0];
    function drawmarks(stick, bx, by, tx, ty, r, pointer, px, py) {
        lastmarks = [stick, bx, by, tx, ty, r, pointer, px, py];
        const ratio = window.devicePixelRatio || 1, st = stage.getBoundingClientRect();
        const w = Math.round(st.width * ratio), h = Math.round(st.height * ratio);
        if (marks.width !== w || marks.height !== h) {
            marks.width = w;
            marks.height = h;
        }
        const ctx = marks.getContext('2d');
        ctx.setTransform(1, 0, 0, 1, 0, 0);
        ctx.clearRect(0, 0, w, h);
        ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
        ctx.strokeStyle = ctx.fillStyle = 'rgba(255, 255, 255, 0.3)';
        if (stick) {
            const d = Math.hypot(tx - bx, ty - by), k = d > r ? r / d : 1;
            ctx.lineWidth = Math.max(2, r / 16);
            ctx.beginPath();
            ctx.arc(bx, by, r, 0, 2 * Math.PI);
            ctx.stroke();
            ctx.fillStyle = 'rgba(255, 255, 255, 0.22)';
            ctx.beginPath();
            ctx.arc(bx + (tx - bx) * k, by + (ty - by) * k, r * 0.4, 0, 2 * Math.PI);
            ctx.fill();
        }
        if (pointer) {
            const pic = canvas.getBoundingClientRect(), s = pic.width / fieldw;
            ctx.lineWidth = 2;
            ctx.beginPath();
            ctx.arc(pic.left - st.left + (px + 0.5) * s, pic.top - st.top + (py + 0.5) * s, Math.max(8, 6 * s), 0, 2 * Math.PI);
            ctx.stroke();
        }
    }
    const clearmarks = () => drawmarks(false, 0, 0, 0, 0, 0, false, 0, 0);
    // The stage resized (turned, full screen): the marks where the picture now is.
    new ResizeObserver(() => drawmarks(...lastmarks)).observe(stage);

    // The name entry by touch, while the game waits for a name (Module.mtfTyping): letter buttons
    // on the stage, the characters a name may hold (screens/screens.h), letters and figures first,
    // the signs a tap away; and a button that opens the phone's own keyboard on an input whose
    // characters, raised, go to the game if a name may hold them. Each as [4, code] (13 Enter, 8
    // rubs out).
    const namechars = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!@#$%^&*()-=_+[]{};\':,.<>/?|~"\\`';
    const letters = document.getElementById('letters'), keys = document.getElementById('keys');
    const typed = document.getElementById('typed');
    const give = (code) => {
        if (current && current.running && current.module.mtfHands) current.module.mtfHands.push([4, code]);
    };
    function keyboard(signs) {
        keys.textContent = '';
        const chars = signs ? namechars.slice(36) : namechars.slice(0, 36);
        const add = (label, title, act) => {
            const b = document.createElement('button');
            b.type = 'button';
            b.textContent = label;
            if (title) b.title = title;
            b.addEventListener('click', () => {
                act();
                if (document.activeElement === b) canvas.focus({preventScroll: true});
            });
            keys.appendChild(b);
            return b;
        };
        for (const c of chars) add(c, null, () => give(c.charCodeAt(0))).dataset.char = c;
        add(signs ? 'ABC' : '#+=', signs ? 'Letters and figures' : 'Signs', () => keyboard(!signs));
        add('⌫', 'Rub out', () => give(8)).dataset.char = 'rubout';
        add('⌨', 'The keyboard', () => typed.focus());
        add('OK', 'Store the name', () => give(13)).dataset.char = 'enter';
    }
    typed.addEventListener('input', () => {
        for (const ch of typed.value.toUpperCase()) if (namechars.includes(ch)) give(ch.charCodeAt(0));
        typed.value = '';
    });
    typed.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' || e.key === 'Backspace') {
            e.preventDefault();
            give(e.key === 'Enter' ? 13 : 8);
        }
    });
    // (On a screen that can be touched, or once it was: a keyboard's page keeps its picture whole.)
    function typing(on) {
        if (on) keyboard(false);
        letters.classList.toggle('shown', on && (coarse.matches || touchedonce));
        if (!on && letters.contains(document.activeElement)) canvas.focus({preventScroll: true});
    }

    // A visitor with a touch screen and no mouse is told in one line how to play (until the first
    // touch), and the page's help shows the touch controls.
    const fine = matchMedia('(any-pointer: fine)'), coarse = matchMedia('(any-pointer: coarse)');
    function touchonly() {
        const only = coarse.matches && !fine.matches;
        say('touch', only && !touchedonce ? 'By touch: left thumb steers, right thumb drags the pointer, a tap clicks.' : '');
        document.body.classList.toggle('touch', only);
    }
    fine.addEventListener('change', touchonly);
    coarse.addEventListener('change', touchonly);
    touchonly();

    // ---------------------------------------------------------------- the start
    fit();
    // Opened from a file (an unpacked zip): browsers load no WebAssembly from there.
    if (location.protocol === 'file:') {
        cannot(['This page must be served by a web server, not opened as a file: in its folder, run ',
            {code: 'python3 -m http.server --bind 127.0.0.1 8000'}, ' and open http://127.0.0.1:8000/']);
        return;
    }
    // The game's code uses WebAssembly's vector instructions (SIMD): a browser without them is told
    // so instead of being handed code it cannot compile.
    const simd = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
        65, 0, 253, 15, 253, 98, 11]);  // (func (result v128) (i8x16.popcnt (i8x16.splat (i32.const 0))))
    if (typeof WebAssembly !== 'object' || !WebAssembly.validate(simd)) {
        cannot('This browser cannot run the game: it needs WebAssembly with SIMD (Chrome or Edge 91, ' +
            'Firefox 89, Safari 16.4 or later).');
        return;
    }
    const script = document.createElement('script');
    script.src = code.game;
    script.onload = () => boardknown.then(() => (query.has('board') ? fromboard(query.get('board')) : start(null)));
    script.onerror = () => cannot('The game could not be loaded: its script did not come from the server. Reloading the page may help.');
    document.body.appendChild(script);
})();
