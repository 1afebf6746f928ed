// The storage seam: every disk and volume access of Cendrix goes through this
// interface. Its calls mirror the Windows storage interface (CreateFileW,
// DeviceIoControl, SetFilePointerEx, WriteFile, ReadFile, FlushFileBuffers,
// GetLastError, FormatMessageW, GetLogicalDriveStringsW, CloseHandle) so that the core can build and read
// the byte records of each request exactly; each backend translates them to
// its own platform.
//
// Plain C++ only (no Qt): the Win32 backend must build with MinGW.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace cendrix::platform {

// An operating-system handle as the Windows API hands it out.
using Handle = std::uintptr_t;
inline constexpr Handle kInvalidHandle = ~Handle{0};

// CreateFileW access rights, share modes and dispositions.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kShareRead = 0x1u;
inline constexpr std::uint32_t kShareWrite = 0x2u;
inline constexpr std::uint32_t kOpenExisting = 3u;

// Where SetFilePointerEx counts from: the start of the disk, the current
// position, the end (the Windows move methods, with their values).
enum class MoveMethod : std::uint32_t { Begin = 0, Current = 1, End = 2 };

class StorageApi {
public:
    virtual ~StorageApi() = default;

    // Opens a device path such as \\.\PhysicalDrive0 or \\.\C:. Returns
    // INVALID_HANDLE_VALUE on failure; GetLastError() then tells why. On
    // success the last error is 0.
    [[nodiscard]] virtual Handle CreateFileW(std::u16string_view path, std::uint32_t desiredAccess,
                               std::uint32_t shareMode, std::uint32_t creationDisposition,
                               std::uint32_t flagsAndAttributes) = 0;

    virtual bool CloseHandle(Handle handle) = 0;

    // Sends one control request. `in` and `out` may be the same buffer.
    // `bytesReturned` (may be null) receives the byte count of the answer.
    virtual bool DeviceIoControl(Handle handle, std::uint32_t controlCode, const void* in,
                                 std::uint32_t inSize, void* out, std::uint32_t outSize,
                                 std::uint32_t* bytesReturned) = 0;

    // Moves the file position of a disk handle; `newPosition` (may be null)
    // receives the position reached.
    virtual bool SetFilePointerEx(Handle handle, std::int64_t distance, std::int64_t* newPosition,
                                  MoveMethod moveMethod) = 0;

    // Synchronous write at the handle's file position, which advances by the
    // bytes written. A buffer from AlignedBuffer is suitable for direct I/O.
    virtual bool WriteFile(Handle handle, const void* buffer, std::uint32_t bytesToWrite,
                           std::uint32_t* bytesWritten) = 0;

    // Synchronous read at the handle's file position, which advances by the
    // bytes read; `bytesRead` (may be null) receives the count. It is how a
    // wiped disk is read back to show that it holds what the wipe wrote, so
    // a backend reads from the device, not from a copy the system kept of
    // earlier writes, wherever the device allows it. The handle needs read
    // access; one opened for reading only, without locking the disk, is
    // enough. A raw disk reads whole sectors at a sector boundary, like its
    // writes, and a buffer from AlignedBuffer suits direct I/O. A caller
    // reads within the length the disk reports: at the end Linux reads
    // nothing (`bytesRead` 0, success), while Windows and the simulated
    // machine refuse a read that reaches past it (error 87).
    virtual bool ReadFile(Handle handle, void* buffer, std::uint32_t bytesToRead,
                          std::uint32_t* bytesRead) = 0;

    // Empties the system's buffers for the handle and the device's own write
    // cache, as Windows' FlushFileBuffers on a disk handle does: a write the
    // drive acknowledged may still sit in its cache and be lost with the
    // power, so what a wipe wrote is only known to be on the medium after
    // this. Like on Windows the handle needs write access.
    virtual bool FlushFileBuffers(Handle handle) = 0;

    // The Windows error code of the last failed call.
    virtual std::uint32_t GetLastError() = 0;

    // The system's own message text for an error code, without a trailing
    // line break.
    virtual std::u16string FormatMessageW(std::uint32_t errorCode) = 0;

    // Fills `buffer` with NUL-terminated root paths ("C:\", ...) followed by
    // an extra NUL. Returns the characters written without the final NUL, 0
    // on failure, or the size needed when `capacity` is too small.
    virtual std::uint32_t GetLogicalDriveStringsW(std::uint32_t capacity, char16_t* buffer) = 0;
};

}  // namespace cendrix::platform
