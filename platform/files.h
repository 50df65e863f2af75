#pragma once
// File access for the high-score file: whole-file reads and crash-safe whole-file writes.
#include <cstddef>
#include <string>
#include <vector>

namespace platform {

enum class FileType { None = 0, File = 1, Directory = 2, Other = 3 };

// What is at path (a link is followed).
FileType filetype(const std::string& path);

// Reads at most maxbytes from the start of the file. False with a reason (strerror text).
bool readfile(const std::string& path, std::size_t maxbytes, std::vector<unsigned char>& out, std::string& error);

// Replaces the file at path with the bytes, so that a crash or power loss at any moment leaves
// either the old or the new complete file: the bytes go to a new temporary file created
// exclusively in the same directory, which is flushed to disk and renamed over path, and then
// the directory is flushed. A link at path is replaced, not followed. On failure path is left
// as it was and no temporary file stays behind. False with a reason.
bool writefileatomic(const std::string& path, const std::vector<unsigned char>& bytes, std::string& error);

// Renames from to to, replacing to. False with a reason.
bool renamefile(const std::string& from, const std::string& to, std::string& error);

} // namespace platform
