// The backing file of a simulated disk: positioned writes, direct I/O where
// the file system allows it, and freeing the blocks of a zero range. Only a
// regular file is ever opened: never a device the path may name.
#pragma once

#include <cstdint>
#include <string>

#include "platform/unique_fd.h"

namespace cendrix::platform::sim {

class ImageFile {
public:
    explicit ImageFile(std::string path) : path_(std::move(path)) {}
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile() = default;

    // Writes `length` bytes at `offset`; false on any failure.
    bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::uint32_t length);
    // Turns the range into a hole that reads as zeros; false where the file
    // system cannot (the caller then writes the zeros).
    bool PunchZeros(std::int64_t offset, std::uint32_t length);

    // Creates a sparse file of `size` bytes; false when it cannot.
    static bool CreateSparse(const std::string& path, std::int64_t size);

private:
    bool Open();

    std::string path_;
    UniqueFd directFd_;    // opened with O_DIRECT, or none where refused
    UniqueFd bufferedFd_;
    bool opened_ = false;
};

}  // namespace cendrix::platform::sim
