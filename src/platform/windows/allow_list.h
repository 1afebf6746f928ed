// CENDRIX_ALLOW_DISKS on Windows: the disks the real backend may list and
// open, named as Windows names them ("PhysicalDrive3, PhysicalDrive5").
// Plain text handling, so it is checked on every platform.
#pragma once

#include <cstdint>
#include <optional>
#include <set>

namespace cendrix::platform::windows_backend {

// nullopt when the variable is not set: every disk. Set but empty (or
// naming nothing that is a disk) allows none. Names are taken in any case,
// with or without the \\.\ prefix; N is in the canonical spelling the disk
// paths use (one to three digits, no leading zero).
using DiskAllowList = std::optional<std::set<std::uint32_t>>;
DiskAllowList ParseDiskAllowList(const char* value);

}  // namespace cendrix::platform::windows_backend
