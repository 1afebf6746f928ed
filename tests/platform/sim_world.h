// A simulated machine over image files in a folder of its own: the starting
// point of the simulated machine's tests. Plain C++ like the platform layer
// itself, so that the same tests also run as Windows programs (cross-built,
// under Wine), where the images go through the Windows file calls.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/sim/sim_machine.h"
#include "platform/sim/sim_storage.h"

namespace cendrix::platform::sim_test {

// The UTF-8 text of a path, as the simulated machine keeps its paths.
std::string Utf8Path(const std::filesystem::path& path);

// A disk of `sectors` sectors of `sectorSize` bytes on `bus`, with typical
// identity texts; its image is created by SimWorld.
sim::Disk MakeDisk(std::uint32_t number, std::int64_t sectors = 200000, std::uint32_t sectorSize = 512,
                   std::uint8_t bus = 11);

// A new folder in the system's temporary folder, removed with all it holds.
class TempFolder {
public:
    TempFolder();  // throws when no folder can be made
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder();

    const std::filesystem::path& Path() const { return path_; }
    // `name` inside the folder, in UTF-8.
    std::string File(std::string_view name) const;

private:
    std::filesystem::path path_;
};

// The bytes [offset, offset + length) of the file at `path`; past the end
// of a shorter file they read as zeros, as the disk does. Empty when the
// file cannot be opened.
std::string ReadFileBytes(const std::string& path, std::int64_t offset, std::int64_t length);

class SimWorld {
public:
    // Disks without an image path get disk<N>.img in the world's folder;
    // missing images are created as the programs create them.
    explicit SimWorld(sim::Machine machine);

    const TempFolder& Folder() const { return folder_; }
    std::string ImagePath(std::uint32_t number) const;

    // Fills the whole image of `disk` with `pattern` (so a test can see
    // exactly which bytes a write turned into zeros).
    void FillImage(std::uint32_t disk, std::uint8_t pattern);
    std::string ReadImage(std::uint32_t disk, std::int64_t offset, std::int64_t length) const;

    sim::SimStorage& Storage() { return *storage_; }

private:
    const sim::Disk* DiskOf(std::uint32_t number) const;

    // Declared first: the storage closes its images before the folder goes.
    TempFolder folder_;
    std::unique_ptr<sim::SimStorage> storage_;
};

}  // namespace cendrix::platform::sim_test
