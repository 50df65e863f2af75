// The page around the game: the command line from the address (?mute, ?scale=2), the canvas
// scaled by whole steps to the browser window (crisp, centred, black around), full screen with
// F11, Alt+Enter and a button, and a way to start again once the game has ended.
(function () {
    'use strict';
    const canvas = document.getElementById('canvas');
    const stage = document.getElementById('stage');
    const args = [];
    for (const [name, value] of new URLSearchParams(location.search)) {
        if (['mute', 'fullscreen'].includes(name)) args.push('--' + name);
        else if (name === 'scale') args.push('--scale', value);
    }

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
    document.getElementById('again').addEventListener('click', () => location.reload());

    window.Module = {
        canvas: canvas,
        arguments: args,
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        onExit: (status) => {
            document.getElementById('ended').style.display = 'block';
            canvas.style.opacity = '0.3';
            document.title = 'Mind the Fuse! (ended)';
            window.mtfExitStatus = status;
        },
    };
    canvas.addEventListener('mousedown', () => canvas.focus());
    fit();
})();
