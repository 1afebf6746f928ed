// The one place where the seam's names meet the Windows headers': each
// constant of the seam is checked against the macro it stands for, so the
// backend can hand the seam's values to Windows unchanged.
#pragma once

#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>

#include <cstddef>

#include "platform/control_codes.h"
#include "platform/nvme_data.h"
#include "platform/storage_api.h"
#include "platform/win32_errors.h"

namespace cendrix::platform::windows_backend {

// Win32Storage::CreateFileW passes these access, sharing and disposition values straight to
// ::CreateFileW. A mismatch would open the disk with other rights or in another mode, so it fails
// the build instead.
static_assert(kGenericRead == GENERIC_READ);
static_assert(kGenericWrite == GENERIC_WRITE);
static_assert(kShareRead == FILE_SHARE_READ);
static_assert(kShareWrite == FILE_SHARE_WRITE);
static_assert(kOpenExisting == OPEN_EXISTING);

// These are the control codes handed unchanged to ::DeviceIoControl. Checking them here means a
// wrong value cannot send Windows a different request than the one the seam names.
static_assert(kIoctlDiskGetDriveGeometry == IOCTL_DISK_GET_DRIVE_GEOMETRY);
static_assert(kIoctlDiskGetLengthInfo == IOCTL_DISK_GET_LENGTH_INFO);
static_assert(kIoctlDiskUpdateProperties == IOCTL_DISK_UPDATE_PROPERTIES);
static_assert(kIoctlStorageQueryProperty == IOCTL_STORAGE_QUERY_PROPERTY);
static_assert(kIoctlStorageGetDeviceNumber == IOCTL_STORAGE_GET_DEVICE_NUMBER);
static_assert(kIoctlScsiGetInquiryData == IOCTL_SCSI_GET_INQUIRY_DATA);
static_assert(kIoctlScsiMiniport == IOCTL_SCSI_MINIPORT);
// kIoctlScsiMiniportIdentify is carried inside the SRB_IO_CONTROL header,
// not sent as a request of its own; only the driver kit's headers name it.
static_assert(kSmartGetVersion == SMART_GET_VERSION);
static_assert(kSmartSendDriveCommand == SMART_SEND_DRIVE_COMMAND);
static_assert(kSmartRcvDriveData == SMART_RCV_DRIVE_DATA);
static_assert(kFsctlLockVolume == FSCTL_LOCK_VOLUME);
static_assert(kFsctlDismountVolume == FSCTL_DISMOUNT_VOLUME);
static_assert(kFsctlAllowExtendedDasdIo == FSCTL_ALLOW_EXTENDED_DASD_IO);
static_assert(kFileDeviceDisk == FILE_DEVICE_DISK);
// The seam writes these property identifiers, protocol types and data types into query buffers as
// plain integers, so they must equal the SDK's enumerators.
static_assert(kStorageDeviceProperty == StorageDeviceProperty);
static_assert(kStorageAdapterProperty == StorageAdapterProperty);
static_assert(kStorageAdapterProtocolSpecificProperty == StorageAdapterProtocolSpecificProperty);
static_assert(kStorageDeviceProtocolSpecificProperty == StorageDeviceProtocolSpecificProperty);
static_assert(kProtocolTypeNvme == ProtocolTypeNvme);
static_assert(kNvmeDataTypeIdentify == NVMeDataTypeIdentify);
static_assert(kNvmeDataTypeLogPage == NVMeDataTypeLogPage);
static_assert(kBusTypeNvme == BusTypeNvme);
// The layouts nvme_data.h writes and reads byte by byte.
static_assert(offsetof(STORAGE_PROPERTY_QUERY, AdditionalParameters) == 8);
// The seam builds and reads these structures at fixed byte offsets instead of through the SDK
// types. Any different size or packing in the headers would move a field away from where the bytes
// are written, so each offset is pinned here.
static_assert(sizeof(STORAGE_PROTOCOL_SPECIFIC_DATA) == kProtocolSpecificDataSize);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue) == 12);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataOffset) == 16);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataLength) == 20);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, FixedProtocolReturnData) == 24);
static_assert(offsetof(STORAGE_PROTOCOL_SPECIFIC_DATA, ProtocolDataRequestSubValue4) == 36);
static_assert(sizeof(STORAGE_PROTOCOL_DATA_DESCRIPTOR) == kProtocolDataDescriptorSize);
static_assert(offsetof(STORAGE_PROTOCOL_DATA_DESCRIPTOR, ProtocolSpecificData) == 8);

// Only these codes are checked against the SDK. Among them is ERROR_FILE_NOT_FOUND, which
// Win32Storage sets itself when it refuses a path, and which callers compare with
// kErrorFileNotFound.
static_assert(kErrorSuccess == ERROR_SUCCESS);
static_assert(kErrorInvalidFunction == ERROR_INVALID_FUNCTION);
static_assert(kErrorFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(kErrorAccessDenied == ERROR_ACCESS_DENIED);
static_assert(kErrorInvalidHandle == ERROR_INVALID_HANDLE);
static_assert(kErrorWriteProtect == ERROR_WRITE_PROTECT);
static_assert(kErrorNotReady == ERROR_NOT_READY);
static_assert(kErrorCrc == ERROR_CRC);
static_assert(kErrorSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(kErrorDevNotExist == ERROR_DEV_NOT_EXIST);
static_assert(kErrorInvalidParameter == ERROR_INVALID_PARAMETER);
static_assert(kErrorInsufficientBuffer == ERROR_INSUFFICIENT_BUFFER);
static_assert(kErrorIoDevice == ERROR_IO_DEVICE);

// Win32Storage::SetFilePointerEx casts MoveMethod to DWORD and passes it on, so each enumerator
// must be the matching FILE_ constant.
static_assert(static_cast<DWORD>(MoveMethod::Begin) == FILE_BEGIN);
static_assert(static_cast<DWORD>(MoveMethod::Current) == FILE_CURRENT);
static_assert(static_cast<DWORD>(MoveMethod::End) == FILE_END);

// reinterpret_cast keeps the bits unchanged in both directions. With the sizes equal (checked
// below), a HANDLE taken through Handle and back is the same HANDLE.
inline HANDLE ToWin32(Handle handle) { return reinterpret_cast<HANDLE>(handle); }
inline Handle FromWin32(HANDLE handle) { return reinterpret_cast<Handle>(handle); }
// Needed for the conversions above: a reinterpret_cast between a pointer and an integer only keeps
// the value when the integer is at least as wide.
static_assert(sizeof(Handle) == sizeof(HANDLE));

}  // namespace cendrix::platform::windows_backend
