// The path of a physical disk, \\.\PhysicalDriveN: the core writes it to
// open disk N, the backends read N back out of it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cendrix::platform {

// \\.\PhysicalDrive followed by N in decimal.
std::u16string PhysicalDrivePath(std::uint32_t number);

// Whether `path` begins with \\.\PhysicalDrive, in any case (ASCII
// letters): a path in the disks' namespace, whatever follows.
bool HasPhysicalDrivePrefix(std::u16string_view path);

// A whole number in its one canonical spelling: decimal digits only, no
// leading zero (but "0" itself), no sign, blank or anything else, and at
// most `maximum`. Disk numbers and seeds are read this way wherever they
// come from, so that a typing slip never names another disk than the one
// meant.
std::optional<std::uint64_t> ParseCanonicalDecimal(std::u16string_view text, std::uint64_t maximum);

// The N of a disk path. The prefix as above; N only in its canonical
// spelling: one to three decimal digits, no leading
// zero, no sign, blank or anything after them. Anything else names no disk
// at all, rather than one that a wider reading might wrap around to.
std::optional<std::uint32_t> ParsePhysicalDrivePath(std::u16string_view path);

}  // namespace cendrix::platform
