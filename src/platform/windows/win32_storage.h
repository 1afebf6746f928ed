// The storage seam over the real disks of a Windows machine: each call is
// the Win32 call of the same name, with the seam's values (which equal the
// Windows ones, win32_names.h) passed on unchanged. What this backend adds:
//
// - An allow-list (CENDRIX_ALLOW_DISKS, "PhysicalDrive3,PhysicalDrive5"):
//   with it only the named disks can be opened, they keep Windows' own
//   numbers, and only the volumes that lie on them are listed and opened.
//   A volume counts as on a disk when IOCTL_STORAGE_GET_DEVICE_NUMBER says
//   so; one that does not answer (spanned, virtual) is on none.
// - Only the two kinds of path the program opens are taken: \\.\PhysicalDriveN
//   and a drive letter's volume, \\.\C:. Anything else is "file not found".
// - The last error is the one of this backend's last call, kept apart, so
//   that Windows calls made in between (the allow-list's own queries) do not
//   replace it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/storage_api.h"
#include "platform/windows/allow_list.h"

namespace cendrix::platform::windows_backend {

class Win32Storage final : public StorageApi {
public:
    explicit Win32Storage(DiskAllowList allowDisks);

    Handle CreateFileW(std::u16string_view path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                       std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) override;
    bool CloseHandle(Handle handle) override;
    bool DeviceIoControl(Handle handle, std::uint32_t controlCode, const void* in, std::uint32_t inSize,
                         void* out, std::uint32_t outSize, std::uint32_t* bytesReturned) override;
    bool SetFilePointerEx(Handle handle, std::int64_t distance, std::int64_t* newPosition,
                          MoveMethod moveMethod) override;
    bool WriteFile(Handle handle, const void* buffer, std::uint32_t bytesToWrite,
                   std::uint32_t* bytesWritten) override;
    bool ReadFile(Handle handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead) override;
    bool FlushFileBuffers(Handle handle) override;
    std::uint32_t GetLastError() override { return lastError_; }
    std::u16string FormatMessageW(std::uint32_t errorCode) override;
    std::uint32_t GetLogicalDriveStringsW(std::uint32_t capacity, char16_t* buffer) override;

private:
    // Whether the allow-list lets `path` be opened.
    bool Allowed(std::u16string_view path);
    // Whether the volume of drive path \\.\X: lies on an allowed disk.
    bool VolumeAllowed(std::u16string_view volumePath);
    bool Done(bool ok);

    DiskAllowList allowDisks_;
    std::uint32_t lastError_ = 0;
};

}  // namespace cendrix::platform::windows_backend
