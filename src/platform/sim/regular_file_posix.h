// Opening a regular file on a POSIX system (regular_file.h says why only
// those are opened).
#pragma once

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

}  // namespace cendrix::platform::sim
