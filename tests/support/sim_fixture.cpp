/*
 * Builds the world a core test runs in: disk images in a temporary folder, a simulated storage
 * over them, and helpers that fill and read those images directly. The helpers find a disk's image
 * through the machine description the storage keeps, so they need the constructor to have
 * completed.
 */
#include "support/sim_fixture.h"

#include <QFile>
#include <stdexcept>

#include "platform/sim/sim_machine.h"

namespace cendrix::testing {

SimWorld::SimWorld(sim::Machine machine) {
    if (!dir_.isValid()) throw std::runtime_error("no temporary folder");
    for (sim::Disk& d : machine.disks) {
        // A disk given no path gets one in this world's own folder.
        if (d.imagePath.empty()) d.imagePath = ImagePath(d.number);
    }
    const Result<void, std::string> images = sim::PrepareImages(machine);
    if (!images) throw std::runtime_error(images.Error());
    storage_ = std::make_unique<sim::SimStorage>(std::move(machine));
}

std::string SimWorld::ImagePath(std::uint32_t number) const {
    return (dir_.path() + QStringLiteral("/disk%1.img").arg(number)).toStdString();
}

void SimWorld::FillImage(std::uint32_t disk, std::uint8_t pattern) {
    for (const sim::Disk& d : storage_->Description().disks) {
        if (d.number != disk) continue;
        QFile file(QString::fromStdString(d.imagePath));
        if (!file.open(QIODevice::ReadWrite)) throw std::runtime_error("cannot open image");
        const QByteArray chunk(1 << 20, static_cast<char>(pattern));
        // Writes in 1 MiB chunks and cuts the last one to what is left, so a 2.5 MiB disk takes
        // writes of 1, 1 and 0.5 MiB.
        for (std::int64_t at = 0; at < d.size; at += chunk.size()) {
            file.write(chunk.constData(), std::min<std::int64_t>(chunk.size(), d.size - at));
        }
    }
}

QByteArray SimWorld::ReadImage(std::uint32_t disk, std::int64_t offset, std::int64_t length) const {
    for (const sim::Disk& d : storage_->Description().disks) {
        if (d.number != disk) continue;
        QFile file(QString::fromStdString(d.imagePath));
        // An unreadable image gives an empty array, as an unknown disk number does.
        if (!file.open(QIODevice::ReadOnly)) return {};
        file.seek(offset);
        QByteArray bytes = file.read(length);
        // Past the end of a shorter file the disk reads as zeros.
        bytes.append(QByteArray(length - bytes.size(), '\0'));
        return bytes;
    }
    return {};
}

}  // namespace cendrix::testing
