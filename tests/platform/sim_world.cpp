/*
 * Builds the test harness for the simulated machine. TempFolder makes a randomly named folder
 * under the system temporary folder and removes it, with everything in it, when destroyed.
 * SimWorld gives each disk that has no image path an image file in that folder, has
 * sim::PrepareImages create the images, and then hands the machine to a SimStorage that it owns.
 * FillImage and ReadImage write and read those image files directly. Paths travel as UTF-8 bytes
 * in std::string and pass through std::u8string in both directions.
 */
#include "sim_world.h"

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

namespace cendrix::platform::sim_test {

std::string Utf8Path(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    // Copies the char8_t code units one for one, so the string holds the UTF-8 bytes unchanged.
    return std::string(text.begin(), text.end());
}

sim::Disk MakeDisk(std::uint32_t number, std::int64_t sectors, std::uint32_t sectorSize, std::uint8_t bus) {
    sim::Disk d;
    d.number = number;
    // The product is computed in 64 bits, because the unsigned 32-bit size converts to int64_t;
    // the defaults give 200000 × 512 = 102,400,000 bytes.
    d.size = sectors * sectorSize;
    d.sectorSize = sectorSize;
    d.bus = bus;
    d.product = "TEST DISK " + std::to_string(number);
    d.revision = "1.0";
    d.serialRaw = sim::EncodeSerialAtaOrder("SN" + std::to_string(number));
    return d;
}

TempFolder::TempFolder() {
    std::error_code error;
    const std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) throw std::runtime_error("no temporary folder: " + error.message());
    std::random_device seed;
    std::mt19937_64 random(seed());
    // create_directory says whether it made the folder: a name taken by a
    // test running beside this one is passed over.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A failed create_directory, whether from an error or a taken name, just moves on to the
        // next name. After 100 misses the constructor throws, so no object exists with an empty
        // path.
        const std::filesystem::path candidate = base / ("cendrix-platform-" + std::to_string(random()));
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot make a folder in " + Utf8Path(base));
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing; a folder that cannot be removed
    // is left behind.
    std::filesystem::remove_all(path_, ignored);
}

std::string TempFolder::File(std::string_view name) const {
    return Utf8Path(path_ / std::filesystem::path(std::u8string(name.begin(), name.end())));
}

std::string ReadFileBytes(const std::string& path, std::int64_t offset, std::int64_t length) {
    std::ifstream file(std::filesystem::path(std::u8string(path.begin(), path.end())), std::ios::binary);
    if (!file) return {};
    // The buffer starts as `length` zeros, so a seek past the end or a short read leaves the rest
    // zero. For example, a 10-byte file read at offset 8 for 4 bytes gives bytes 8 and 9, then two
    // zeros.
    std::string bytes(static_cast<std::size_t>(length), '\0');
    file.seekg(offset);
    if (file) file.read(bytes.data(), length);
    return bytes;  // what was not read stays zero
}

SimWorld::SimWorld(sim::Machine machine) {
    // folder_ is declared before storage_ and so is already built here, which lets ImagePath name
    // files inside it.
    for (sim::Disk& d : machine.disks) {
        if (d.imagePath.empty()) d.imagePath = ImagePath(d.number);
    }
    const Result<void, std::string> images = sim::PrepareImages(machine);
    if (!images) throw std::runtime_error(images.Error());
    storage_ = std::make_unique<sim::SimStorage>(std::move(machine));
}

std::string SimWorld::ImagePath(std::uint32_t number) const {
    return folder_.File("disk" + std::to_string(number) + ".img");
}

const sim::Disk* SimWorld::DiskOf(std::uint32_t number) const {
    // A linear search over the storage's own description; the pointer stays valid while storage_
    // lives, and with duplicate numbers the first match wins.
    for (const sim::Disk& d : storage_->Description().disks) {
        if (d.number == number) return &d;
    }
    return nullptr;
}

void SimWorld::FillImage(std::uint32_t disk, std::uint8_t pattern) {
    const sim::Disk* d = DiskOf(disk);
    if (d == nullptr) throw std::runtime_error("no disk " + std::to_string(disk));
    std::fstream file(std::filesystem::path(std::u8string(d->imagePath.begin(), d->imagePath.end())),
                      std::ios::in | std::ios::out | std::ios::binary);
    if (!file) throw std::runtime_error("cannot open image " + d->imagePath);
    const std::string chunk(1 << 20, static_cast<char>(pattern));
    // Writes in 1 MiB pieces and cuts the last piece to fit: the default 102,400,000-byte disk
    // takes 97 full pieces and one of 688,128 bytes. Because the stream is opened in|out without
    // truncation, the image must already exist.
    for (std::int64_t at = 0; at < d->size; at += static_cast<std::int64_t>(chunk.size())) {
        file.write(chunk.data(), std::min<std::int64_t>(static_cast<std::int64_t>(chunk.size()), d->size - at));
    }
    // A write that failed earlier leaves the stream failed, so this single check covers every
    // piece.
    if (!file.flush()) throw std::runtime_error("cannot fill image " + d->imagePath);
}

std::string SimWorld::ReadImage(std::uint32_t disk, std::int64_t offset, std::int64_t length) const {
    const sim::Disk* d = DiskOf(disk);
    // An unknown disk reads as an empty string here, whereas FillImage throws for it.
    return d == nullptr ? std::string() : ReadFileBytes(d->imagePath, offset, length);
}

}  // namespace cendrix::platform::sim_test
