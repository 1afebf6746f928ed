/*
 * Tests ProbeDevice, which sends geometry, length and storage-property requests to an open disk
 * handle and fills a TIdentifyDeviceData record, including the IsIDESlave decision. The Probed
 * fixture opens disk 0 of a one-disk machine for shared read and write and probes it. It keeps
 * either the probe status or the fatal error text, and its Debug() strips the stamps from the kept
 * lines. The cases cover text parsing, the serial pair swap and its hexadecimal decoding,
 * placeholder texts, sector and transfer arithmetic, failure handling and the exact requests sent.
 * The last cases cover the texts taken from the NVMe Identify Controller page and their per-field
 * fallback.
 */
#include "discovery/probe.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/text_format.h"
#include "platform/nvme_data.h"
#include "platform/control_codes.h"
#include "platform/unique_handle.h"
#include "support/sim_fixture.h"

namespace cendrix {
namespace {

using namespace testing;
namespace p = platform;

// Probes disk 0 of a one-disk machine, in debug mode so its lines are kept.
struct Probed {
    explicit Probed(sim::Disk disk) : world(sim::Machine{{std::move(disk)}, {}}) {
        world.state.DebugMode = true;
        p::UniqueHandle handle(world.Storage(),
                               world.Storage().CreateFileW(u"\\\\.\\PhysicalDrive0", p::kGenericRead,
                                                           p::kShareRead | p::kShareWrite,
                                                           p::kOpenExisting, 0));
        // Only a fatal failure comes back as an error. A disk that could not be identified is
        // reported as a ProbeStatus value.
        const Result<ProbeStatus, QString> probed = ProbeDevice(world.Storage(), world.logs, handle.Get(), record);
        if (probed) status = probed.Value();
        else fatalError = probed.Error();
    }
    // Returns the debug pane's lines with the leading stamp cut from each one.
    QStringList Debug() const {
        QStringList lines = world.view.Lines(Pane::Debug);
        for (QString& line : lines) line.remove(0, kStamp.size());
        return lines;
    }
    SimWorld world;
    TIdentifyDeviceData record;
    std::optional<ProbeStatus> status;  // empty when the probe ended the program
    QString fatalError;
};

// Builds disk 0 with the given bytes as the serial the storage layer reports, before any swap the
// probe applies.
sim::Disk WithSerial(std::string storageLayerSerial) {
    sim::Disk d = MakeDisk(0);
    d.serialRaw = std::move(storageLayerSerial);
    return d;
}

TEST(ProbeDevice, ReadsIdentityGeometryAndBusOfASataDisk) {
    // A disk of 976773168 sectors of 512 bytes each, on bus 11.
    sim::Disk d = MakeDisk(0, 976773168, 512, 11);
    d.vendor = "ATA";
    d.product = "ST500DM002-1BD142";
    // The revision's trailing blank is trimmed away in FW.
    d.revision = "KC45 ";
    d.serialRaw = sim::EncodeSerialAtaOrder("Z3TABCDE");
    d.removable = true;
    Probed p(d);
    ASSERT_EQ(p.status, ProbeStatus::Identified);
    // Vendor and product are joined by one blank.
    EXPECT_EQ(p.record.Model, QStringLiteral("ATA ST500DM002-1BD142"));
    EXPECT_EQ(p.record.FW, QStringLiteral("KC45"));
    // The serial was encoded in ATA byte order and reads correctly once the probe swaps its byte
    // pairs.
    EXPECT_EQ(p.record.SN, QStringLiteral("Z3TABCDE"));
    EXPECT_EQ(p.record.LBA, 976773168);
    EXPECT_EQ(p.record.SectorSize, 512);
    EXPECT_EQ(p.record.BusType, 11);
    EXPECT_EQ(p.record.MaximumSectorsTransfer, 250);  // 131072 / 512 = 256, capped
    EXPECT_TRUE(p.record.RemovableMedia);
    EXPECT_EQ(p.record.IsIDESlave, 0);
}

TEST(ProbeDevice, WritesItsDebugNarrationInOrder) {
    // 1000000 sectors of 512 bytes, so the logged length is 512000000 bytes.
    sim::Disk d = MakeDisk(0, 1000000, 512, 7);
    d.vendor = "Kingston";
    d.product = "DataTraveler 3.0";
    d.revision = "PMAP";
    d.serialRaw = sim::EncodeSerialAtaOrder("60A44C3FAE2A");
    d.maxTransfer = 65536;
    Probed p(d);
    const QStringList debug = p.Debug();
    // Ten request lines, one dump entry and eight parsed lines make nineteen in all.
    ASSERT_EQ(debug.size(), 19);
    EXPECT_EQ(debug.mid(0, 10), (QStringList{
                                    QStringLiteral("正在获取几何图形..."),
                                    QStringLiteral("完成 -1"),
                                    QStringLiteral("扇区大小 =        512"),
                                    QStringLiteral("正在获取磁盘长度..."),
                                    QStringLiteral("完成 -1"),
                                    QStringLiteral("介质 \"长度\" =        512000000"),
                                    QStringLiteral("正在查询存储属性 (适配器)..."),
                                    QStringLiteral("完成 -1"),
                                    QStringLiteral("正在查询存储属性 (设备)..."),
                                    QStringLiteral("完成 -1"),
                                }));
    // The dump: a heading line and 32 lines of 16 bytes, each ended by a line break.
    const QStringList dump = debug[10].split(QLatin1Char('\n'));
    // 512 bytes at 16 per line give 32 lines. The heading and the empty piece after the final line
    // break bring the count to 34.
    ASSERT_EQ(dump.size(), 34);
    EXPECT_EQ(dump[0], QStringLiteral("缓冲区:    512 字节"));
    EXPECT_TRUE(dump[1].startsWith(QStringLiteral(" 24 00 00 00 ")));
    // Each byte is written as a blank and two hex digits, so 16 bytes take 48 characters.
    EXPECT_EQ(dump[1].size(), 48);
    EXPECT_EQ(dump[33], QString());
    // The maximum transfer line shows 65536 / 512 = 128 sectors.
    EXPECT_EQ(debug.mid(11), (QStringList{
                                 QStringLiteral("正在解析数据..."),
                                 QStringLiteral("供应商 ID:   Kingston "),
                                 QStringLiteral("产品 ID:     DataTraveler 3.0"),
                                 QStringLiteral("产品修订版:           PMAP"),
                                 QStringLiteral("序列号:          60A44C3FAE2A"),
                                 QStringLiteral("扇区:      1000000"),
                                 QStringLiteral("扇区大小:       512"),
                                 QStringLiteral("最大传输:        128"),
                             }));
}

TEST(ProbeDevice, SwapsTheSerialsBytePairsAndKeepsInnerNuls) {
    // Three bytes A B C read as B, A, NUL, C; the trailing NULs are trimmed.
    Probed p(WithSerial("ABC"));
    // The explicit length of 4 keeps the inner NUL in the expected text.
    EXPECT_EQ(p.record.SN, QString::fromUtf16(u"BA\0C", 4));
}

TEST(ProbeDevice, DecodesAFortyDigitHexadecimalSerial) {
    struct Case {
        const char* afterSwap;
        const char* serial;
        bool secondStep;
    };
    // Each case gives the serial as it reads after the pair swap. The probe then reads those forty
    // digits as twenty bytes and swaps their pairs again. For example, 31 32 becomes the
    // characters 1 and 2, which are then swapped to 21, as the expected serials show.
    const Case cases[] = {
        // Step 1 gives letters and digits only.
        {"3132333435363738393041424344454647484950", "2143658709BADCFEHGPI", false},
        // Step 1 gives a "#", so step 2 swaps the digits of each byte too.
        {"1323334353637383930314243444546474849405", "2143658709BADCFEHGPI", true},
        // Blanks and underscores count as the digit 2.
        {"3 3_3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 3 32", "22222222222222222222", false},
        // Lower-case digits are read as upper case.
        {"4a4b4c4d4e4f505152535455565758595a303132", "KJMLONQPSRUTWVYX0Z21", false},
    };
    for (const Case& c : cases) {
        Probed p(WithSerial(sim::EncodeSerialAtaOrder(c.afterSwap)));
        const QStringList debug = p.Debug();
        EXPECT_TRUE(debug.contains(QStringLiteral("正在执行 WinXP SN trick..."))) << c.afterSwap;
        EXPECT_TRUE(debug.contains(QStringLiteral("步骤 1..."))) << c.afterSwap;
        EXPECT_EQ(debug.contains(QStringLiteral("步骤 2...")), c.secondStep) << c.afterSwap;
        // The expected serial passes through TrimControl, so any control characters trimmed from
        // the record's serial are trimmed from the expectation too.
        EXPECT_EQ(p.record.SN, TrimControl(QString::fromLatin1(c.serial))) << c.afterSwap;
    }
}

TEST(ProbeDevice, LeavesOtherSerialsAsThePairSwapMadeThem) {
    // None of these is forty hexadecimal digits, so the decoding step never starts and the serial
    // stays as the pair swap left it.
    const char* cases[] = {
        "3132333435363738393041424344454647484-50",   // a dash is no digit
        "313233343536373839304142434445464748495",    // 39 characters
        "31323334353637383930414243444546474849500",  // 41 characters (swapped pairs keep 42)
    };
    for (const char* serial : cases) {
        Probed p(WithSerial(sim::EncodeSerialAtaOrder(serial)));
        EXPECT_EQ(p.record.SN, TrimControl(QString::fromLatin1(serial))) << serial;
        EXPECT_EQ(p.Debug().contains(QStringLiteral("步骤 1...")), false) << serial;
    }
}

// Texts that are blank or empty after trimming are replaced by fixed placeholders.
TEST(ProbeDevice, FillsBlankTextsWithTheirPlaceholders) {
    sim::Disk d = MakeDisk(0);
    d.vendor = "  ";
    d.product = "";
    d.revision = " ";
    d.serialRaw = "    ";
    Probed p(d);
    EXPECT_EQ(p.record.Model, QStringLiteral("存储设备"));
    EXPECT_EQ(p.record.FW, QStringLiteral("0000"));
    EXPECT_EQ(p.record.SN, QStringLiteral("000000"));
}

TEST(ProbeDevice, AModelWithoutVendorBeginsWithABlank) {
    sim::Disk d = MakeDisk(0);
    d.vendor = "";
    d.product = "Samsung SSD 860";
    Probed p(d);
    EXPECT_EQ(p.record.Model, QStringLiteral(" Samsung SSD 860"));
}

TEST(ProbeDevice, WorksOutSectorsAndTransferLimit) {
    struct Case {
        std::int64_t size;
        std::uint32_t sectorSize;
        std::uint32_t maxTransfer;
        std::int64_t lba, recordSectorSize, transfer;
    };
    // 4000787030016 / 4096 = 976754646 sectors, with 65536 / 4096 = 16. 2097152 / 512 = 4096 is
    // capped at 250, as in the SATA case. 65536 / 512 gives 128.
    const Case cases[] = {
        {4000787030016, 4096, 65536, 976754646, 4096, 16},
        {512 * 100000, 512, 2097152, 100000, 512, 250},
        {512 * 100000, 512, 65536, 100000, 512, 128},
        {256 * 100000, 256, 65536, 0, 512, 128},  // below 512: no sectors, raised to 512
    };
    for (const Case& c : cases) {
        sim::Disk d = MakeDisk(0);
        d.size = c.size;
        d.sectorSize = c.sectorSize;
        d.maxTransfer = c.maxTransfer;
        Probed p(d);
        ASSERT_EQ(p.status, ProbeStatus::Identified);
        EXPECT_EQ(p.record.LBA, c.lba) << c.size;
        EXPECT_EQ(p.record.SectorSize, c.recordSectorSize) << c.size;
        // In the last case the transfer limit uses the raised size: 65536 / 512 = 128.
        EXPECT_EQ(p.record.MaximumSectorsTransfer, c.transfer) << c.size;
    }
}

TEST(ProbeDevice, ASilentAdapterGivesTheFlashDefaults) {
    sim::Disk d = MakeDisk(0);
    // Without a bus answer, the adapter query gives nothing, so the record falls back to bus type
    // 201 and a 65536-byte transfer limit.
    d.bus.reset();
    Probed p(d);
    ASSERT_EQ(p.status, ProbeStatus::Identified);
    EXPECT_EQ(p.record.BusType, 201);
    EXPECT_EQ(p.record.MaximumSectorsTransfer, 128);  // 65536 / 512
    EXPECT_TRUE(p.Debug().contains(QStringLiteral("跳过 0")));
}

TEST(ProbeDevice, FailsOnGeometryOrLengthErrorsLeavingTheRecordAlone) {
    sim::Disk geometry = MakeDisk(0);
    // The geometry request fails, which stops the probe after its first request, so only the first
    // line is logged.
    geometry.geometryError = 21;
    Probed g(geometry);
    EXPECT_EQ(g.status, ProbeStatus::NotIdentified);
    // Failing to identify the disk is not fatal. fatalError stays empty and the record is left
    // untouched.
    EXPECT_TRUE(g.fatalError.isEmpty());
    EXPECT_EQ(g.record.Model, QString());
    EXPECT_EQ(g.Debug(), QStringList{QStringLiteral("正在获取几何图形...")});

    sim::Disk length = MakeDisk(0);
    // A failed length request is logged with the system text for its error, and the disk is left
    // unidentified.
    length.lengthError = 1117;
    Probed l(length);
    EXPECT_EQ(l.status, ProbeStatus::NotIdentified);
    EXPECT_EQ(l.Debug().last(),
              QStringLiteral("访问设备时出错: The request could not be performed because of an I/O device error."));
}

TEST(ProbeDevice, TreatsFailuresWithErrorCodeZeroAsEmptyAnswers) {
    sim::Disk d = MakeDisk(0);
    d.geometryError = 0;
    d.lengthError = 0;
    d.deviceQueryError = 0;
    // With error code zero, each failed request counts as answered with nothing, so the probe
    // carries on and fills in the placeholders.
    Probed p(d);
    ASSERT_EQ(p.status, ProbeStatus::Identified);
    EXPECT_EQ(p.record.LBA, 0);
    // The sector size is logged as 0 but raised to 512 in the record, just as sizes below 512 are.
    EXPECT_EQ(p.record.SectorSize, 512);
    EXPECT_EQ(p.record.Model, QStringLiteral("存储设备"));
    EXPECT_EQ(p.record.FW, QStringLiteral("0000"));
    EXPECT_EQ(p.record.SN, QStringLiteral("000000"));
    const QStringList debug = p.Debug();
    // Completion is logged as 0 here, where a successful request logs -1.
    EXPECT_EQ(debug[1], QStringLiteral("完成 0"));
    EXPECT_EQ(debug[2], QStringLiteral("扇区大小 =        0"));
    EXPECT_EQ(debug[5], QStringLiteral("介质 \"长度\" =        0"));
}

TEST(ProbeDevice, AFailedDeviceQueryEndsTheProgramWithItsMessage) {
    sim::Disk d = MakeDisk(0);
    // A non-zero error on the device query is fatal. The status stays empty, and the message
    // carries the system text.
    d.deviceQueryError = 5;
    Probed p(d);
    EXPECT_FALSE(p.status.has_value());
    EXPECT_EQ(p.fatalError, QStringLiteral("访问设备时出错: Access is denied."));
}

TEST(DetectIDESlave, AsksOnlyAtaAndSataDisksAndFallsBackToInquiry) {
    struct Case {
        std::uint8_t bus;
        bool slave;
        std::set<std::uint32_t> refuse;
        std::uint8_t expected;
        std::size_t versionRequests;
        std::size_t inquiryRequests;
    };
    // Buses 11 and 3 are sent the SMART version request. When it is refused, an inquiry request
    // follows, and if both are refused the disk counts as not slave. Bus 7 gets neither request.
    const Case cases[] = {
        {11, true, {}, 1, 1, 0},
        {3, false, {}, 0, 1, 0},
        {3, true, {p::kSmartGetVersion}, 1, 1, 1},
        {11, true, {p::kSmartGetVersion, p::kIoctlScsiGetInquiryData}, 0, 1, 1},
        {7, true, {}, 0, 0, 0},  // USB: never asked
    };
    for (const Case& c : cases) {
        sim::Disk d = MakeDisk(0, 200000, 512, c.bus);
        d.slave = c.slave;
        d.refuse = c.refuse;
        Probed p(d);
        EXPECT_EQ(p.record.IsIDESlave, c.expected) << int(c.bus) << c.slave;
        auto& storage = p.world.Storage();
        EXPECT_EQ(storage.RequestsOf(sim::Request::Kind::Control, p::kSmartGetVersion).size(),
                  c.versionRequests);
        EXPECT_EQ(storage.RequestsOf(sim::Request::Kind::Control, p::kIoctlScsiGetInquiryData).size(),
                  c.inquiryRequests);
    }
}

TEST(ProbeDevice, SendsTheRequestsWithTheirRecordSizes) {
    Probed p(MakeDisk(0));
    std::vector<std::pair<std::uint32_t, std::size_t>> sent;
    for (const sim::Request& r : p.world.Storage().RequestsOf(sim::Request::Kind::Control)) {
        sent.emplace_back(r.code, r.input.size());
    }
    // Geometry and length requests carry 512 input bytes, each property query carries 12, and the
    // SMART version request carries none. No inquiry follows when the version request is answered.
    const std::vector<std::pair<std::uint32_t, std::size_t>> expected{
        {p::kIoctlDiskGetDriveGeometry, 512}, {p::kIoctlDiskGetLengthInfo, 512},
        {p::kIoctlStorageQueryProperty, 12},   {p::kIoctlStorageQueryProperty, 12},
        {p::kSmartGetVersion, 0},
    };
    EXPECT_EQ(sent, expected);
    const auto queries = p.world.Storage().RequestsOf(sim::Request::Kind::Control, p::kIoctlStorageQueryProperty);
    EXPECT_EQ(queries[0].input[0], 1);  // adapter first
    EXPECT_EQ(queries[1].input[0], 0);  // then the device
}

}  // namespace
}  // namespace cendrix

namespace cendrix {
namespace {

using namespace testing;
namespace p = platform;

// An NVMe namespace whose device descriptor says less than its controller:
// the descriptor's texts as a Windows driver hands them, the controller's
// padded with blanks on its page (the encoder pads them).
sim::Disk NvmeDisk() {
    // An NVMe disk on bus 17. Its descriptor gives vendor NVMe, a different revision and an
    // underscored serial, while the controller page holds the full model, a plain serial and other
    // firmware.
    sim::Disk d = MakeDisk(0, 1953525168, 512, 17);
    d.vendor = "NVMe";
    d.product = "Samsung SSD 980";
    d.revision = "OLDFW";
    d.serialRaw = sim::EncodeSerialAtaOrder("0025_3852_11B2_4C8A.");
    sim::NvmeDrive nvme;
    // The outer blanks of the model are trimmed in the record.
    nvme.controller.model = "  Samsung SSD 980 1TB  ";
    nvme.controller.serial = "S649NF0R912345K";
    nvme.controller.firmware = "1B4QFXO7";
    nvme.controller.namespaceCount = 1;
    sim::NvmeNamespace ns;
    ns.identify.size = 1953525168;
    ns.identify.lbaFormats = {{0, 9, 0}};
    nvme.namespaces = {ns};
    d.nvme = nvme;
    return d;
}

TEST(ProbeDevice, NvmeTextsComeFromIdentifyController) {
    Probed probed(NvmeDisk());
    ASSERT_EQ(probed.status, ProbeStatus::Identified);
    EXPECT_EQ(probed.record.BusType, 17);
    EXPECT_EQ(probed.record.Model, QStringLiteral("Samsung SSD 980 1TB"));
    EXPECT_EQ(probed.record.SN, QStringLiteral("S649NF0R912345K"));
    EXPECT_EQ(probed.record.FW, QStringLiteral("1B4QFXO7"));
    // Size and count stay those of the geometry and length requests.
    EXPECT_EQ(probed.record.LBA, 1953525168);
    EXPECT_EQ(probed.record.SectorSize, 512);
    // Identify Controller was asked, once, through the adapter's
    // protocol-specific property.
    int identifies = 0;
    for (const sim::Request& r : probed.world.Storage().RequestsOf(sim::Request::Kind::Control,
                                                                   p::kIoctlStorageQueryProperty)) {
        // ReadProtocolQuery gives nothing for the plain adapter and device queries, so only the
        // protocol-specific query is counted.
        const auto query = p::ReadProtocolQuery(r.input.data(), r.input.size());
        if (!query) continue;
        ++identifies;
        EXPECT_EQ(query->propertyId, p::kStorageAdapterProtocolSpecificProperty);
        EXPECT_EQ(query->data.dataType, p::kNvmeDataTypeIdentify);
        EXPECT_EQ(query->data.requestValue, p::kNvmeCnsController);
    }
    EXPECT_EQ(identifies, 1);
}

TEST(ProbeDevice, NvmeKeepsTheDescriptorTextsWhereIdentifyGivesNone) {
    struct Case {
        const char* what;
        std::function<void(sim::Disk&)> change;
        QString model, serial, firmware;
    };
    const Case cases[] = {
        {"no controller behind the namespace", [](sim::Disk& d) { d.nvme.reset(); },
         QStringLiteral("NVMe Samsung SSD 980"), QStringLiteral("0025_3852_11B2_4C8A."), QStringLiteral("OLDFW")},
        {"an answer cut short",
         [](sim::Disk& d) { d.answerBytes[p::kIoctlStorageQueryProperty] = 48 + 4095; },
         QStringLiteral("NVMe Samsung SSD 980"), QStringLiteral("0025_3852_11B2_4C8A."), QStringLiteral("OLDFW")},
        {"blank texts on the page",
         [](sim::Disk& d) {
             // With a blank model and no firmware, only the serial comes from the page.
             d.nvme->controller.model = "   ";
             d.nvme->controller.firmware.clear();
         },
         QStringLiteral("NVMe Samsung SSD 980"), QStringLiteral("S649NF0R912345K"), QStringLiteral("OLDFW")},
        {"not on the NVMe bus", [](sim::Disk& d) { d.bus = 11; },
         QStringLiteral("NVMe Samsung SSD 980"), QStringLiteral("0025_3852_11B2_4C8A."), QStringLiteral("OLDFW")},
    };
    for (const Case& c : cases) {
        sim::Disk d = NvmeDisk();
        c.change(d);
        Probed probed(d);
        ASSERT_EQ(probed.status, ProbeStatus::Identified) << c.what;
        EXPECT_EQ(probed.record.Model, c.model) << c.what;
        EXPECT_EQ(probed.record.SN, c.serial) << c.what;
        EXPECT_EQ(probed.record.FW, c.firmware) << c.what;
        // In every case the sector count stays the one from the length and geometry requests.
        EXPECT_EQ(probed.record.LBA, 1953525168) << c.what;
    }
}

}  // namespace
}  // namespace cendrix
