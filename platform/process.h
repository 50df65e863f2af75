#pragma once
// What the program settles about its own process before it opens anything.

namespace platform {

// Called first thing in main. Standard input, output and error that were closed are opened on
// /dev/null, so that no file or connection the program opens later takes their numbers (the
// game's messages would otherwise land in it). SIGXFSZ is ignored for the whole run: a write
// past a file-size limit, a save or a message alike, then fails like a full disk instead of
// ending the program. Large blocks stay with the program once freed: the OpenGL renderers on
// Mesa's processor drivers allocate and free large blocks every frame, and with glibc's default
// thresholds each frame would hand memory back to the system and fault it in again (hundreds of
// page faults, milliseconds of kernel time a frame).
void prepareprocess();

} // namespace platform
