// The backing file of a simulated disk: positioned writes and reads, direct I/O where
// the file system allows it, and freeing the blocks of a zero range. Only a
// regular file is ever opened: never a device the path may name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace cendrix::platform::sim {

class ImageFile {
public:
    explicit ImageFile(std::string path);
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;
    ~ImageFile();

    // Writes `length` bytes at `offset`; false on any failure.
    bool WriteAt(std::int64_t offset, const std::uint8_t* data, std::uint32_t length);
    // Reads `length` bytes at `offset`; what lies past the file's end reads
    // as zeros, as the sparse file's own length would. False on any failure.
    bool ReadAt(std::int64_t offset, std::uint8_t* data, std::uint32_t length);
    // Turns the range into a hole that reads as zeros; false where the file
    // system cannot (the caller then writes the zeros).
    bool PunchZeros(std::int64_t offset, std::uint32_t length);

    // Creates a sparse file of `size` bytes; false when it cannot.
    static bool CreateSparse(const std::string& path, std::int64_t size);

private:
    // The platform's open file: one handle through the cache, and one for
    // direct I/O where the file system takes it (image_file.cpp,
    // image_file_windows.cpp).
    struct OpenFile;

    bool Open();

    std::string path_;
    std::unique_ptr<OpenFile> file_;  // null until opened, and when the open failed
    bool opened_ = false;
};

}  // namespace cendrix::platform::sim
