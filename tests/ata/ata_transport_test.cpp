/*
 * Checks the ATA transport helpers: SMART enable, disable and read data, and IDENTIFY DEVICE. It
 * compares the exact request bytes each helper sends and how the answers are judged. Rig opens one
 * simulated disk, master or slave, and clears the request log, so Controls returns only what the
 * helper under test sent. Record, SmartRecord, IdentifyRecord and MiniportRecord rebuild the
 * expected input buffers byte by byte. ScriptedDriver replaces the simulation where a test needs
 * full control of the reported byte count, the result and the answer contents. Filled buffers show
 * whether a failing call left the caller's data untouched.
 */
#include "ata/ata_transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "platform/control_codes.h"
#include "platform/sim/sim_sectors.h"
#include "support/sample_identify.h"
#include "support/sim_fixture.h"

namespace cendrix {
namespace {

using namespace testing;
namespace p = platform;
using Bytes = std::vector<std::uint8_t>;

// A zero-filled record of `size` bytes with the given bytes set.
Bytes Record(std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint8_t>> set) {
    // at() throws on an offset past `size`, so a wrong offset in a test fails loudly instead of
    // writing out of bounds.
    Bytes bytes(size, 0);
    for (const auto& [at, value] : set) bytes.at(at) = value;
    return bytes;
}

// SENDCMDINPARAMS of a SMART subcommand: cBufferSize, the seven registers, bDriveNumber.
Bytes SmartRecord(std::size_t size, bool dataSector, std::uint8_t subcommand, std::uint8_t driveHead,
                  std::uint8_t driveNumber) {
    // cBufferSize takes bytes 0 to 3, little-endian, so byte 1 = 0x02 makes it 0x200 = 512 when a
    // data sector is expected, and 0 otherwise. The registers fill bytes 4 to 10, byte 11 stays 0,
    // and byte 12 is the drive number.
    return Record(size, {{1, dataSector ? 0x02 : 0x00}, {4, subcommand}, {5, 0x01}, {6, 0x01}, {7, 0x4F},
                         {8, 0xC2}, {9, driveHead}, {10, 0xB0}, {12, driveNumber}});
}

Bytes IdentifyRecord(std::uint8_t driveHead, std::uint8_t driveNumber) {
    // The full 33-byte form includes one data byte. The command byte at offset 10 is 0xEC, where
    // the SMART records carry 0xB0, and no subcommand or cylinder bytes are set.
    return Record(33, {{1, 0x02}, {5, 1}, {6, 1}, {9, driveHead}, {10, 0xEC}, {12, driveNumber}});
}

// The miniport buffer as the request must carry it, built field by field.
Bytes MiniportRecord(std::uint8_t driveHead, std::uint8_t driveNumber) {
    // The request is 572 bytes: a 28-byte header, then the 544 bytes that byte 24 and byte 25 give
    // (0x0220 little-endian). The identify record is copied in at offset 28.
    Bytes b(572, 0);
    b[0] = 28;
    std::memcpy(b.data() + 4, "SCSIDISK", 8);
    b[12] = 120;
    b[16] = 0x01; b[17] = 0x05; b[18] = 0x1B; b[19] = 0x00;  // 0x001B0501
    b[24] = 0x20; b[25] = 0x02;                              // 544
    const Bytes command = IdentifyRecord(driveHead, driveNumber);
    std::copy(command.begin(), command.end(), b.begin() + 28);
    return b;
}

// The expected IDENTIFY sector is built from the same sample the simulation serves, so a correct
// transport returns it byte for byte.
sim::Sector IdentifySector() { return sim::BuildIdentifySector(Identify500GB()); }

sim::Sector SmartSector() {
    return sim::BuildSmartSector({{5, 0x33, 100, 100, 0}, {194, 0x22, 35, 45, 0x2D00140023}});
}

// A recognizable fill, so a test can tell a buffer that was never written from one that received
// data.
AtaSector Filled(std::uint8_t value) {
    AtaSector s;
    s.fill(value);
    return s;
}

// Disk 0 of a one-disk machine (the slave of its channel when `slave`),
// opened for the transport.
struct Rig {
    // The disk is opened for exclusive read and write. Clearing the requests afterwards keeps the
    // open out of what Controls reports.
    explicit Rig(sim::Disk disk) : world(sim::Machine{{Prepared(std::move(disk))}, {}}) {
        handle = world.Storage().CreateFileW(u"\\\\.\\PhysicalDrive0", p::kGenericRead | p::kGenericWrite, 0,
                                             p::kOpenExisting, 0);
        world.Storage().ClearRequests();
    }
    // Only missing sectors are filled in, so a test can still supply its own.
    static sim::Disk Prepared(sim::Disk d) {
        if (!d.identify) d.identify = IdentifySector();
        if (!d.smart) d.smart = SmartSector();
        return d;
    }
    // Code 0 returns every control request. Tests rely on this to see mixed codes in the order
    // they were sent.
    std::vector<sim::Request> Controls(std::uint32_t code = 0) {
        return world.Storage().RequestsOf(sim::Request::Kind::Control, code);
    }
    // The drive number follows the disk's slave flag: 1 for a slave, 0 for a master.
    std::uint8_t drive() { return world.Storage().Description().disks[0].slave ? 1 : 0; }
    SimWorld world;
    p::Handle handle = p::kInvalidHandle;
};

sim::Disk Disk(bool slave = false) {
    sim::Disk d = MakeDisk(0);
    d.slave = slave;
    return d;
}

class BothDrives : public ::testing::TestWithParam<bool> {};
// The parameter is the slave flag. The names keep the two instances apart in the test output.
INSTANTIATE_TEST_SUITE_P(MasterAndSlave, BothDrives, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Slave" : "Master"; });

TEST_P(BothDrives, EnableAndDisableSendTheirRegistersWithoutData) {
    Rig rig(Disk(GetParam()));
    const std::uint8_t drive = rig.drive();
    const std::uint8_t driveHead = drive ? 0xB0 : 0xA0;
    auto& sim = rig.world.Storage();

    // Disable is sent first, so the record order below is disable (0xD9) then enable (0xD8).
    ASSERT_TRUE(SmartDisableOperations(sim, rig.handle, drive));
    EXPECT_FALSE(sim.DiskSmartEnabled(0));
    ASSERT_TRUE(SmartEnableOperations(sim, rig.handle, drive));
    EXPECT_TRUE(sim.DiskSmartEnabled(0));

    const auto sent = rig.Controls();
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& r : sent) {
        EXPECT_EQ(r.code, p::kSmartSendDriveCommand);
        // Both requests give the same 527-byte answer size, even though they send no data.
        EXPECT_EQ(r.outSize, 527u);
    }
    // 32 bytes: the record without its data byte; cBufferSize 0.
    EXPECT_EQ(sent[0].input, SmartRecord(32, false, 0xD9, driveHead, drive));
    EXPECT_EQ(sent[1].input, SmartRecord(32, false, 0xD8, driveHead, drive));
}

// The buffer starts filled with 0x5A, so a match proves the whole sector was overwritten.
TEST_P(BothDrives, ReadDataReceivesTheSectorBehindTheAnswerHeader) {
    Rig rig(Disk(GetParam()));
    const std::uint8_t drive = rig.drive();
    AtaSector data = Filled(0x5A);
    ASSERT_TRUE(SmartReadData(rig.world.Storage(), rig.handle, drive, data));
    EXPECT_EQ(data, SmartSector());
    const auto sent = rig.Controls();
    // A single request: the receive form was accepted, so the send form is never tried.
    ASSERT_EQ(sent.size(), 1u);  // the first form answered: no second
    EXPECT_EQ(sent[0].code, p::kSmartRcvDriveData);
    // The answer buffer is 1039 bytes, well over the 528 of a header plus one sector.
    EXPECT_EQ(sent[0].outSize, 1039u);
    EXPECT_EQ(sent[0].input, SmartRecord(32, true, 0xD0, drive ? 0xB0 : 0xA0, drive));
}

// Form A sends a version request first, then the SMART receive with the identify record.
TEST_P(BothDrives, IdentifyFormANamesTheDriveOnlyByItsDevBit) {
    Rig rig(Disk(GetParam()));
    const std::uint8_t drive = rig.drive();
    AtaSector data{};
    ASSERT_TRUE(IdentifyDevice(rig.world.Storage(), rig.handle, drive, data));
    EXPECT_EQ(data, IdentifySector());
    const auto sent = rig.Controls();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].code, p::kSmartGetVersion);
    EXPECT_TRUE(sent[0].input.empty());
    EXPECT_EQ(sent[0].outSize, 28u);
    EXPECT_EQ(sent[1].code, p::kSmartRcvDriveData);
    EXPECT_EQ(sent[1].outSize, 528u);
    // The full 33-byte record, and bDriveNumber 0 whatever the drive.
    EXPECT_EQ(sent[1].input, IdentifyRecord(drive ? 0xB0 : 0xA0, 0));
}

// When the version request fails, form A is skipped and the miniport request is sent instead.
TEST_P(BothDrives, IdentifyFormBGoesThroughTheMiniportWhenGetVersionFails) {
    sim::Disk d = Disk(GetParam());
    d.refuse = {p::kSmartGetVersion};
    Rig rig(d);
    const std::uint8_t drive = rig.drive();
    AtaSector data{};
    ASSERT_TRUE(IdentifyDevice(rig.world.Storage(), rig.handle, drive, data));
    EXPECT_EQ(data, IdentifySector());
    const auto sent = rig.Controls();
    ASSERT_EQ(sent.size(), 2u);  // no SMART_RCV_DRIVE_DATA after the failed version request
    EXPECT_EQ(sent[0].code, p::kSmartGetVersion);
    EXPECT_EQ(sent[1].code, p::kIoctlScsiMiniport);
    EXPECT_EQ(sent[1].outSize, 572u);
    // Unlike form A, the miniport record carries the real drive number.
    EXPECT_EQ(sent[1].input, MiniportRecord(drive ? 0xB0 : 0xA0, drive));
}

// Any count below 512 counts as failure and makes the helper retry with the send form. 512 alone
// is accepted as a bare sector.
TEST(SmartReadData, JudgesTheSectorByTheReturnedByteCount) {
    struct Case {
        const char* name;
        std::map<std::uint32_t, std::uint32_t> answerBytes;
        bool ok;
        std::vector<std::uint32_t> codes;  // the requests sent, in order
    };
    const Case cases[] = {
        {"standard 528-byte answer", {{p::kSmartRcvDriveData, 528}}, true, {p::kSmartRcvDriveData}},
        {"bare 512-byte sector", {{p::kSmartRcvDriveData, 512}}, true, {p::kSmartRcvDriveData}},
        {"511 bytes: the send form is tried", {{p::kSmartRcvDriveData, 511}}, true,
         {p::kSmartRcvDriveData, p::kSmartSendDriveCommand}},
        {"511 bytes from both forms",
         {{p::kSmartRcvDriveData, 511}, {p::kSmartSendDriveCommand, 511}}, false,
         {p::kSmartRcvDriveData, p::kSmartSendDriveCommand}},
        {"nothing at all", {{p::kSmartRcvDriveData, 0}, {p::kSmartSendDriveCommand, 0}}, false,
         {p::kSmartRcvDriveData, p::kSmartSendDriveCommand}},
    };
    // Each case runs on a fresh rig, so requests from one case never leak into another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Disk d = Disk();
        d.answerBytes = c.answerBytes;
        Rig rig(d);
        AtaSector data = Filled(0x5A);
        EXPECT_EQ(SmartReadData(rig.world.Storage(), rig.handle, 0, data), c.ok);
        // A failed read leaves the caller's buffer exactly as it was.
        EXPECT_EQ(data, c.ok ? AtaSector(SmartSector()) : Filled(0x5A));
        const auto sent = rig.Controls();
        ASSERT_EQ(sent.size(), c.codes.size());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].code, c.codes[i]);
            // Both forms carry the same record: the send form only changes the request.
            EXPECT_EQ(sent[i].input, SmartRecord(32, true, 0xD0, 0xA0, 0));
            EXPECT_EQ(sent[i].outSize, 1039u);
        }
    }
}

// Both forms are sent before giving up, and the buffer keeps its 0x77 fill.
TEST(SmartReadData, FailsWhenNeitherFormIsAccepted) {
    sim::Disk d = Disk();
    d.refuse = {p::kSmartRcvDriveData, p::kSmartSendDriveCommand};
    Rig rig(d);
    AtaSector data = Filled(0x77);
    EXPECT_FALSE(SmartReadData(rig.world.Storage(), rig.handle, 0, data));
    EXPECT_EQ(data, Filled(0x77));
    EXPECT_EQ(rig.Controls().size(), 2u);
}

// Form A's version request succeeds but its receive is refused, so the miniport becomes the third
// request.
TEST(IdentifyDevice, TriesTheMiniportWhenTheSmartFormIsRefused) {
    sim::Disk d = Disk();
    d.refuse = {p::kSmartRcvDriveData};
    Rig rig(d);
    AtaSector data{};
    ASSERT_TRUE(IdentifyDevice(rig.world.Storage(), rig.handle, 0, data));
    EXPECT_EQ(data, IdentifySector());
    const auto sent = rig.Controls();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].code, p::kSmartGetVersion);
    EXPECT_EQ(sent[1].code, p::kSmartRcvDriveData);
    EXPECT_EQ(sent[2].code, p::kIoctlScsiMiniport);
}

// Form A does not insist on a whole sector, unlike SmartReadData.
TEST(IdentifyDevice, TakesAShortSmartAnswerAsItCameWithZerosAfterIt) {
    sim::Disk d = Disk();
    d.answerBytes = {{p::kSmartRcvDriveData, 100}};
    Rig rig(d);
    AtaSector data = Filled(0x5A);
    ASSERT_TRUE(IdentifyDevice(rig.world.Storage(), rig.handle, 0, data));
    const sim::Sector identify = IdentifySector();
    // 100 bytes came back: the 16-byte header and the first 84 data bytes.
    for (std::size_t i = 0; i < 512; ++i) {
        // After the 16-byte header, 100 bytes leave 84 data bytes. Every byte past 84 must be
        // zero, not the old 0x5A fill.
        ASSERT_EQ(data[i], i < 84 ? identify[i] : 0) << "byte " << i;
    }
    EXPECT_EQ(rig.Controls().size(), 2u);  // no miniport request
}

// The identify record sits at offset 28 with a 16-byte header, so 28 + 16 + 512 = 556. At 555 the
// request fails and the buffer keeps its fill.
TEST(IdentifyDevice, NeedsTheWholeSectorFromTheMiniport) {
    for (const std::uint32_t count : {555u, 556u, 572u}) {
        SCOPED_TRACE(count);
        sim::Disk d = Disk();
        d.refuse = {p::kSmartGetVersion};
        d.answerBytes = {{p::kIoctlScsiMiniport, count}};
        Rig rig(d);
        AtaSector data = Filled(0x5A);
        const bool ok = IdentifyDevice(rig.world.Storage(), rig.handle, 0, data);
        EXPECT_EQ(ok, count >= 556);
        EXPECT_EQ(data, ok ? AtaSector(IdentifySector()) : Filled(0x5A));
    }
}

// This disk is opened shared and read-only, unlike the Rig. The identify requests still go out on
// that handle.
TEST(IdentifyDevice, FailsWhenBothFormsAreRefusedAndLeavesTheBuffer) {
    // A disk without IDENTIFY data refuses both identify forms.
    sim::Disk plain = MakeDisk(0);
    SimWorld world(sim::Machine{{plain}, {}});
    const p::Handle handle = world.Storage().CreateFileW(u"\\\\.\\PhysicalDrive0", p::kGenericRead,
                                                         p::kShareRead | p::kShareWrite,
                                                         p::kOpenExisting, 0);
    AtaSector data = Filled(0x33);
    EXPECT_FALSE(IdentifyDevice(world.Storage(), handle, 0, data));
    EXPECT_EQ(data, Filled(0x33));
    const auto sent = world.Storage().RequestsOf(sim::Request::Kind::Control);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[1].code, p::kSmartRcvDriveData);
    EXPECT_EQ(sent[2].code, p::kIoctlScsiMiniport);
}

// 15 is the highest drive number accepted, and its register value is 0xF0. From 16 up, nothing is
// sent and the buffer keeps its 0x11 fill.
TEST(AtaTransport, SendsNothingForADriveNumberBeyondTheDriveHeadRegister) {
    Rig rig(Disk());
    auto& sim = rig.world.Storage();
    AtaSector data = Filled(0x11);
    EXPECT_FALSE(SmartEnableOperations(sim, rig.handle, 16));
    EXPECT_FALSE(SmartDisableOperations(sim, rig.handle, 200));
    EXPECT_FALSE(SmartReadData(sim, rig.handle, 16, data));
    EXPECT_FALSE(IdentifyDevice(sim, rig.handle, 255, data));
    EXPECT_EQ(data, Filled(0x11));
    EXPECT_TRUE(rig.Controls().empty());
    EXPECT_EQ(DriveHeadFor(15), 0xF0);
}

// A driver whose every answer is scripted: the byte count it reports, the
// result, and a recognisable pattern in the answer buffer.
class ScriptedDriver final : public p::StorageApi {
public:
    p::Handle CreateFileW(std::u16string_view, std::uint32_t, std::uint32_t, std::uint32_t,
                          std::uint32_t) override { return 1; }
    bool CloseHandle(p::Handle) override { return true; }
    bool DeviceIoControl(p::Handle, std::uint32_t code, const void*, std::uint32_t, void* out,
                         std::uint32_t outSize, std::uint32_t* bytesReturned) override {
        codes.push_back(code);
        auto* bytes = static_cast<std::uint8_t*>(out);
        // The whole answer buffer is overwritten with the pattern, so a test can tell which offset
        // was copied.
        for (std::uint32_t i = 0; i < outSize; ++i) bytes[i] = Pattern(i);
        if (driverErrorByte != 0 && outSize > 5) bytes[5] = driverErrorByte;  // DRIVERSTATUS.bIDEError
        *bytesReturned = reported;
        return result;
    }
    bool SetFilePointerEx(p::Handle, std::int64_t, std::int64_t*, p::MoveMethod) override { return false; }
    bool WriteFile(p::Handle, const void*, std::uint32_t, std::uint32_t*) override { return false; }
    bool ReadFile(p::Handle, void*, std::uint32_t, std::uint32_t*) override { return false; }
    bool FlushFileBuffers(p::Handle) override { return false; }
    std::uint32_t GetLastError() override { return 0; }
    std::u16string FormatMessageW(std::uint32_t) override { return {}; }
    std::uint32_t GetLogicalDriveStringsW(std::uint32_t, char16_t*) override { return 0; }

    // Byte i holds i * 7 + 3, wrapped to 8 bits. Nearby offsets get distinct values, so a copied
    // sector shows where it started.
    static std::uint8_t Pattern(std::uint32_t i) { return static_cast<std::uint8_t>(i * 7 + 3); }

    std::uint32_t reported = 0;
    bool result = true;
    std::uint8_t driverErrorByte = 0;
    std::vector<std::uint32_t> codes;
};

// The last 512 reported bytes are copied. With count 528, data[0] is Pattern(16). With count 1039,
// it is Pattern(527).
TEST(SmartReceiveSector, CopiesTheLastSectorOfWhatCameBack) {
    ScriptedDriver driver;
    const p::IdeRegisters registers{0xD0, 1, 1, 0x4F, 0xC2, 0xA0, 0xB0};
    for (const std::uint32_t count : {512u, 528u, 600u, 1039u}) {
        SCOPED_TRACE(count);
        driver.reported = count;
        AtaSector data{};
        ASSERT_TRUE(SmartReceiveSector(driver, 1, 0, registers, data));
        for (std::uint32_t i = 0; i < 512; ++i) {
            ASSERT_EQ(data[i], ScriptedDriver::Pattern(count - 512 + i)) << "byte " << i;
        }
    }
}

// A count of 1040 exceeds the 1039-byte buffer and is rejected. A call that returns false is
// rejected even with a good count.
TEST(SmartReceiveSector, DistrustsACountBeyondItsBufferOrAFailedCall) {
    ScriptedDriver driver;
    const p::IdeRegisters registers{0xD0, 1, 1, 0x4F, 0xC2, 0xA0, 0xB0};
    AtaSector data = Filled(0x5A);
    driver.reported = 1040;
    EXPECT_FALSE(SmartSendSector(driver, 1, 0, registers, data));
    driver.reported = 528;
    driver.result = false;
    EXPECT_FALSE(SmartReceiveSector(driver, 1, 0, registers, data));
    EXPECT_EQ(data, Filled(0x5A));
    // Each helper sends exactly one request and tries no other form on failure.
    EXPECT_EQ(driver.codes, (std::vector<std::uint32_t>{p::kSmartSendDriveCommand, p::kSmartRcvDriveData}));
}

TEST(AtaTransport, IgnoresTheDriveErrorOfAnAcceptedRequest) {
    // The driver status is not examined: an accepted call is a success.
    ScriptedDriver driver;
    // The error byte is written at offset 5 of every answer. A clean run shows that no helper
    // reads it.
    driver.driverErrorByte = 0x04;  // ABRT
    driver.reported = 0;
    EXPECT_TRUE(SmartEnableOperations(driver, 1, 0));
    driver.reported = 528;
    AtaSector data{};
    ASSERT_TRUE(SmartReadData(driver, 1, 0, data));
    // With 528 reported bytes, the sector starts after the 16-byte header.
    EXPECT_EQ(data[0], ScriptedDriver::Pattern(16));
    // The identify form A counts nothing either: a call that reports no bytes still succeeds.
    driver.reported = 0;
    // Zero reported bytes still counts as success for form A.
    ASSERT_TRUE(IdentifyDevice(driver, 1, 0, data));
    EXPECT_EQ(data[0], ScriptedDriver::Pattern(16));
}

}  // namespace
}  // namespace cendrix
