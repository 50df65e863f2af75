#pragma once
// What the program settles about its own process before it opens anything.

namespace platform {

// Called first thing in main. Standard input, output and error that were closed are opened on
// /dev/null, so that no file or connection the program opens later takes their numbers (the
// game's messages would otherwise land in it). SIGXFSZ is ignored for the whole run: a write
// past a file-size limit, a save or a message alike, then fails like a full disk instead of
// ending the program.
void prepareprocess();

} // namespace platform
