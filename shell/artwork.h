#pragma once
// The eight built-in images: carried in the program, registered by file name, loaded at start-up.
#include <span>

#include "platform/builtin.h"

// The embedded PNG files (generated from assets/ at build time).
std::span<const platform::BuiltinFile> artworkfiles();

// Start-up, first step: registers every built-in file under its file name.
void registerartwork();
