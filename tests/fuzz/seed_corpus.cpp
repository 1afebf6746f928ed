// Writes the binary seeds of the corpus from what the project itself
// builds: the demo machine's disks (their IDENTIFY and SMART sectors and
// the records a backend answers them with) and the sample sectors of the
// tests. Run once with the corpus folder (tests/fuzz/corpus) after the
// records change; the text seeds are kept by hand.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/control_codes.h"
#include "platform/miniport_identify.h"
#include "platform/nvme_data.h"
#include "platform/sim/demo_machine.h"
#include "platform/sim/sim_sectors.h"
#include "platform/smart_command.h"
#include "platform/storage_records.h"
#include "support/sample_identify.h"

namespace {

namespace fs = std::filesystem;
namespace p = cendrix::platform;
namespace sim = cendrix::platform::sim;
using Bytes = std::vector<std::uint8_t>;

// Set from the command line in main before any Write; every seed lands at root/target/name.
fs::path root;

// Creates the target folder when needed and replaces any existing file. A failed open or write
// ends the program with status 1, so an incomplete corpus is reported.
void Write(const std::string& target, const std::string& name, const Bytes& bytes) {
    fs::create_directories(root / target);
    std::ofstream out(root / target / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", target.c_str(), name.c_str());
        std::exit(1);
    }
}

Bytes Of(const sim::Sector& sector) { return Bytes(sector.begin(), sector.end()); }

// A sector followed by its option byte and, when given, the reported count.
Bytes WithOptions(const sim::Sector& sector, std::uint8_t options, int count = -1) {
    // The count is appended low byte first: 512 gives 0x00 0x02 and 300 gives 0x2C 0x01. The
    // default of -1 appends nothing beyond the option byte.
    Bytes bytes = Of(sector);
    bytes.push_back(options);
    if (count >= 0) {
        bytes.push_back(static_cast<std::uint8_t>(count & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(count >> 8));
    }
    return bytes;
}

// Finds the disk by its number, not its position. A missing number exits with status 1, so callers
// can use the result directly.
const sim::Disk& DemoDisk(const sim::Machine& machine, std::uint32_t number) {
    for (const sim::Disk& d : machine.disks) {
        if (d.number == number) return d;
    }
    std::fprintf(stderr, "the demo machine has no disk %u\n", number);
    std::exit(1);
}

void IdentifySeeds(const sim::Machine& demo) {
    // Dereferencing assumes these demo disks carry an IDENTIFY sector.
    const sim::Sector sata = *DemoDisk(demo, 0).identify;
    const sim::Sector cf = *DemoDisk(demo, 2).identify;
    Write("identify", "demo_sata_500g", Of(sata));
    Write("identify", "demo_cf_32m", Of(cf));
    Write("identify", "sample_500g", Of(sim::BuildIdentifySector(cendrix::testing::Identify500GB())));
    // Starts from the sample 500 GB fields and turns on the security, lock and feature flags.
    sim::IdentifyFields locked = cendrix::testing::Identify500GB();
    locked.security = true;
    locked.locked = true;
    locked.securityMaximum = true;
    locked.aam = true;
    locked.streaming = true;
    locked.udmaSelected = 2;
    Write("identify", "locked_maximum", Of(sim::BuildIdentifySector(locked)));
    // Starts from default fields, changing only the model and three capabilities.
    sim::IdentifyFields old;
    old.model = "QUANTUM FIREBALL";
    old.lba = false;
    old.smart = false;
    old.dma = false;
    Write("identify", "no_lba_no_dma", Of(sim::BuildIdentifySector(old)));
    // From here the seeds are a known sector followed by an option byte, plus a two-byte count for
    // the last two that pass one.
    Write("identify", "ata_slave_through_miniport", WithOptions(cf, 0x07));
    Write("identify", "ata_first_refused", WithOptions(cf, 0x09));
    Write("identify", "ata_always_refused", WithOptions(cf, 0x11));
    Write("identify", "sata_always_refused", WithOptions(sata, 0x10));
    Write("identify", "bare_sector_count", WithOptions(sata, 0x00, 512));
    Write("identify", "short_count", WithOptions(sata, 0x04, 300));
    // A full sector of 0xFF with no built structure.
    Write("identify", "all_ones", Bytes(512, 0xFF));
}

void SmartSeeds(const sim::Machine& demo) {
    const sim::Sector sata = *DemoDisk(demo, 0).smart;
    Write("smart_report", "demo_sata", Of(sata));
    Write("smart_report", "two_attributes",
          Of(sim::BuildSmartSector({{5, 0x33, 100, 100, 0}, {194, 0x22, 35, 45, 0x2D00140023}})));
    Write("smart_report", "empty_table", Of(sim::BuildSmartSector({})));
    std::vector<sim::SmartAttribute> full;
    // Thirty attributes numbered 1 to 30. Their raw values count down from 0xFFFFFFFFFFFF, so k =
    // 29 gives 0xFFFFFFFFFFE2.
    for (int k = 0; k < 30; ++k) {
        full.push_back({static_cast<std::uint8_t>(k + 1), 0x32, 100, 99, 0xFFFFFFFFFFFFull - k});
    }
    Write("smart_report", "thirty_attributes", Of(sim::BuildSmartSector(full)));
    Write("smart_report", "ata_enabled_at_start", WithOptions(sata, 0x03));
    Write("smart_report", "ata_disabled_at_start", WithOptions(sata, 0x01));
    Write("smart_report", "receive_refused", WithOptions(sata, 0x04));
    Write("smart_report", "ata_slave", WithOptions(sata, 0x09));
    Write("smart_report", "bare_sector_count", WithOptions(sata, 0x00, 512));
}

void StorageRecordSeeds(const sim::Machine& demo) {
    // Four records per demo disk, named by its number, such as geometry_0, length_0, adapter_0 and
    // device_0.
    for (const sim::Disk& d : demo.disks) {
        const std::string n = std::to_string(d.number);
        Write("storage_records", "geometry_" + n, p::DiskGeometryRecord(d.sectorSize, d.size, d.removable));
        Write("storage_records", "length_" + n, p::LengthRecord(d.size));
        // The second figure is maxTransfer / 4096 + 1, so 65536 gives 17. A disk without a bus
        // passes 0.
        Write("storage_records", "adapter_" + n,
              p::AdapterDescriptorRecord(d.maxTransfer, d.maxTransfer / 4096 + 1, 1, d.bus.value_or(0)));
        Write("storage_records", "device_" + n,
              p::DeviceDescriptorRecord({d.vendor, d.product, d.revision, d.serialRaw}, d.removable,
                                        d.bus.value_or(0)));
    }
    Write("storage_records", "smart_version_master", p::SmartVersionRecord(0x01));
    Write("storage_records", "smart_version_slave", p::SmartVersionRecord(0x02));
    Write("storage_records", "device_number", p::DeviceNumberRecord(p::kFileDeviceDisk, 0, 2));
    const auto query = p::WritePropertyQuery({p::kStorageAdapterProperty, 0});
    Write("storage_records", "property_query", Bytes(query.begin(), query.end()));
}

// The answers of a probe in the order it asks (ScriptedDisk's format).
class Stream {
public:
    // Each answer is a two-byte length, high byte first, followed by the bytes; a 24-byte record
    // starts 0x00 0x18.
    Stream& Answer(const Bytes& bytes) {
        bytes_.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(bytes.size() & 0xFF));
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Stream& Fail(std::uint8_t code) {
        // A failure is the single byte 0x80 + code: Fail(1) writes 0x81 and Fail(21) writes 0x95.
        bytes_.push_back(static_cast<std::uint8_t>(0x80 + code));
        return *this;
    }
    const Bytes& Get() const { return bytes_; }

private:
    Bytes bytes_;
};

// Answers in a fixed order: geometry, length, then the adapter descriptor, or failure 1 when the
// disk has no bus. Next comes the device descriptor, and only for bus 3 or 11 a SMART version
// record, 0x02 for a slave and 0x01 otherwise. The serial is a separate argument so that a seed
// can replace it.
Stream DiskAnswers(const sim::Disk& d, const std::string& serialRaw) {
    Stream s;
    s.Answer(p::DiskGeometryRecord(d.sectorSize, d.size, d.removable)).Answer(p::LengthRecord(d.size));
    if (d.bus) {
        s.Answer(p::AdapterDescriptorRecord(d.maxTransfer, d.maxTransfer / 4096 + 1, 1, *d.bus));
    } else {
        s.Fail(1);
    }
    s.Answer(p::DeviceDescriptorRecord({d.vendor, d.product, d.revision, serialRaw}, d.removable, d.bus.value_or(0)));
    // Comparing the optional with a number is false when no bus is set.
    if (d.bus == 3 || d.bus == 11) s.Answer(p::SmartVersionRecord(d.slave ? 0x02 : 0x01));
    return s;
}

void ProbeSeeds(const sim::Machine& demo) {
    for (const sim::Disk& d : demo.disks) {
        Write("probe", "demo_disk_" + std::to_string(d.number), DiskAnswers(d, d.serialRaw).Get());
    }
    const sim::Disk& sata = DemoDisk(demo, 0);
    // A driver that hands the serial over as 40 hexadecimal digits.
    Write("probe", "hex_serial", DiskAnswers(sata, "2020202057442d5743433245553132333435360a").Get());
    Stream geometryWithoutCode;
    // Geometry fails with code 0, length is answered, the adapter fails with 1, and the device
    // descriptor is empty.
    geometryWithoutCode.Fail(0).Answer(p::LengthRecord(sata.size)).Fail(1).Answer(
        p::DeviceDescriptorRecord({"", "", "", ""}, false, 0));
    Write("probe", "geometry_fails_without_code", geometryWithoutCode.Get());
    Stream notReady;
    // Geometry is answered, then length fails with code 21, and the script ends there.
    notReady.Answer(p::DiskGeometryRecord(512, sata.size, false)).Fail(21);
    Write("probe", "length_not_ready", notReady.Get());
    Stream denied;
    // After geometry and length, two failures follow: 1, then 5.
    denied.Answer(p::DiskGeometryRecord(512, sata.size, false)).Answer(p::LengthRecord(sata.size)).Fail(1).Fail(5);
    Write("probe", "device_query_denied", denied.Get());
    // The slave on an ATA channel, found through the inquiry data.
    const sim::Disk& ata = DemoDisk(demo, 2);
    Stream slave;
    // The adapter answer uses 65536 and 17, the same relation as maxTransfer / 4096 + 1, with bus
    // 3 and an empty vendor. The next request fails with 1, and the 60 bytes below answer the one
    // after it.
    slave.Answer(p::DiskGeometryRecord(ata.sectorSize, ata.size, true))
        .Answer(p::LengthRecord(ata.size))
        .Answer(p::AdapterDescriptorRecord(65536, 17, 1, 3))
        .Answer(p::DeviceDescriptorRecord({"", ata.product, ata.revision, ata.serialRaw}, true, 3))
        .Fail(1);
    Bytes inquiryData(60, 0);
    inquiryData[0] = 1;
    inquiryData[13] = 1;
    slave.Answer(inquiryData);
    Write("probe", "ata_slave_by_inquiry", slave.Get());
}

void SmartCommandSeeds() {
    const p::IdeRegisters identify{0, 1, 1, 0, 0, 0xA0, 0xEC};
    const p::IdeRegisters smartRead{0xD0, 1, 1, 0x4F, 0xC2, 0xB0, 0xB0};
    const auto in = p::WriteSendCmdIn({512, identify, 0});
    Write("smart_command", "identify_request", Bytes(in.begin(), in.end()));
    const auto read = p::WriteSendCmdIn({512, smartRead, 1});
    // Only the header part of the request is kept, so this seed is shorter than a whole request.
    Write("smart_command", "smart_read_request_slave", Bytes(read.begin(), read.begin() + p::kSendCmdInHeaderSize));
    const sim::Sector sector = sim::BuildIdentifySector(cendrix::testing::Identify500GB());
    Write("smart_command", "identify_answer", p::WriteSendCmdOut(sector.data()));
    // A status-only answer with no sector data.
    Write("smart_command", "status_answer", p::WriteSendCmdOut(nullptr, 0x04));
    const Bytes miniport = p::WriteMiniportIdentify({512, identify, 0});
    Write("smart_command", "miniport_request", miniport);
    Write("smart_command", "miniport_answer", p::WriteMiniportIdentifyAnswer(miniport.data(), sector.data()));
}

void SysfsSeeds(const sim::Machine& demo) {
    const std::string serial = "ZC11ABCD0000J745DTKK";
    // A four-byte header, with page code 0x80 in byte 1 and the serial's length (20) in byte 3, is
    // followed by the serial.
    Bytes vpd80{0x00, 0x80, 0x00, static_cast<std::uint8_t>(serial.size())};
    vpd80.insert(vpd80.end(), serial.begin(), serial.end());
    Write("sysfs_text", "vpd80_sas", vpd80);
    // Page 0x89: the header, the translation layer's identity, the
    // signature, the command code and then the drive's IDENTIFY data.
    Bytes vpd89(572, 0);
    // Bytes 2 and 3 hold 0x0238 = 568, the bytes after the four-byte header, so the page is 572
    // bytes. The identity goes at 8, the command code at 56, and the 512 IDENTIFY bytes fill 60 to
    // 571.
    vpd89[1] = 0x89;
    vpd89[2] = 0x02;
    vpd89[3] = 0x38;
    const std::string sat = "linux   libata          3.00";
    std::copy(sat.begin(), sat.end(), vpd89.begin() + 8);
    vpd89[56] = 0xEC;
    const sim::Sector identify = *DemoDisk(demo, 0).identify;
    std::copy(identify.begin(), identify.end(), vpd89.begin() + 60);
    Write("sysfs_text", "vpd89_sata", vpd89);
}

// The demo machine's NVMe pages, and the records that carry them.
void NvmeSeeds(const sim::Machine& demo) {
    // Dereferencing assumes demo disk 4 is an NVMe drive with namespaces and a health log.
    const sim::NvmeDrive& nvme = *DemoDisk(demo, 4).nvme;
    const Bytes controller = p::EncodeNvmeIdentifyController(nvme.controller);
    const Bytes ns = p::EncodeNvmeIdentifyNamespace(nvme.namespaces[0].identify);
    Write("nvme_identify", "demo_controller", controller);
    Write("nvme_identify", "demo_namespace", ns);
    // One byte short of the 4096-byte page that all_ones fills.
    Write("nvme_identify", "short", Bytes(controller.begin(), controller.begin() + 4095));
    Bytes many = ns;
    many[25] = 0xFF;  // NLBAF past 15
    many[26] = 0x1F;
    Write("nvme_identify", "nlbaf_past_15", many);
    Write("nvme_identify", "all_ones", Bytes(4096, 0xFF));

    const Bytes health = p::EncodeNvmeHealthLog(*nvme.health);
    Write("nvme_log", "demo_health", health);
    // One byte short of the 512-byte page that all_ones fills.
    Write("nvme_log", "short", Bytes(health.begin(), health.begin() + 511));
    Write("nvme_log", "all_ones", Bytes(512, 0xFF));

    const p::ProtocolQuery identify = p::NvmeIdentifyQuery(p::kNvmeCnsController, 0);
    const p::ProtocolQuery log = p::NvmeLogPageQuery(p::kNvmeLogHealth, p::kNvmeNamespaceAll, 512);
    Write("protocol_data", "identify_query", p::WriteProtocolQuery(identify));
    Write("protocol_data", "log_query", p::WriteProtocolQuery(log));
    Write("protocol_data", "identify_answer", p::WriteProtocolDataAnswer(identify.data, controller));
    Write("protocol_data", "log_answer", p::WriteProtocolDataAnswer(log.data, health));
    Bytes cut = p::WriteProtocolDataAnswer(log.data, health);
    // Keeps the 48-byte descriptor and only 100 bytes of data; the next seed keeps the descriptor
    // alone.
    cut.resize(48 + 100);
    Write("protocol_data", "answer_cut_short", cut);
    Write("protocol_data", "descriptor_only", Bytes(cut.begin(), cut.begin() + 48));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    // Seeds are written below this folder, inside one subfolder per target.
    root = argv[1];
    // The demo machine only describes its images here; none is created.
    const sim::Machine demo = sim::DemoMachine("/nonexistent");
    IdentifySeeds(demo);
    SmartSeeds(demo);
    StorageRecordSeeds(demo);
    ProbeSeeds(demo);
    SmartCommandSeeds();
    SysfsSeeds(demo);
    NvmeSeeds(demo);
    return 0;
}
