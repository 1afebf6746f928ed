// The physical-drive path parser, on the input read as UTF-16 (two bytes a
// character, little-endian) and as Latin-1 (one byte a character), and the
// path written for the number of its first four bytes.
#include <string>

#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "platform/byte_order.h"
#include "platform/drive_path.h"

namespace cendrix::fuzz {

namespace p = platform;

namespace {

constexpr std::size_t kPrefixSize = 17;  // \\.\PhysicalDrive

void CheckPath(const std::u16string& path) {
    const bool prefix = p::HasPhysicalDrivePrefix(path);
    const auto number = p::ParsePhysicalDrivePath(path);
    if (!number) return;
    Check(prefix, "a parsed path has the disks' prefix");
    Check(*number < 1000, "a disk number has at most three digits");
    // Only the canonical spelling is taken: it is the path written for the
    // number, up to the case of the prefix.
    const std::u16string written = p::PhysicalDrivePath(*number);
    Check(path.size() == written.size() && path.compare(kPrefixSize, std::u16string::npos, written, kPrefixSize) == 0,
          "a parsed number is spelled as it is written");
}

}  // namespace

int FuzzDrivePath(const std::uint8_t* data, std::size_t size) {
    std::u16string wide;
    for (std::size_t i = 0; i + 1 < size; i += 2) wide.push_back(static_cast<char16_t>(p::LoadLe16(data + i)));
    CheckPath(wide);
    std::u16string narrow;
    for (std::size_t i = 0; i < size; ++i) narrow.push_back(data[i]);
    CheckPath(narrow);

    if (size >= 4) {
        const std::uint32_t number = p::LoadLe32(data);
        const std::u16string written = p::PhysicalDrivePath(number);
        Check(p::HasPhysicalDrivePrefix(written), "a written path has the disks' prefix");
        const auto parsed = p::ParsePhysicalDrivePath(written);
        Check(number < 1000 ? parsed == number : !parsed.has_value(),
              "a written path reads back as its number, up to three digits");
    }
    return 0;
}

}  // namespace cendrix::fuzz
