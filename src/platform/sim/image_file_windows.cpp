// The image file on Windows: positioned writes through OVERLAPPED offsets,
// unbuffered writes where they fit, holes through the sparse-file requests
// of NTFS (where a file system has no sparse files, the zero range is
// still zeroed by the system, or the caller writes the zeros).
#include "platform/sim/image_file.h"

#include <windows.h>
#include <winioctl.h>

#include <cstdint>
#include <cstring>

#include "platform/aligned_buffer.h"
#include "platform/sim/regular_file_windows.h"
#include "platform/sim/windows_file_names.h"
#include "platform/text_codec.h"

namespace cendrix::platform::sim {
namespace {

bool WriteAll(HANDLE file, std::int64_t offset, const std::uint8_t* data, std::uint32_t length) {
    std::uint32_t done = 0;
    while (done < length) {
        OVERLAPPED at{};
        const auto position = static_cast<std::uint64_t>(offset) + done;
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD n = 0;
        if (!::WriteFile(file, data + done, length - done, &n, &at) || n == 0) return false;
        done += n;
    }
    return true;
}

// False on a failure; `data` is filled up to `length`, with zeros past the
// file's end.
bool ReadAll(HANDLE file, std::int64_t offset, std::uint8_t* data, std::uint32_t length) {
    std::uint32_t done = 0;
    while (done < length) {
        OVERLAPPED at{};
        const auto position = static_cast<std::uint64_t>(offset) + done;
        at.Offset = static_cast<DWORD>(position & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        DWORD n = 0;
        if (!::ReadFile(file, data + done, length - done, &n, &at)) {
            if (::GetLastError() != ERROR_HANDLE_EOF) return false;
            n = 0;
        }
        if (n == 0) {
            std::memset(data + done, 0, length - done);
            return true;
        }
        done += n;
    }
    return true;
}

// Unbuffered I/O wants whole sectors of the volume, at a sector-aligned
// address; 4096 covers disks of 512- and 4096-byte sectors alike.
bool DirectIoFits(std::int64_t offset, const std::uint8_t* data, std::uint32_t length) {
    constexpr std::uint64_t kBlock = 4096;
    return offset % kBlock == 0 && length % kBlock == 0 &&
           reinterpret_cast<std::uintptr_t>(data) % AlignedBuffer::kAlignment == 0;
}

}  // namespace

struct ImageFile::OpenFile {
    OwnedFile direct;  // opened with FILE_FLAG_NO_BUFFERING, or none where refused
    OwnedFile buffered;
};

ImageFile::ImageFile(std::string path) : path_(std::move(path)) {}
ImageFile::~ImageFile() = default;

bool ImageFile::Open() {
    if (opened_) return file_ != nullptr;
    opened_ = true;
    auto buffered = OpenRegularFile(path_, GENERIC_READ | GENERIC_WRITE, 0);
    if (!buffered) return false;
    file_ = std::make_unique<OpenFile>();
    file_->buffered = std::move(buffered).Value();
    // Both handles must reach the same file, whatever became of the path
    // between the two opens.
    auto direct = OpenRegularFile(path_, GENERIC_READ | GENERIC_WRITE, FILE_FLAG_NO_BUFFERING);
    if (direct && SameFile(file_->buffered.Get(), direct->Get())) file_->direct = std::move(direct).Value();
    return true;
}

bool ImageFile::WriteAt(std::int64_t offset, const std::uint8_t* data, std::uint32_t length) {
    if (!Open()) return false;
    // Unbuffered writes keep a simulated wipe as fast as the file's own disk
    // and out of the cache; unaligned pieces go through the cache.
    if (file_->direct && DirectIoFits(offset, data, length) &&
        WriteAll(file_->direct.Get(), offset, data, length)) {
        return true;
    }
    return WriteAll(file_->buffered.Get(), offset, data, length);
}

bool ImageFile::ReadAt(std::int64_t offset, std::uint8_t* data, std::uint32_t length) {
    if (!Open()) return false;
    // Unbuffered where it fits, as the writes; NTFS writes out cached pages
    // of the range before an unbuffered read of it.
    if (file_->direct && DirectIoFits(offset, data, length) && ReadAll(file_->direct.Get(), offset, data, length)) {
        return true;
    }
    return ReadAll(file_->buffered.Get(), offset, data, length);
}

bool ImageFile::PunchZeros(std::int64_t offset, std::uint32_t length) {
    if (!Open()) return false;
    // On a sparse file this frees the range's clusters; on any other file
    // of NTFS the system writes the zeros itself. The file keeps its size.
    FILE_ZERO_DATA_INFORMATION range{};
    range.FileOffset.QuadPart = offset;
    range.BeyondFinalZero.QuadPart = offset + length;
    DWORD returned = 0;
    return ::DeviceIoControl(file_->buffered.Get(), FSCTL_SET_ZERO_DATA, &range, sizeof range, nullptr, 0,
                             &returned, nullptr) != 0;
}

bool ImageFile::CreateSparse(const std::string& path, std::int64_t size) {
    // CREATE_NEW on a device name would open the device: refused by name.
    if (NamesWindowsDevice(Utf8ToUtf16(path))) return false;
    // CREATE_NEW makes a new file and fails on anything already there, a
    // link included.
    OwnedFile file(::CreateFileW(WidePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file) return false;
    if (!IsRegularFileHandle(file.Get())) return false;  // not made here: left alone
    // Without the sparse mark NTFS would allocate the whole size; where a
    // file system has no sparse files, the size alone is tried.
    DWORD returned = 0;
    ::DeviceIoControl(file.Get(), FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &returned, nullptr);
    LARGE_INTEGER end{};
    end.QuadPart = size;
    const bool ok = ::SetFilePointerEx(file.Get(), end, nullptr, FILE_BEGIN) && ::SetEndOfFile(file.Get());
    file.Reset();
    if (!ok) ::DeleteFileW(WidePath(path).c_str());
    return ok;
}

}  // namespace cendrix::platform::sim
