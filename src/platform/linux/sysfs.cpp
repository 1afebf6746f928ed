/*
 * Reads block-device facts from a sysfs tree whose root the caller gives, so tests can point it at
 * a folder of plain files. Every attribute is read whole by ReadSysBytes, has trailing blanks cut
 * by ReadSysText, and is parsed strictly by WholeNumber, with a fallback or nullopt when a file is
 * missing or malformed. ReadDiskCandidates lists <root>/block, and ReadDiskFacts, SysfsTexts and
 * ReadPartitions then look inside one entry. LocateBlockDevice works the other way, from a device
 * number through <root>/dev/block to its disk and partition. No state is kept between calls, so
 * each call reads the files anew.
 */
#include "platform/linux/sysfs.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>

#include "platform/linux/bus_type.h"

namespace cendrix::platform::linux_backend {

namespace {

// realpath follows the symlinks sysfs uses for block entries into the device tree. An empty string
// marks failure, and callers either fall back to the unresolved path or give up.
std::string Resolve(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) return {};
    return resolved;
}

// Only existence counts here: stat on a missing attribute or folder fails and gives false.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Lets the unique_ptr close the directory on every way out of the readdir loops, early returns
// included.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// The whole of `text` as a decimal number of type T: no sign, blank or
// trailing character, and not larger than T holds.
template <typename T>
std::optional<T> WholeNumber(std::string_view text) {
    // from_chars rejects leading blanks and '+', and for an unsigned T also '-'. Overflow comes
    // back as result_out_of_range. Empty text gives invalid_argument. Each of these yields
    // nullopt. "12\n" also fails, because end stops at the line break, so callers pass text
    // already trimmed.
    T value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A missing, unreadable or non-numeric file yields `fallback`, not 0.
std::uint64_t ReadNumber64(const std::string& path, std::uint64_t fallback) {
    return WholeNumber<std::uint64_t>(ReadSysText(path)).value_or(fallback);
}

// A count of 512-byte units (sysfs counts so whatever the sector size) in
// bytes; nullopt when unreadable or beyond 64 bits.
std::optional<std::uint64_t> ReadSectorsAsBytes(const std::string& path) {
    // Example: a start of "2048" gives 1048576 bytes. The bound is checked by dividing the maximum
    // by 512, so the test itself cannot overflow before the multiplication.
    const auto sectors = WholeNumber<std::uint64_t>(ReadSysText(path));
    if (!sectors || *sectors > std::numeric_limits<std::uint64_t>::max() / 512) return std::nullopt;
    return *sectors * 512;
}

// Values above 32 bits saturate at 0xFFFFFFFF instead of wrapping. For instance, 4294967296
// becomes 4294967295.
std::uint32_t ReadNumber(const std::string& path, std::uint32_t fallback) {
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(ReadNumber64(path, fallback), 0xFFFFFFFFu));
}

// For "/sys/devices/x/sda/sda1" this gives "sda1". A path without a slash comes back whole.
std::string Basename(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Drops the last element, so "/a/sda/sda1" becomes "/a/sda". A path without a slash gives an empty
// string.
std::string Dirname(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Unlike ReadSysText, this cuts both ends and NULs too, since identity attributes are often blank-
// or NUL-padded. Inner blanks stay, and all-blank text becomes empty.
std::string Trimmed(std::string text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\0'; };
    while (!text.empty() && isBlank(text.back())) text.pop_back();
    std::size_t first = 0;
    while (first < text.size() && isBlank(text[first])) ++first;
    return text.substr(first);
}

// The element "hostN" of a path, or empty.
std::string ScsiHostOf(const std::string& devicePath) {
    // The first element that is "host" followed by one or more digits wins. For example,
    // ".../host2/target2:0:0/..." gives "host2", while "host" alone or "hostA" is skipped.
    std::istringstream parts(devicePath);
    std::string part;
    while (std::getline(parts, part, '/')) {
        if (part.size() > 4 && part.starts_with("host") &&
            part.find_first_not_of("0123456789", 4) == std::string::npos) {
            return part;
        }
    }
    return {};
}

}  // namespace

// Only trailing line breaks, blanks and tabs go; leading blanks and NULs stay, so callers that
// need more trim again.
std::string ReadSysText(const std::string& path) {
    std::string value = ReadSysBytes(path);
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ' || value.back() == '\t')) {
        value.pop_back();
    }
    return value;
}

// Binary mode keeps VPD pages byte-exact, and copying rdbuf reads to the end whatever the size. An
// unreadable file and an empty attribute both give an empty string.
std::string ReadSysBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Entries come in readdir order, unsorted, with "." and ".." skipped. `hidden` is set only for the
// exact text "1". `loopBacked` is set when loop/backing_file has any text at all.
std::vector<DiskCandidate> ReadDiskCandidates(const std::string& sysRoot) {
    std::vector<DiskCandidate> candidates;
    const std::string folder = sysRoot + "/block";
    const UniqueDir dir(::opendir(folder.c_str()));
    if (!dir) return candidates;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        DiskCandidate c;
        c.name = name;
        c.hidden = ReadSysText(folder + "/" + name + "/hidden") == "1";
        c.loopBacked = !ReadSysText(folder + "/" + name + "/loop/backing_file").empty();
        candidates.push_back(std::move(c));
    }
    return candidates;
}

// Both attributes are kept as raw text for comparison; an unreadable one is empty on both sides of
// a comparison.
DiskIdentity ReadDiskIdentity(const std::string& sysRoot, const std::string& name) {
    const std::string base = sysRoot + "/block/" + name;
    return DiskIdentity{ReadSysText(base + "/dev"), ReadSysText(base + "/diskseq")};
}

// "259:3" gives {259, 3}. " 8:0", "8:", ":0" and "8:0:1" all fail, since each half must be a whole
// number on its own.
std::optional<DevNumbers> ParseDevNumbers(std::string_view text) {
    const auto colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto major = WholeNumber<unsigned>(text.substr(0, colon));
    const auto minor = WholeNumber<unsigned>(text.substr(colon + 1));
    if (!major || !minor) return std::nullopt;
    return DevNumbers{*major, *minor};
}

// The resolved path lets BusTypeFromSysfs see the device's bus chain; when it cannot be resolved,
// the plain path under block is kept.
DiskFacts ReadDiskFacts(const std::string& sysRoot, const std::string& name) {
    const std::string base = sysRoot + "/block/" + name;
    DiskFacts facts;
    facts.devicePath = Resolve(base);
    if (facts.devicePath.empty()) facts.devicePath = base;
    const std::string mmcType = ReadSysText(base + "/device/type");
    std::string linkSpeed;
    // The SATA link speed is looked up only when the path shows an ATA port; the host driver name
    // only when it shows a hostN element.
    if (const int port = AtaPortNumber(facts.devicePath); port >= 0) {
        linkSpeed = ReadSysText(sysRoot + "/class/ata_link/link" + std::to_string(port) + "/sata_spd");
    }
    std::string hostDriver;
    if (const std::string host = ScsiHostOf(facts.devicePath); !host.empty()) {
        hostDriver = ReadSysText(sysRoot + "/class/scsi_host/" + host + "/proc_name");
    }
    facts.busType = BusTypeFromSysfs(facts.devicePath, name, BusHints{mmcType, linkSpeed, hostDriver});
    facts.removable = ReadSysText(base + "/removable") == "1";
    // Fallbacks apply when an attribute is unreadable: 128 KiB, 1 segment and an alignment mask of
    // 511. Example: 32767 KB gives 33553408 bytes. Anything above 4194303 KB saturates at
    // 0xFFFFFFFF instead of wrapping.
    const std::uint32_t kilobytes = ReadNumber(base + "/queue/max_hw_sectors_kb", 128);
    facts.maxTransferBytes = kilobytes > 0xFFFFFFFFu / 1024 ? 0xFFFFFFFFu : kilobytes * 1024;
    facts.maxSegments = ReadNumber(base + "/queue/max_segments", 1);
    facts.alignmentMask = ReadNumber(base + "/queue/dma_alignment", 511);
    return facts;
}

// Byte 1 is the page code and bytes 2..3 the big-endian length, followed by the serial. A length
// past the end of the page is cut by substr to the bytes present. Example: length 0x0014 takes 20
// bytes from offset 4.
std::string SerialFromVpd80(const std::string& page) {
    if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80) return {};
    const std::size_t length = (static_cast<unsigned char>(page[2]) << 8) | static_cast<unsigned char>(page[3]);
    return Trimmed(page.substr(4, length));
}

DeviceTexts SysfsTexts(const std::string& sysRoot, const std::string& name) {
    const std::string base = sysRoot + "/block/" + name;
    DeviceTexts texts;
    // Each family keeps its identity in differently named attributes. Vd and Xvd give only a
    // serial, leaving the other texts empty.
    switch (FamilyOf(name)) {
        case DiskFamily::Loop:
            // A loop device has no identity of its own; its kernel name tells
            // which of them it is.
            texts.vendor = "Linux";
            texts.product = "Loop device";
            texts.serial = name;
            return texts;
        case DiskFamily::Nvme:
            texts.product = Trimmed(ReadSysText(base + "/device/model"));
            texts.revision = Trimmed(ReadSysText(base + "/device/firmware_rev"));
            texts.serial = Trimmed(ReadSysText(base + "/device/serial"));
            return texts;
        case DiskFamily::Mmc:
            texts.product = Trimmed(ReadSysText(base + "/device/name"));
            texts.revision = Trimmed(ReadSysText(base + "/device/fwrev"));
            texts.serial = Trimmed(ReadSysText(base + "/device/serial"));
            return texts;
        case DiskFamily::Vd:
        case DiskFamily::Xvd:
            texts.serial = Trimmed(ReadSysText(base + "/serial"));
            return texts;
        default:
            break;
    }
    // Everything else is read as a SCSI device, with the serial taken from VPD page 0x80, not from
    // a serial attribute.
    texts.vendor = Trimmed(ReadSysText(base + "/device/vendor"));
    texts.product = Trimmed(ReadSysText(base + "/device/model"));
    texts.revision = Trimmed(ReadSysText(base + "/device/rev"));
    texts.serial = SerialFromVpd80(ReadSysBytes(base + "/device/vpd_pg80"));
    return texts;
}

bool IdentifyFromVpd89(const std::string& page, std::uint8_t* sector) {
    // Header (4 bytes), SAT vendor, product and revision (4..55), the
    // device signature (36 bytes from 36), command code (56), then the
    // IDENTIFY data from 60.
    constexpr std::size_t kIdentifyAt = 60;
    // The page code in byte 1 must be 0x89 and the page must reach the full 512-byte sector.
    // `sector` must have room for 512 bytes.
    if (page.size() < kIdentifyAt + 512 || static_cast<unsigned char>(page[1]) != 0x89) return false;
    std::copy(page.begin() + kIdentifyAt, page.begin() + kIdentifyAt + 512, sector);
    return true;
}

std::vector<PartitionExtent> ReadPartitions(const std::string& sysRoot, const std::string& disk) {
    std::vector<PartitionExtent> partitions;
    const std::string folder = sysRoot + "/block/" + disk;
    const UniqueDir dir(::opendir(folder.c_str()));
    if (!dir) return partitions;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        const std::string base = folder + "/" + name;
        // A child entry counts only if its name starts with the disk's name and it has a
        // "partition" attribute, which skips folders such as queue or holders. Results come in
        // readdir order.
        if (!name.starts_with(disk) || !Exists(base + "/partition")) continue;
        PartitionExtent p;
        p.name = name;
        if (const auto dev = ParseDevNumbers(ReadSysText(base + "/dev"))) {
            p.major = dev->major;
            p.minor = dev->minor;
        }
        const auto start = ReadSectorsAsBytes(base + "/start");
        const auto length = ReadSectorsAsBytes(base + "/size");
        if (start && length) {
            p.start = *start;
            p.length = *length;
        } else {
            // Start stays 0, so Overlaps holds for nearly every offset and the write is checked.
            p.length = std::numeric_limits<std::uint64_t>::max();
        }
        partitions.push_back(std::move(p));
    }
    return partitions;
}

std::optional<BlockLocation> LocateBlockDevice(const std::string& sysRoot, unsigned major,
                                               unsigned minor) {
    // /dev/block/MAJ:MIN links to the device's own folder, and a partition's folder sits inside
    // its disk's folder. Example: 8:1 resolves to .../sda/sda1, giving disk "sda" and name "sda1".
    const std::string link = sysRoot + "/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
    const std::string device = Resolve(link);
    if (device.empty()) return std::nullopt;
    BlockLocation location;
    location.name = Basename(device);
    if (Exists(device + "/partition")) {
        // An unreadable or non-numeric partition attribute gives 0, the same value as a whole
        // disk.
        location.partition = ReadNumber(device + "/partition", 0);
        location.disk = Basename(Dirname(device));
    } else {
        location.disk = location.name;
    }
    return location;
}

}  // namespace cendrix::platform::linux_backend
