#include "platform/sim/image_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/aligned_buffer.h"
#include "platform/sim/regular_file_posix.h"
#include "platform/unique_fd.h"

namespace cendrix::platform::sim {
namespace {

bool WriteAll(int fd, std::int64_t offset, const std::uint8_t* data, std::uint32_t length) {
    std::uint32_t done = 0;
    while (done < length) {
        const ssize_t n = ::pwrite(fd, data + done, length - done, offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::uint32_t>(n);
    }
    return true;
}

// False on a failure; `data` is filled up to `length`, with zeros past the
// file's end.
bool ReadAll(int fd, std::int64_t offset, std::uint8_t* data, std::uint32_t length) {
    std::uint32_t done = 0;
    while (done < length) {
        const ssize_t n = ::pread(fd, data + done, length - done, offset + done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            std::memset(data + done, 0, length - done);
            return true;
        }
        done += static_cast<std::uint32_t>(n);
    }
    return true;
}

bool DirectIoFits(std::int64_t offset, const std::uint8_t* data, std::uint32_t length) {
    constexpr std::uint64_t kBlock = 512;
    return offset % kBlock == 0 && length % kBlock == 0 &&
           reinterpret_cast<std::uintptr_t>(data) % AlignedBuffer::kAlignment == 0;
}

}  // namespace

struct ImageFile::OpenFile {
    UniqueFd direct;  // opened with O_DIRECT, or none where refused
    UniqueFd buffered;
};

ImageFile::ImageFile(std::string path) : path_(std::move(path)) {}
ImageFile::~ImageFile() = default;

bool ImageFile::Open() {
    if (opened_) return file_ != nullptr;
    opened_ = true;
    auto buffered = OpenRegularFile(path_, O_RDWR);
    if (!buffered) return false;
    file_ = std::make_unique<OpenFile>();
    file_->buffered = std::move(buffered).Value();
#ifdef O_DIRECT
    // Both descriptors must reach the same file, whatever became of the
    // path between the two opens.
    auto direct = OpenRegularFile(path_, O_RDWR | O_DIRECT);
    struct stat a {};
    struct stat b {};
    if (direct && ::fstat(file_->buffered.Get(), &a) == 0 && ::fstat(direct->Get(), &b) == 0 &&
        a.st_dev == b.st_dev && a.st_ino == b.st_ino) {
        file_->direct = std::move(direct).Value();
    }
#endif
    return true;
}

bool ImageFile::WriteAt(std::int64_t offset, const std::uint8_t* data, std::uint32_t length) {
    if (!Open()) return false;
    // Direct I/O keeps a simulated wipe as fast as the file's own disk and
    // out of the page cache; unaligned pieces go through the cache.
    if (file_->direct && DirectIoFits(offset, data, length) &&
        WriteAll(file_->direct.Get(), offset, data, length)) {
        return true;
    }
    return WriteAll(file_->buffered.Get(), offset, data, length);
}

bool ImageFile::ReadAt(std::int64_t offset, std::uint8_t* data, std::uint32_t length) {
    if (!Open()) return false;
    // Direct where it fits, as the writes: a direct read also sees what went
    // through the cache, which the kernel writes out first.
    if (file_->direct && DirectIoFits(offset, data, length) && ReadAll(file_->direct.Get(), offset, data, length)) {
        return true;
    }
    return ReadAll(file_->buffered.Get(), offset, data, length);
}

bool ImageFile::PunchZeros(std::int64_t offset, std::uint32_t length) {
#if defined(FALLOC_FL_PUNCH_HOLE) && defined(FALLOC_FL_KEEP_SIZE)
    if (!Open()) return false;
    return ::fallocate(file_->buffered.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, length) == 0;
#else
    (void)offset;
    (void)length;
    return false;
#endif
}

bool ImageFile::CreateSparse(const std::string& path, std::int64_t size) {
    // O_EXCL creates a new regular file and follows no symbolic link.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!fd) return false;
    const bool ok = ::ftruncate(fd.Get(), size) == 0;
    fd.Reset();
    if (!ok) ::unlink(path.c_str());
    return ok;
}

}  // namespace cendrix::platform::sim
