#pragma once
// What the program settles about its own process before it opens anything, and what one run of
// it leaves for the next.
#include <string>
#include <vector>

namespace platform {

// Called first thing in main. Standard input, output and error that were closed are opened on
// /dev/null, so that no file or connection the program opens later takes their numbers (the
// game's messages would otherwise land in it). SIGXFSZ is ignored for the whole run: a write
// past a file-size limit, a save or a message alike, then fails like a full disk instead of
// ending the program; so is SIGPIPE: a message to a closed pipe (standard error read by a program
// that has gone) is lost instead of ending the game before it saves. Large blocks stay with the program once freed: the OpenGL renderers on
// Mesa's processor drivers allocate and free large blocks every frame, and with glibc's default
// thresholds each frame would hand memory back to the system and fault it in again (hundreds of
// page faults, milliseconds of kernel time a frame).
//
// On Windows: the messages go to the console the game was started from, or else to
// mindthefuse.log in the data folder; the system timer runs at 1 ms while the game runs.
void prepareprocess();

// True when the messages go to a log file rather than to anyone watching (Windows started
// without a console): a failure before the window opens is then shown in a message box too.
bool messagesinlog();

// Bytes one run of the program leaves for the next run in the same place, and that next run
// takes them (once). Only the browser has such a place: the page runs the game again ("Play
// again") and keeps the bytes in its memory meanwhile; summary is what the page tells the player
// they hold. False (nothing kept) everywhere else.
bool leavefornextrun(const std::vector<unsigned char>& bytes, const std::string& summary);
std::vector<unsigned char> takefromlastrun();

} // namespace platform
