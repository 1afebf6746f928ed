// The Windows storage records that cross the seam: the property query the
// core sends, and the answers a backend gives from what it knows of a disk
// (geometry, length, adapter and device descriptors, SMART version, device
// number). Each layout is written and read here only: the Linux backend and
// the simulated machine write the answers, the core reads them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cendrix::platform {

// STORAGE_PROPERTY_QUERY (12 bytes): PropertyId (4), QueryType (4; 0 asks
// for the descriptor itself), AdditionalParameters (1) and padding.
struct PropertyQuery {
    std::uint32_t propertyId = 0;
    std::uint32_t queryType = 0;
};
inline constexpr std::size_t kPropertyQuerySize = 12;
std::array<std::uint8_t, kPropertyQuerySize> WritePropertyQuery(const PropertyQuery& query);
std::optional<PropertyQuery> ReadPropertyQuery(const std::uint8_t* in, std::size_t size);

// DISK_GEOMETRY (24 bytes): Cylinders (8), MediaType (4), TracksPerCylinder
// (4), SectorsPerTrack (4), BytesPerSector (4). Written in a conventional
// 255-head, 63-sector layout; the core reads only BytesPerSector.
struct DiskGeometry {
    std::uint64_t cylinders = 0;
    std::uint32_t mediaType = 0;  // 11 removable, 12 fixed
    std::uint32_t tracksPerCylinder = 0;
    std::uint32_t sectorsPerTrack = 0;
    std::uint32_t bytesPerSector = 0;
};
inline constexpr std::size_t kDiskGeometrySize = 24;
std::vector<std::uint8_t> DiskGeometryRecord(std::uint32_t sectorSize, std::uint64_t length,
                                             bool removable);
std::optional<DiskGeometry> ReadDiskGeometry(const std::uint8_t* answer, std::size_t size);

// GET_LENGTH_INFORMATION (8 bytes): Length.
inline constexpr std::size_t kLengthSize = 8;
std::vector<std::uint8_t> LengthRecord(std::uint64_t length);
std::optional<std::uint64_t> ReadLength(const std::uint8_t* answer, std::size_t size);

// STORAGE_ADAPTER_DESCRIPTOR (32 bytes): Version (4) and Size (4), both 32;
// MaximumTransferLength (4), MaximumPhysicalPages (4), AlignmentMask (4),
// four flag bytes, BusType (1) at 24, bus versions and padding.
struct AdapterDescriptor {
    std::uint32_t maxTransferBytes = 0;
    std::uint32_t maxPhysicalPages = 0;
    std::uint32_t alignmentMask = 0;
    std::uint8_t busType = 0;
};
inline constexpr std::size_t kAdapterDescriptorSize = 32;
std::vector<std::uint8_t> AdapterDescriptorRecord(std::uint32_t maxTransferBytes,
                                                  std::uint32_t maxPhysicalPages,
                                                  std::uint32_t alignmentMask, std::uint8_t busType);
std::optional<AdapterDescriptor> ReadAdapterDescriptor(const std::uint8_t* answer, std::size_t size);

// The identity texts of a STORAGE_DEVICE_DESCRIPTOR, as bytes (each byte a
// character). `serial` is in ATA byte order.
struct DeviceTexts {
    std::string vendor;
    std::string product;
    std::string revision;
    std::string serial;
};

// STORAGE_DEVICE_DESCRIPTOR: a 36-byte header, then the texts.
//   0  Version (4), Size (4: the whole record)
//   8  DeviceType (1), DeviceTypeModifier (1), RemovableMedia (1),
//      CommandQueueing (1)
//  12  VendorIdOffset, ProductIdOffset, ProductRevisionOffset,
//      SerialNumberOffset (4 each; 0 for a text that is not there)
//  28  BusType (4), RawPropertiesLength (4)
// Each text is NUL-terminated at its offset.
struct DeviceDescriptor {
    std::uint32_t size = 0;
    bool removable = false;
    std::uint32_t busType = 0;
    DeviceTexts texts;
};
inline constexpr std::size_t kDeviceDescriptorHeaderSize = 36;
// Each non-empty text is stored, an empty one gets offset 0.
std::vector<std::uint8_t> DeviceDescriptorRecord(const DeviceTexts& texts, bool removable,
                                                 std::uint8_t busType);
// Needs the header. A text runs from its offset up to its NUL, the end of
// the `size` bytes or the byte at offset Size (that byte included),
// whichever comes first: an answer whose Size or offsets are off still
// reads no further than the buffer. An offset of 0, or one past Size or
// the buffer, gives an empty text.
std::optional<DeviceDescriptor> ReadDeviceDescriptor(const std::uint8_t* answer, std::size_t size);

// GETVERSIONINPARAMS (24 bytes): bVersion, bRevision, bReserved,
// bIDEDeviceMap (which drives of the two channels there are: bit 0 the
// primary master, bit 1 its slave, ...), fCapabilities (4), four reserved
// dwords. Written with IDENTIFY and SMART supported.
struct SmartVersion {
    std::uint8_t version = 0;
    std::uint8_t revision = 0;
    std::uint8_t ideDeviceMap = 0;
    std::uint32_t capabilities = 0;
};
inline constexpr std::size_t kSmartVersionSize = 24;
std::vector<std::uint8_t> SmartVersionRecord(std::uint8_t ideDeviceMap = 0x01);
std::optional<SmartVersion> ReadSmartVersion(const std::uint8_t* answer, std::size_t size);

// STORAGE_DEVICE_NUMBER (12 bytes): DeviceType, DeviceNumber,
// PartitionNumber (4 each).
struct DeviceNumber {
    std::uint32_t deviceType = 0;
    std::uint32_t number = 0;
    std::uint32_t partition = 0;
};
inline constexpr std::size_t kDeviceNumberSize = 12;
std::vector<std::uint8_t> DeviceNumberRecord(std::uint32_t deviceType, std::uint32_t number,
                                             std::uint32_t partition);
std::optional<DeviceNumber> ReadDeviceNumber(const std::uint8_t* answer, std::size_t size);

}  // namespace cendrix::platform
