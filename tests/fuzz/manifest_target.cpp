// The machine manifest as JSON text, parsed and checked only: relative
// paths lie in a temporary folder that holds a 512-byte IDENTIFY file, a
// 512-byte SMART file and a short file, and that must hold nothing else
// afterwards (parsing creates no image).
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <array>

#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "machine/manifest.h"
#include "platform/sim/sim_sectors.h"

namespace cendrix::fuzz {

namespace sim = platform::sim;

namespace {

// Owns a temporary folder seeded with three files and remembers its listing, so a later listing
// shows whether parsing created or removed anything.
class SectorFolder {
public:
    // QTemporaryDir replaces the XXXXXX suffix with a unique name and removes the folder when it
    // is destroyed.
    SectorFolder() : dir_(QDir::tempPath() + QStringLiteral("/cendrix-fuzz-manifest-XXXXXX")) {
        sim::IdentifyFields id;
        id.model = "ST1000DM010-2EP102";
        id.serial = "Z9A1B2C3";
        id.firmware = "CC43";
        id.sectors = 1953525168;
        Write(QStringLiteral("identify.bin"), sim::BuildIdentifySector(id));
        Write(QStringLiteral("smart.bin"), sim::BuildSmartSector({{5, 0x33, 100, 100, 0}, {194, 0x22, 35, 45, 35}}));
        // short.bin holds 100 zero bytes, fewer than the 512 of the other two files.
        Write(QStringLiteral("short.bin"), std::array<std::uint8_t, 100>{});
        // The baseline is taken only after all three writes.
        files_ = Entries();
    }

    QString Path() const { return dir_.path(); }
    QStringList Entries() const {
        // Hidden and system entries are listed too, so they take part in the comparison.
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
    // Only names are compared, so rewriting an existing file goes unnoticed.
    bool Unchanged() const { return Entries() == files_; }

private:
    template <std::size_t N>
    void Write(const QString& name, const std::array<std::uint8_t, N>& bytes) {
        QFile file(dir_.filePath(name));
        // An invalid folder, a failed open or a short write is reported through Check, which
        // aborts by default.
        if (!dir_.isValid() || !file.open(QIODevice::WriteOnly) ||
            file.write(reinterpret_cast<const char*>(bytes.data()), N) != static_cast<qint64>(N)) {
            Check(false, "the manifest target's folder can be written");
        }
    }

    QTemporaryDir dir_;
    QStringList files_;
};

void CheckMachine(const sim::Machine& machine) {
    QSet<std::uint32_t> numbers;
    QSet<QString> images;
    for (const sim::Disk& d : machine.disks) {
        const QString image = QString::fromStdString(d.imagePath);
        // Disk numbers and image paths must be unique, sizes and the write delay must stay in
        // range, and dropped writes and read faults must lie inside their disk.
        Check(d.number <= 255, "a disk number lies in 0..255");
        Check(!numbers.contains(d.number), "each disk number once");
        Check(QDir::isAbsolutePath(image), "an image path is absolute");
        Check(!images.contains(image), "each image backs one disk");
        numbers.insert(d.number);
        images.insert(image);
        Check(d.size >= 0 && d.size <= (std::int64_t{1} << 53), "a disk size lies in 0..2^53");
        Check(d.sectorSize <= 65536, "a sector size lies in 0..65536");
        // A zero sector size skips the divisibility test instead of dividing by zero.
        Check(d.sectorSize == 0 || d.size % d.sectorSize == 0, "a disk is whole sectors");
        Check(d.writeDelayMs <= 60000, "a write delay is at most a minute");
        for (const auto* faults : {&d.writeErrors, &d.seekErrors, &d.readErrors}) {
            for (const sim::FaultRange& r : *faults) {
                Check(r.offset >= 0 && r.length >= 0, "a fault range is not negative");
            }
        }
        for (const sim::ByteRange& r : d.dropWrites) {
            // Written as offset <= size - length so that offset + length is never computed.
            Check(r.offset >= 0 && r.length >= 0 && r.offset <= d.size - r.length, "a dropped range lies inside the disk");
        }
        for (const sim::FaultRange& r : d.readErrors) {
            // Write and seek faults only need to be non-negative, but read faults must also end
            // inside the disk.
            Check(r.offset <= d.size - r.length, "a read fault lies inside the disk");
        }
    }
    for (const sim::Volume& v : machine.volumes) Check(!v.name.empty(), "a volume has a name");
}

}  // namespace

int FuzzManifest(const std::uint8_t* data, std::size_t size) {
    // Static, so one folder is built per process and shared by every input, and each run must
    // leave it as it was.
    static SectorFolder folder;
    const QByteArray json(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const machine::ManifestResult result = machine::ParseManifest(json, folder.Path(), QStringLiteral("fuzz.json"));
    Check(folder.Unchanged(), "parsing a manifest creates and removes nothing");
    if (result) {
        CheckMachine(result.Value());
    } else {
        // A refusal must start with the manifest name passed in, followed by a colon and a space.
        Check(result.Error().startsWith(QStringLiteral("fuzz.json: ")), "a refusal names the manifest");
    }
    return 0;
}

}  // namespace cendrix::fuzz
