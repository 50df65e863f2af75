// The page around the game: the command line from the address (?mute, ?scale=2), the canvas
// scaled by whole steps to the browser window (crisp, centred, black around), full screen with
// F11, Alt+Enter and a button, a way to start again once the game has ended, the kept recordings
// saved as files, and a recording file picked or dropped played as --watch plays it.
(function () {
    'use strict';
    const canvas = document.getElementById('canvas');
    const stage = document.getElementById('stage');
    const args = [];
    const query = new URLSearchParams(location.search);
    for (const [name, value] of query) {
        if (name === 'mute') args.push('--mute');
        else if (name === 'scale') args.push('--scale', value);
    }
    // A recording to watch comes through the tab's session storage and a reload with ?watch.
    const watched = query.has('watch') ? sessionStorage.getItem('mindthefuse-watch') : null;
    let watchname = null;
    if (watched) {
        const {name, data} = JSON.parse(watched);
        watchname = '/tmp/' + name.replace(/[^A-Za-z0-9._-]/g, '_');
        args.push('--watch', watchname);
        window.mtfWatchBytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    }
    function watch(file) {
        if (!file) return;
        if (file.size > 16 * 1024 * 1024) {
            alert(file.name + ' is too large for a recording.');
            return;
        }
        file.arrayBuffer().then((buf) => {
            let text = '';
            const bytes = new Uint8Array(buf);
            for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
            sessionStorage.setItem('mindthefuse-watch', JSON.stringify({name: file.name, data: btoa(text)}));
            const to = new URL(location.href);
            to.searchParams.set('watch', '');
            location.href = to.toString();
        });
    }
    document.getElementById('pick').addEventListener('change', (e) => watch(e.target.files[0]));
    document.addEventListener('dragover', (e) => e.preventDefault());
    document.addEventListener('drop', (e) => {
        e.preventDefault();
        watch(e.dataTransfer.files[0]);
    });

    // The kept recordings, listed when the list is opened, each a link that saves it.
    const kept = document.getElementById('kept');
    kept.addEventListener('toggle', () => {
        const list = document.getElementById('files');
        for (const a of list.querySelectorAll('a')) URL.revokeObjectURL(a.href);
        list.textContent = '';
        if (!kept.open) return;
        let names = [];
        try {
            names = Module.FS.readdir('/mindthefuse/replays').filter((n) => n.endsWith('.mtfr')).sort().reverse();
        } catch (e) {
            // no folder yet: nothing recorded
        }
        if (names.length === 0) list.innerHTML = '<li>None yet: a game that makes the table is kept.</li>';
        for (const n of names) {
            const a = document.createElement('a');
            a.href = URL.createObjectURL(new Blob([Module.FS.readFile('/mindthefuse/replays/' + n)], {type: 'application/octet-stream'}));
            a.download = n;
            a.textContent = n;
            const li = document.createElement('li');
            li.appendChild(a);
            list.appendChild(li);
        }
    });

    // The largest whole scale of the canvas that fits the space (at least 1, shrunk below 1 only
    // when even 1 does not fit).
    function fit() {
        const full = document.fullscreenElement === stage;
        const w = full ? window.innerWidth : document.documentElement.clientWidth;
        const h = full ? window.innerHeight : window.innerHeight - 10;
        stage.style.height = full ? '' : Math.max(h, 240) + 'px';
        const k = Math.max(1, Math.floor(Math.min(w / canvas.width, h / canvas.height)));
        const s = Math.min(k, w / canvas.width, h / canvas.height) >= 1 ? k : Math.min(w / canvas.width, h / canvas.height);
        canvas.style.width = Math.floor(canvas.width * s) + 'px';
        canvas.style.height = Math.floor(canvas.height * s) + 'px';
    }
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    new MutationObserver(fit).observe(canvas, {attributes: true, attributeFilter: ['width', 'height']});

    function togglefull() {
        if (document.fullscreenElement) document.exitFullscreen();
        else stage.requestFullscreen().catch(() => {});
        canvas.focus();
    }
    document.getElementById('full').addEventListener('click', togglefull);
    // Before the game sees it (it would ask for full screen outside the key's own handler, which
    // the browser refuses).
    window.addEventListener('keydown', (e) => {
        if (e.key === 'F11' || (e.key === 'Enter' && e.altKey)) {
            e.preventDefault();
            e.stopImmediatePropagation();
            if (!e.repeat) togglefull();
        }
    }, true);
    document.getElementById('again').addEventListener('click', () => {
        if (!query.has('watch')) {
            location.reload();
            return;
        }
        const to = new URL(location.href);
        to.searchParams.delete('watch');
        location.href = to.toString();
    });
    let lastline = '';
    // The game is over or cannot start: the picture dimmed, why, and the offer to start again
    // (not where starting again cannot help).
    function ended(why, again = true) {
        if (why) document.getElementById('endedwhy').textContent = why;
        document.getElementById('again').hidden = !again;
        document.getElementById('ended').style.display = 'block';
        canvas.style.opacity = '0.3';
        document.title = 'Mind the Fuse! (ended)';
    }

    window.Module = {
        canvas: canvas,
        arguments: args,
        print: (text) => console.log(text),
        printErr: (text) => {
            lastline = text;
            console.warn(text);
        },
        preRun: [() => {
            if (watchname) FS.writeFile(watchname, window.mtfWatchBytes);
        }],
        // The browser keeps no data for the site (storage blocked): the game plays on, and says so.
        mtfStorageFailed: (why) => {
            const line = document.getElementById('storage');
            line.textContent = 'This browser keeps no data for this page (' + why +
                '): your scores and recorded games last only until the page is closed.';
            line.hidden = false;
            document.getElementById('endedwhy').textContent = 'The game has ended; this browser did not keep your scores.';
        },
        // The game cannot run at all (its code did not load or compile): said where it would be.
        onAbort: (what) => ended('The game cannot run in this browser: ' + String(what || 'it stopped').split('\n')[0]),
        onExit: (status) => {
            if (status !== 0 && lastline) ended(lastline.replace(/^mindthefuse: /, ''));
            else ended(watchname ? 'The recorded game has been played.' : '');
            window.mtfExitStatus = status;
        },
    };
    canvas.addEventListener('mousedown', () => canvas.focus());
    fit();

    // The game's code uses WebAssembly's vector instructions (SIMD): a browser without them is told
    // so instead of being handed code it cannot compile.
    const simd = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 123, 3, 2, 1, 0, 10, 10, 1, 8, 0,
        65, 0, 253, 15, 253, 98, 11]);  // (func (result v128) (i8x16.popcnt (i8x16.splat (i32.const 0))))
    if (typeof WebAssembly !== 'object' || !WebAssembly.validate(simd)) {
        ended('This browser cannot run the game: it needs WebAssembly with SIMD (Chrome or Edge 91, ' +
            'Firefox 89, Safari 16.4 or later).', false);
        return;
    }
    const script = document.createElement('script');
    script.src = 'mindthefuse.js';
    script.async = true;
    document.body.appendChild(script);
})();
