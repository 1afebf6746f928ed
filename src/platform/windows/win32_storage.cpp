/*
 * Implements the storage seam over real Windows disks by forwarding each call to the Win32
 * function of the same name. After each Win32 call, Done saves the thread's error into lastError_,
 * and GetLastError returns that saved copy. Opening is gated by Allowed. A physical-drive path is
 * checked against the allow-list directly, and a drive-letter volume path by asking Windows which
 * disk the volume lies on (VolumeAllowed). Any other path fails as "file not found".
 * GetLogicalDriveStringsW uses the same volume check to drop drives that lie off the allowed
 * disks. The allow-list is fixed at construction.
 */
#include "platform/windows/win32_storage.h"

#include <vector>

#include "platform/drive_path.h"
#include "platform/storage_records.h"
#include "platform/windows/win32_names.h"

namespace cendrix::platform::windows_backend {

namespace {

// Copies the text into `keep` and hands out its buffer reinterpreted as wchar_t, which is 16 bits
// on Windows. The pointer is only valid while `keep` lives unchanged, so each caller holds `keep`
// until the Win32 call returns.
const wchar_t* Wide(std::u16string_view text, std::u16string& keep) {
    keep.assign(text);
    return reinterpret_cast<const wchar_t*>(keep.c_str());
}

// \\.\ and a drive letter with its colon, nothing after it.
bool IsDriveVolumePath(std::u16string_view path) {
    // Exactly six units pass, as in \\.\C:. A trailing backslash (\\.\C:\, seven units), a bare C:
    // or a longer name are all refused.
    if (path.size() != 6 || path.substr(0, 4) != u"\\\\.\\" || path[5] != u':') return false;
    const char16_t letter = path[4];
    return (letter >= u'A' && letter <= u'Z') || (letter >= u'a' && letter <= u'z');
}

}  // namespace

Win32Storage::Win32Storage(DiskAllowList allowDisks) : allowDisks_(std::move(allowDisks)) {}

// Clears the saved error on success and reads the thread's error on failure. It must run right
// after the Win32 call it reports on, before any other Win32 call can replace the thread's error.
// It returns `ok` so callers can return through it.
bool Win32Storage::Done(bool ok) {
    lastError_ = ok ? 0 : ::GetLastError();
    return ok;
}

bool Win32Storage::VolumeAllowed(std::u16string_view volumePath) {
    // With no allow-list every volume passes, and nothing is opened to check.
    if (!allowDisks_) return true;
    std::u16string keep;
    // Access 0 opens the volume for queries only, without read or write rights; that is enough for
    // IOCTL_STORAGE_GET_DEVICE_NUMBER.
    HANDLE volume = ::CreateFileW(Wide(volumePath, keep), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
    if (volume == INVALID_HANDLE_VALUE) return false;
    // ReadDeviceNumber is given the byte count Windows actually returned, not the buffer's size.
    std::vector<std::uint8_t> answer(64, 0);
    DWORD returned = 0;
    const bool answered = ::DeviceIoControl(volume, IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, answer.data(),
                                            static_cast<DWORD>(answer.size()), &returned, nullptr) != 0;
    ::CloseHandle(volume);
    // A volume that does not answer the query is treated as lying on no disk, so it is refused.
    if (!answered) return false;
    const std::optional<DeviceNumber> number = ReadDeviceNumber(answer.data(), returned);
    // The device type must also be a disk. For example, a CD-ROM that Windows numbers 3 is refused
    // even when disk 3 is on the list.
    return number && number->deviceType == kFileDeviceDisk && allowDisks_->count(number->number) != 0;
}

bool Win32Storage::Allowed(std::u16string_view path) {
    // With an allow-list {3, 5}, \\.\PhysicalDrive3 passes and \\.\PhysicalDrive4 does not.
    // Without a list, any path the parser reads as a disk passes.
    if (const auto disk = ParsePhysicalDrivePath(path)) return !allowDisks_ || allowDisks_->count(*disk) != 0;
    if (IsDriveVolumePath(path)) return VolumeAllowed(path);
    return false;
}

Handle Win32Storage::CreateFileW(std::u16string_view path, std::uint32_t desiredAccess, std::uint32_t shareMode,
                                 std::uint32_t creationDisposition, std::uint32_t flagsAndAttributes) {
    if (!Allowed(path)) {
        // No Win32 call reports this refusal, so the error is set directly instead of through
        // Done. This also overwrites whatever VolumeAllowed's own queries left behind.
        lastError_ = ERROR_FILE_NOT_FOUND;
        return kInvalidHandle;
    }
    std::u16string keep;
    HANDLE handle = ::CreateFileW(Wide(path, keep), desiredAccess, shareMode, nullptr, creationDisposition,
                                  flagsAndAttributes, nullptr);
    // The handle is converted and returned even on failure, so callers see INVALID_HANDLE_VALUE as
    // a Handle.
    Done(handle != INVALID_HANDLE_VALUE);
    return FromWin32(handle);
}

bool Win32Storage::CloseHandle(Handle handle) { return Done(::CloseHandle(ToWin32(handle)) != 0); }

bool Win32Storage::DeviceIoControl(Handle handle, std::uint32_t controlCode, const void* in, std::uint32_t inSize,
                                   void* out, std::uint32_t outSize, std::uint32_t* bytesReturned) {
    DWORD returned = 0;
    // The Win32 prototype takes a non-const input pointer, hence the const_cast. The null
    // OVERLAPPED makes the call synchronous.
    const bool ok = ::DeviceIoControl(ToWin32(handle), controlCode, const_cast<void*>(in), inSize, out, outSize,
                                      &returned, nullptr) != 0;
    // The count is stored whether or not the call succeeded; it starts at 0 in case Windows leaves
    // it untouched.
    if (bytesReturned != nullptr) *bytesReturned = returned;
    return Done(ok);
}

bool Win32Storage::SetFilePointerEx(Handle handle, std::int64_t distance, std::int64_t* newPosition,
                                    MoveMethod moveMethod) {
    LARGE_INTEGER move{};
    move.QuadPart = distance;
    LARGE_INTEGER reached{};
    const bool ok = ::SetFilePointerEx(ToWin32(handle), move, &reached, static_cast<DWORD>(moveMethod)) != 0;
    // The new position is stored only on success, so the caller's value is untouched when the move
    // fails.
    if (ok && newPosition != nullptr) *newPosition = reached.QuadPart;
    return Done(ok);
}

bool Win32Storage::WriteFile(Handle handle, const void* buffer, std::uint32_t bytesToWrite,
                             std::uint32_t* bytesWritten) {
    DWORD written = 0;
    const bool ok = ::WriteFile(ToWin32(handle), buffer, bytesToWrite, &written, nullptr) != 0;
    if (bytesWritten != nullptr) *bytesWritten = written;
    return Done(ok);
}

bool Win32Storage::ReadFile(Handle handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead) {
    DWORD read = 0;
    const bool ok = ::ReadFile(ToWin32(handle), buffer, bytesToRead, &read, nullptr) != 0;
    if (bytesRead != nullptr) *bytesRead = read;
    return Done(ok);
}

bool Win32Storage::FlushFileBuffers(Handle handle) { return Done(::FlushFileBuffers(ToWin32(handle)) != 0); }

std::u16string Win32Storage::FormatMessageW(std::uint32_t errorCode) {
    wchar_t* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER, Windows allocates the text and stores its address
    // through the buffer argument. That is why `&text` is passed, cast, and why the text is freed
    // with LocalFree. Language 0 lets the system choose. IGNORE_INSERTS leaves any %1 placeholders
    // as they are, since no arguments are supplied.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        errorCode, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::u16string message;
    // The length is in UTF-16 units and excludes the terminating null.
    if (length != 0 && text != nullptr) message.assign(reinterpret_cast<const char16_t*>(text), length);
    if (text != nullptr) ::LocalFree(text);
    // The system's texts end with a line break, which the log lines do not want.
    while (!message.empty() && (message.back() == u'\n' || message.back() == u'\r' || message.back() == u' ')) {
        message.pop_back();
    }
    // If the system gives no text, or only whitespace, the built-in English table from
    // win32_errors is used instead.
    if (message.empty()) return Win32ErrorText(errorCode);
    return message;
}

std::uint32_t Win32Storage::GetLogicalDriveStringsW(std::uint32_t capacity, char16_t* buffer) {
    // Without an allow-list this is a plain pass-through, with Windows' own return values: the
    // count copied, or the size needed when `capacity` is too small.
    if (!allowDisks_) {
        const DWORD count = ::GetLogicalDriveStringsW(capacity, reinterpret_cast<wchar_t*>(buffer));
        Done(count != 0);
        return count;
    }
    // With an allow-list, only the drives whose volume lies on an allowed
    // disk: the system's whole list, asked for with the size it needs.
    std::vector<wchar_t> all(1024, L'\0');
    // When the buffer is too small, Windows returns the size needed, and one retry with that size
    // is made. If the drive list grows between the two calls, the check below treats the second
    // answer as a failure.
    DWORD count = ::GetLogicalDriveStringsW(static_cast<DWORD>(all.size()), all.data());
    if (count > all.size()) {
        all.assign(count, L'\0');
        count = ::GetLogicalDriveStringsW(static_cast<DWORD>(all.size()), all.data());
    }
    if (count == 0 || count > all.size()) {
        Done(false);
        return 0;
    }
    std::u16string kept;
    for (std::size_t at = 0; at < count && all[at] != L'\0';) {
        std::u16string root(reinterpret_cast<const char16_t*>(all.data() + at));
        at += root.size() + 1;
        // "C:\" is the root; its volume is \\.\C:.
        if (root.size() >= 2 && root[1] == u':' && VolumeAllowed(u"\\\\.\\" + root.substr(0, 2))) {
            kept += root;
            kept += u'\0';
        }
    }
    // The length counts each kept root and its null, but not the closing null that ends the list.
    const auto length = static_cast<std::uint32_t>(kept.size());
    lastError_ = 0;
    if (length + 1 > capacity || buffer == nullptr) return length + 1;
    std::copy(kept.begin(), kept.end(), buffer);
    buffer[length] = u'\0';
    // On success the closing null is written, but the returned count leaves it out, as Windows
    // does.
    return length;
}

}  // namespace cendrix::platform::windows_backend
