/*
 * Maps a Windows control-code name, spelled as the manifest spells it, to its numeric value by a
 * linear search of one fixed table built from the header's constants.
 */
#include "platform/control_codes.h"

#include <array>
#include <utility>

namespace cendrix::platform {
namespace {

// A new entry needs the array size raised with it, because more initializers than the declared
// size do not compile.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 13> kCodes{{
    {"IOCTL_DISK_GET_DRIVE_GEOMETRY", kIoctlDiskGetDriveGeometry},
    {"IOCTL_DISK_GET_LENGTH_INFO", kIoctlDiskGetLengthInfo},
    {"IOCTL_DISK_UPDATE_PROPERTIES", kIoctlDiskUpdateProperties},
    {"IOCTL_STORAGE_QUERY_PROPERTY", kIoctlStorageQueryProperty},
    {"IOCTL_STORAGE_GET_DEVICE_NUMBER", kIoctlStorageGetDeviceNumber},
    {"IOCTL_SCSI_GET_INQUIRY_DATA", kIoctlScsiGetInquiryData},
    {"IOCTL_SCSI_MINIPORT", kIoctlScsiMiniport},
    {"SMART_GET_VERSION", kSmartGetVersion},
    {"SMART_SEND_DRIVE_COMMAND", kSmartSendDriveCommand},
    {"SMART_RCV_DRIVE_DATA", kSmartRcvDriveData},
    {"FSCTL_LOCK_VOLUME", kFsctlLockVolume},
    {"FSCTL_DISMOUNT_VOLUME", kFsctlDismountVolume},
    {"FSCTL_ALLOW_EXTENDED_DASD_IO", kFsctlAllowExtendedDasdIo},
}};

}  // namespace

std::optional<std::uint32_t> ControlCodeByName(std::string_view name) {
    // The match is exact and case-sensitive, so "smart_get_version" gives nullopt.
    for (const auto& [codeName, code] : kCodes) {
        if (codeName == name) return code;
    }
    return std::nullopt;
}

}  // namespace cendrix::platform
