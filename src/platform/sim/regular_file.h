// The simulated machine's only way to the files it is given: an image or a
// sector file must be a regular file, so that a manifest can never lead a
// write (or an endless read) to a device, a pipe or anything else a path
// may name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace cendrix::platform::sim {

// Opens `path` with `flags` (O_RDONLY or O_RDWR, plus O_DIRECT and the
// like) only when it is a regular file. The path is looked at first, so a
// device node or a pipe is never opened at all; the descriptor opened is
// then checked to be that same regular file, so a path swapped in between
// cannot lead anywhere else.
// The error says why, in a few words.
Result<UniqueFd, std::string> OpenRegularFile(const std::string& path, int flags);

enum class PathKind { Absent, RegularFile, Other };

// What `path` names now (symbolic links followed); Absent also when it
// cannot be looked at.
PathKind KindOfPath(const std::string& path);

// Reads a file of exactly `size` bytes into `out` (OpenRegularFile's
// checks; never more than size + 1 bytes read). The error names the path.
Result<void, std::string> ReadExactFile(const std::string& path, std::uint8_t* out, std::size_t size);

}  // namespace cendrix::platform::sim
