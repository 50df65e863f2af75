// The node tools (the replay tool, the pixel dump) see the SDL_ variables of node's environment,
// as a program on the desktop sees its own (Emscripten starts programs with an environment of
// its own making). Plain ES5: Emscripten 3.1.6's minifier knows no destructuring.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
    Object.keys(process.env).forEach(function (name) {
        if (name.indexOf('SDL_') === 0) ENV[name] = process.env[name];
    });
});
// Node has no navigator (a browser's, where SDL looks for gamepads): an empty one says there are
// none, as a browser without the Gamepad API would.
if (typeof navigator === 'undefined') globalThis.navigator = {};
