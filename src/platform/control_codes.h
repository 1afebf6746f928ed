// Windows control codes of the requests Cendrix sends, with their names as
// the simulated machine's manifest spells them.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cendrix::platform {

inline constexpr std::uint32_t kIoctlDiskGetDriveGeometry = 0x00070000u;
inline constexpr std::uint32_t kIoctlDiskGetLengthInfo = 0x0007405Cu;
inline constexpr std::uint32_t kIoctlDiskUpdateProperties = 0x00070140u;
inline constexpr std::uint32_t kIoctlStorageQueryProperty = 0x002D1400u;
inline constexpr std::uint32_t kIoctlStorageGetDeviceNumber = 0x002D1080u;
inline constexpr std::uint32_t kIoctlScsiGetInquiryData = 0x0004100Cu;
inline constexpr std::uint32_t kIoctlScsiMiniport = 0x0004D008u;
inline constexpr std::uint32_t kSmartGetVersion = 0x00074080u;
inline constexpr std::uint32_t kSmartSendDriveCommand = 0x0007C084u;
inline constexpr std::uint32_t kSmartRcvDriveData = 0x0007C088u;
inline constexpr std::uint32_t kFsctlLockVolume = 0x00090018u;
inline constexpr std::uint32_t kFsctlDismountVolume = 0x00090020u;
inline constexpr std::uint32_t kFsctlAllowExtendedDasdIo = 0x00090083u;

// Control code carried inside the SRB_IO_CONTROL header of a miniport request.
inline constexpr std::uint32_t kIoctlScsiMiniportIdentify = 0x001B0501u;

// Storage property identifiers of IOCTL_STORAGE_QUERY_PROPERTY.
inline constexpr std::uint32_t kStorageDeviceProperty = 0u;
inline constexpr std::uint32_t kStorageAdapterProperty = 1u;
// The protocol-specific properties: one NVMe (or other protocol) command
// to the controller or to the namespace of the opened disk.
inline constexpr std::uint32_t kStorageAdapterProtocolSpecificProperty = 49u;
inline constexpr std::uint32_t kStorageDeviceProtocolSpecificProperty = 50u;

// STORAGE_PROTOCOL_TYPE and STORAGE_PROTOCOL_NVME_DATA_TYPE values of a
// protocol-specific query.
inline constexpr std::uint32_t kProtocolTypeNvme = 3u;
inline constexpr std::uint32_t kNvmeDataTypeIdentify = 1u;
inline constexpr std::uint32_t kNvmeDataTypeLogPage = 2u;

// STORAGE_BUS_TYPE of an NVMe disk.
inline constexpr std::uint32_t kBusTypeNvme = 17u;

// Device type of a disk in STORAGE_DEVICE_NUMBER.
inline constexpr std::uint32_t kFileDeviceDisk = 7u;

// "SMART_GET_VERSION" -> 0x00074080; nullopt for a name that is not listed.
std::optional<std::uint32_t> ControlCodeByName(std::string_view name);

}  // namespace cendrix::platform
