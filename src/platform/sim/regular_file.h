// The simulated machine's only way to the files it is given: an image or a
// sector file must be a regular file, so that a manifest can never lead a
// write (or an endless read) to a device, a pipe or anything else a path
// may name. Paths are UTF-8 on every platform.
//
// The opening itself is the platform's (regular_file_posix.h,
// regular_file_windows.h); what is declared here is the same everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/result.h"

namespace cendrix::platform::sim {

enum class PathKind { Absent, RegularFile, Other };

// What `path` names now (symbolic links followed); Absent also when it
// cannot be looked at.
PathKind KindOfPath(const std::string& path);

// Reads a file of exactly `size` bytes into `out` (only a regular file is
// opened; never more than size + 1 bytes read). The error names the path.
Result<void, std::string> ReadExactFile(const std::string& path, std::uint8_t* out, std::size_t size);

// What the image checks ask of the file system before a machine starts.
// Whether `path` is a folder.
bool IsFolder(const std::string& path);
// Whether this process may write the existing file, or create files in the
// existing folder, that `path` names.
bool MayWrite(const std::string& path);
// The folder a file path lies in ("." for a bare name; a root stays a root).
std::string FolderOfPath(const std::string& path);
// Removes a file this process created; nothing when it cannot.
void RemoveFile(const std::string& path);

}  // namespace cendrix::platform::sim
