// Opening a regular file on Windows (regular_file.h says why only those are
// opened), with the wide-character calls on the UTF-8 paths the simulated
// machine keeps.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

#include "platform/result.h"

namespace cendrix::platform::sim {

// Owns one Win32 file handle and closes it exactly once.
class OwnedFile {
public:
    OwnedFile() = default;
    explicit OwnedFile(HANDLE handle) : handle_(handle) {}
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    OwnedFile(OwnedFile&& other) noexcept : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
    OwnedFile& operator=(OwnedFile&& other) noexcept {
        if (this != &other) {
            Reset();
            handle_ = std::exchange(other.handle_, INVALID_HANDLE_VALUE);
        }
        return *this;
    }
    ~OwnedFile() { Reset(); }

    HANDLE Get() const { return handle_; }
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    explicit operator bool() const { return Valid(); }
    void Reset() {
        if (Valid()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The path for the wide-character calls.
std::wstring WidePath(const std::string& path);

// Whether an open handle is a file on a disk: not a directory, not a
// device, pipe or console, not a reparse point.
bool IsRegularFileHandle(HANDLE handle);

// Whether two handles reach the same file.
bool SameFile(HANDLE a, HANDLE b);

// The system's text for an error code, in UTF-8, without its line break.
std::string SystemErrorText(DWORD code);

// Opens `path` with `access` (GENERIC_READ, GENERIC_WRITE) and `flags`
// (FILE_FLAG_NO_BUFFERING and the like) only when it is a regular file. A
// device name is refused before anything is opened (windows_file_names.h);
// a reparse point is opened itself, never followed; and the handle opened is
// checked to be a regular file, so a path swapped in after a look cannot
// lead anywhere else. The error says why, in a few words.
Result<OwnedFile, std::string> OpenRegularFile(const std::string& path, DWORD access, DWORD flags);

}  // namespace cendrix::platform::sim
