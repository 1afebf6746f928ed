/*
 * Writes each storage answer as a zeroed vector of its fixed size with fields stored at fixed
 * little-endian offsets, and reads one back only after checking that the buffer holds that fixed
 * part; a null or short buffer gives nullopt. Only the device descriptor grows past its fixed
 * size: its texts are appended after the 36-byte header with their offsets filled in as they go.
 * Its reader bounds every text by both the buffer and the record's own Size.
 */
#include "platform/storage_records.h"

#include <algorithm>

#include "platform/byte_order.h"

namespace cendrix::platform {

namespace {

// The fixed layout a disk is described with; the cylinder count is derived from the length using
// these.
constexpr std::uint32_t kHeads = 255;
constexpr std::uint32_t kSectorsPerTrack = 63;
constexpr std::uint32_t kRemovableMedia = 11;
constexpr std::uint32_t kFixedMedia = 12;

// STORAGE_DEVICE_DESCRIPTOR: the fields after Version and Size.
constexpr std::size_t kRemovableAt = 10;
constexpr std::size_t kTextOffsetsAt = 12;  // vendor, product, revision, serial
constexpr std::size_t kDescriptorBusTypeAt = 28;

// The four text fields in the order of their offsets in the header.
constexpr std::string DeviceTexts::*kTextOrder[] = {
    &DeviceTexts::vendor, &DeviceTexts::product, &DeviceTexts::revision, &DeviceTexts::serial};

// Collects one char per byte from `offset` until a NUL, the end of the buffer or the byte past
// recordSize. For example, offset 36 over the bytes "Disk" and then 0 gives "Disk", and an offset
// beyond either bound ends the loop at once with an empty text.
std::string DescriptorText(const std::uint8_t* answer, std::size_t size, std::uint32_t recordSize,
                           std::uint32_t offset) {
    std::string text;
    // Offset 0 marks a text the record lacks, which is also what the writer stores for an empty
    // text.
    if (offset == 0) return text;
    for (std::size_t i = offset; i <= recordSize && i < size && answer[i] != 0; ++i) {
        text.push_back(static_cast<char>(answer[i]));
    }
    return text;
}

}  // namespace

// Bytes 8 to 11, AdditionalParameters and padding, stay zero.
std::array<std::uint8_t, kPropertyQuerySize> WritePropertyQuery(const PropertyQuery& query) {
    std::array<std::uint8_t, kPropertyQuerySize> record{};
    StoreLe32(record.data(), query.propertyId);
    StoreLe32(record.data() + 4, query.queryType);
    return record;
}

std::optional<PropertyQuery> ReadPropertyQuery(const std::uint8_t* in, std::size_t size) {
    if (in == nullptr || size < kPropertyQuerySize) return std::nullopt;
    return PropertyQuery{LoadLe32(in), LoadLe32(in + 4)};
}

std::vector<std::uint8_t> DiskGeometryRecord(std::uint32_t sectorSize, std::uint64_t length,
                                             bool removable) {
    std::vector<std::uint8_t> record(kDiskGeometrySize, 0);
    // Bytes per cylinder, with sectorSize 0 taken as 1 so the division is never by zero. At
    // 512-byte sectors this is 8,225,280, so a 1,000,204,886,016-byte disk gets 121,601 cylinders
    // and the integer division drops the last 2,612,736 bytes.
    const std::uint64_t perCylinder = std::uint64_t{kHeads} * kSectorsPerTrack * std::max(sectorSize, 1u);
    StoreLe64(record.data(), length / perCylinder);
    StoreLe32(record.data() + 8, removable ? kRemovableMedia : kFixedMedia);
    StoreLe32(record.data() + 12, kHeads);
    StoreLe32(record.data() + 16, kSectorsPerTrack);
    // BytesPerSector keeps the sectorSize as given, 0 included, although the cylinder count used 1
    // for it.
    StoreLe32(record.data() + 20, sectorSize);
    return record;
}

std::optional<DiskGeometry> ReadDiskGeometry(const std::uint8_t* answer, std::size_t size) {
    if (answer == nullptr || size < kDiskGeometrySize) return std::nullopt;
    // Fields come back as stored; nothing checks them against the 255-head layout the writer uses.
    return DiskGeometry{LoadLe64(answer), LoadLe32(answer + 8), LoadLe32(answer + 12),
                        LoadLe32(answer + 16), LoadLe32(answer + 20)};
}

std::vector<std::uint8_t> LengthRecord(std::uint64_t length) {
    std::vector<std::uint8_t> record(kLengthSize, 0);
    StoreLe64(record.data(), length);
    return record;
}

std::optional<std::uint64_t> ReadLength(const std::uint8_t* answer, std::size_t size) {
    if (answer == nullptr || size < kLengthSize) return std::nullopt;
    return LoadLe64(answer);
}

std::vector<std::uint8_t> AdapterDescriptorRecord(std::uint32_t maxTransferBytes,
                                                  std::uint32_t maxPhysicalPages,
                                                  std::uint32_t alignmentMask, std::uint8_t busType) {
    std::vector<std::uint8_t> record(kAdapterDescriptorSize, 0);
    // Version and Size both hold 32; the flag bytes 20 to 23 and everything after BusType stay
    // zero.
    StoreLe32(record.data(), static_cast<std::uint32_t>(kAdapterDescriptorSize));      // Version
    StoreLe32(record.data() + 4, static_cast<std::uint32_t>(kAdapterDescriptorSize));  // Size
    StoreLe32(record.data() + 8, maxTransferBytes);
    StoreLe32(record.data() + 12, maxPhysicalPages);
    StoreLe32(record.data() + 16, alignmentMask);
    record[24] = busType;
    return record;
}

std::optional<AdapterDescriptor> ReadAdapterDescriptor(const std::uint8_t* answer, std::size_t size) {
    if (answer == nullptr || size < kAdapterDescriptorSize) return std::nullopt;
    return AdapterDescriptor{LoadLe32(answer + 8), LoadLe32(answer + 12), LoadLe32(answer + 16), answer[24]};
}

std::vector<std::uint8_t> DeviceDescriptorRecord(const DeviceTexts& texts, bool removable,
                                                 std::uint8_t busType) {
    std::vector<std::uint8_t> record(kDeviceDescriptorHeaderSize, 0);
    // Version is the 36-byte header size; Size is stored at the end, once the texts are appended.
    StoreLe32(record.data(), static_cast<std::uint32_t>(kDeviceDescriptorHeaderSize));  // Version
    record[8] = 0;  // direct-access device
    record[kRemovableAt] = removable ? 1 : 0;
    StoreLe32(record.data() + kDescriptorBusTypeAt, busType);
    std::size_t offsetAt = kTextOffsetsAt;
    for (const auto field : kTextOrder) {
        const std::string& text = texts.*field;
        if (!text.empty()) {
            // Each text goes at the record's current end, so texts follow the header in order:
            // product "Disk" and revision "1.0" alone give offsets 36 and 41 and a Size of 45.
            // record.data() is fetched anew on each pass because the inserts may move the storage.
            StoreLe32(record.data() + offsetAt, static_cast<std::uint32_t>(record.size()));
            record.insert(record.end(), text.begin(), text.end());
            record.push_back(0);
        }
        offsetAt += 4;
    }
    StoreLe32(record.data() + 4, static_cast<std::uint32_t>(record.size()));  // Size
    return record;
}

std::optional<DeviceDescriptor> ReadDeviceDescriptor(const std::uint8_t* answer, std::size_t size) {
    if (answer == nullptr || size < kDeviceDescriptorHeaderSize) return std::nullopt;
    DeviceDescriptor descriptor;
    // Size comes from the record itself and bounds the texts together with the buffer's real size.
    descriptor.size = LoadLe32(answer + 4);
    descriptor.removable = answer[kRemovableAt] != 0;
    descriptor.busType = LoadLe32(answer + kDescriptorBusTypeAt);
    std::size_t offsetAt = kTextOffsetsAt;
    for (const auto field : kTextOrder) {
        descriptor.texts.*field = DescriptorText(answer, size, descriptor.size, LoadLe32(answer + offsetAt));
        offsetAt += 4;
    }
    return descriptor;
}

std::vector<std::uint8_t> SmartVersionRecord(std::uint8_t ideDeviceMap) {
    std::vector<std::uint8_t> record(kSmartVersionSize, 0);
    record[0] = 1;  // bVersion
    record[1] = 1;  // bRevision
    record[3] = ideDeviceMap;
    StoreLe32(record.data() + 4, 0x1 | 0x4);  // CAP_ATA_ID_CMD | CAP_SMART_CMD
    return record;
}

std::optional<SmartVersion> ReadSmartVersion(const std::uint8_t* answer, std::size_t size) {
    if (answer == nullptr || size < kSmartVersionSize) return std::nullopt;
    // bReserved at byte 2 is skipped; the four reserved dwords must be present but are not read.
    return SmartVersion{answer[0], answer[1], answer[3], LoadLe32(answer + 4)};
}

std::vector<std::uint8_t> DeviceNumberRecord(std::uint32_t deviceType, std::uint32_t number,
                                             std::uint32_t partition) {
    std::vector<std::uint8_t> record(kDeviceNumberSize, 0);
    StoreLe32(record.data(), deviceType);
    StoreLe32(record.data() + 4, number);
    StoreLe32(record.data() + 8, partition);
    return record;
}

std::optional<DeviceNumber> ReadDeviceNumber(const std::uint8_t* answer, std::size_t size) {
    if (answer == nullptr || size < kDeviceNumberSize) return std::nullopt;
    return DeviceNumber{LoadLe32(answer), LoadLe32(answer + 4), LoadLe32(answer + 8)};
}

}  // namespace cendrix::platform
