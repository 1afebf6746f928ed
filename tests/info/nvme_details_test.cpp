// The details report of an NVMe disk, from the Identify pages the simulated
// controller encodes byte for byte on every request.
#include "info/nvme_details.h"

#include <gtest/gtest.h>

#include "info/device_details.h"
#include "platform/control_codes.h"
#include "support/chosen_disk.h"

namespace cendrix {
namespace {

using namespace testing;
namespace p = platform;

QString Blanks(int n) { return QString(n, QLatin1Char(' ')); }
// Pads a label with blanks; the NVMe report uses other widths than the ATA one.
QString L(const char* label, int blanks) { return QString::fromUtf8(label) + Blanks(blanks); }

// Size and capacity are set equal; flbas picks the format in use by its index in formats.
sim::NvmeNamespace Namespace(std::uint32_t id, std::uint64_t size, std::uint64_t used, std::uint8_t inUse,
                             std::vector<p::NvmeLbaFormat> formats) {
    sim::NvmeNamespace ns;
    ns.id = id;
    ns.identify.size = ns.identify.capacity = size;
    ns.identify.used = used;
    ns.identify.flbas = inUse;
    ns.identify.lbaFormats = std::move(formats);
    return ns;
}

// The first field is the metadata size and the second the power of two of the sector size: 9 gives
// 512 and 12 gives 4096; k4096Meta adds 8 bytes of metadata.
const p::NvmeLbaFormat k512{0, 9, 0};
const p::NvmeLbaFormat k4096{0, 12, 0};
const p::NvmeLbaFormat k4096Meta{8, 12, 1};

// A disk whose controller holds `namespaces` and which is namespace `own`.
sim::Disk NvmeDisk(std::vector<sim::NvmeNamespace> namespaces, std::uint32_t own, std::uint32_t sectorSize) {
    // The disk's sector count is the size of namespace own, and 0 when no namespace has that id.
    std::int64_t sectors = 0;
    for (const auto& ns : namespaces) {
        if (ns.id == own) sectors = static_cast<std::int64_t>(ns.identify.size);
    }
    sim::Disk d = MakeDisk(0, sectors, sectorSize, 17);
    d.product = "QEMU NVMe Ctrl";
    d.revision = "8.2.2";
    sim::NvmeDrive drive;
    p::NvmeIdentifyController& c = drive.controller;
    c.vendorId = 0x1b36;
    c.serial = "deadbeef";
    c.model = d.product;
    c.firmware = d.revision;
    c.controllerId = 0;
    // Shown as "1.4": the major number in the upper 16 bits and the minor in the next byte.
    c.version = 0x00010400;
    // In kelvin: 343 - 273 = 70 °C and 373 - 273 = 100 °C.
    c.warningTemperature = 343;
    c.criticalTemperature = 373;
    c.namespaceCount = static_cast<std::uint32_t>(namespaces.size());
    // Only Format NVM, Dataset Management and Write Zeroes are offered, which gives the feature
    // lines of the first test.
    c.oacs = p::kNvmeOacsFormatNvm;
    c.oncs = p::kNvmeOncsDatasetManagement | p::kNvmeOncsWriteZeroes;
    drive.namespaces = std::move(namespaces);
    drive.namespaceId = own;
    d.nvme = drive;
    return d;
}

QStringList Header(ChosenDisk& disk) {
    return {Blanks(1), L("当前日期和时间:", 15) + QStringLiteral("2024/12/17 09:05:03"),
            L("设备详细信息", 13) + disk.state.DiskName, Blanks(1)};
}

// With flbas 1 the second format is marked in use: 262,144,000 sectors of 4096 bytes are
// 1,073,741,824,000 bytes, and 1000 used sectors are 4,096,000 bytes, shown as 4096 KB.
TEST(NvmeDetails, WritesTheWholeReportOfANamespaceAmongSeveral) {
    // Namespace 2 of 3, formatted with 4096-byte blocks; its neighbours differ.
    ChosenDisk disk(sim::Machine{{NvmeDisk({Namespace(1, 2097152, 0, 0, {k512}),
                                            Namespace(2, 262144000, 1000, 1, {k512, k4096, k4096Meta}),
                                            Namespace(3, 131072, 131072, 0, {k512, k4096})},
                                           2, 4096)},
                                 {}});
    WriteDeviceDetails(disk.state, disk.Storage(), disk.logs);
    const QStringList expected = Header(disk) + QStringList{
        L("型号:", 19) + QStringLiteral("QEMU NVMe Ctrl"),
        L("固件版本:", 15) + QStringLiteral("8.2.2"),
        L("序列号:", 17) + QStringLiteral("deadbeef"),
        L("NVMe 版本:", 14) + QStringLiteral("1.4"),
        L("PCI 厂商 ID:", 12) + QStringLiteral("0x1b36"),
        L("控制器 ID:", 14) + QStringLiteral("0"),
        L("命名空间数量:", 11) + QStringLiteral("3"),
        L("警告温度阈值:", 11) + QStringLiteral("70 °C"),
        L("严重温度阈值:", 11) + QStringLiteral("100 °C"),
        Blanks(1),
        L("物理参数:", 15),
        L("命名空间 2 大小:", 8) + QStringLiteral("262,144,000 扇区 (1073.74 GB)"),
        L("命名空间 2 容量:", 8) + QStringLiteral("262,144,000 扇区 (1073.74 GB)"),
        L("命名空间 2 已用:", 8) + QStringLiteral("1000 扇区 (4096 KB)"),
        L("LBA 格式:", 15) + QStringLiteral("0: 512 字节"),
        Blanks(24) + QStringLiteral("1: 4096 字节 (使用中)"),
        Blanks(24) + QStringLiteral("2: 4096 字节 + 8 字节元数据"),
        L("扇区大小:", 15) + QStringLiteral("4096 字节"),
        L("设备全容量:", 13) + QStringLiteral("1,073,741,824,000 字节"),
        Blanks(1),
        L("特征:", 6),
        QStringLiteral("支持格式化 NVM"),
        QStringLiteral("不支持加密擦除"),
        QStringLiteral("不支持 Sanitize"),
        QStringLiteral("支持写零命令"),
        QStringLiteral("支持数据集管理 (TRIM)"),
        QStringLiteral("无易失性写缓存"),
        QStringLiteral("不支持设备自检"),
    };
    EXPECT_EQ(disk.Details(), expected);
    // No ATA command reached the drive, and no SMART state is remembered.
    EXPECT_TRUE(disk.Controls(p::kSmartRcvDriveData).empty());
    EXPECT_TRUE(disk.Controls(p::kIoctlScsiMiniport).empty());
    EXPECT_FALSE(disk.state.SmartEnabledAtStart.has_value());
}

TEST(NvmeDetails, ListsTheFeaturesTheControllerOffers) {
    struct Case {
        const char* name;
        void (*change)(p::NvmeIdentifyController&);
        QStringList features;
    };
    // Each case changes the controller fields, and the feature lines must match to the end of the
    // report.
    const Case cases[] = {
        {"everything",
         [](p::NvmeIdentifyController& c) {
             c.oacs = 0xFFFF;
             c.fna = 0xFF;
             // The Sanitize line names block erase, crypto erase and overwrite in that order.
             c.sanicap = p::kNvmeSanicapCryptoErase | p::kNvmeSanicapBlockErase | p::kNvmeSanicapOverwrite;
             c.oncs = 0xFFFF;
             c.vwc = 1;
         },
         {QStringLiteral("支持格式化 NVM"), QStringLiteral("支持加密擦除"), QStringLiteral("支持 Sanitize (块擦除, 加密擦除, 覆写)"),
          QStringLiteral("支持写零命令"), QStringLiteral("支持数据集管理 (TRIM)"), QStringLiteral("易失性写缓存"),
          QStringLiteral("支持设备自检")}},
        {"nothing",
         [](p::NvmeIdentifyController& c) {
             c.oacs = 0;
             c.oncs = 0;
         },
         {QStringLiteral("不支持格式化 NVM"), QStringLiteral("不支持加密擦除"), QStringLiteral("不支持 Sanitize"),
          QStringLiteral("不支持写零命令"), QStringLiteral("不支持数据集管理 (TRIM)"), QStringLiteral("无易失性写缓存"),
          QStringLiteral("不支持设备自检")}},
        {"sanitize by overwrite only; self-test alone",
         [](p::NvmeIdentifyController& c) {
             c.oacs = p::kNvmeOacsDeviceSelfTest;
             c.sanicap = p::kNvmeSanicapOverwrite;
             c.oncs = 0;
         },
         {QStringLiteral("不支持格式化 NVM"), QStringLiteral("不支持加密擦除"), QStringLiteral("支持 Sanitize (覆写)"),
          QStringLiteral("不支持写零命令"), QStringLiteral("不支持数据集管理 (TRIM)"), QStringLiteral("无易失性写缓存"),
          QStringLiteral("支持设备自检")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::Disk d = NvmeDisk({Namespace(1, 1953525168, 5, 0, {k512})}, 1, 512);
        c.change(d.nvme->controller);
        ChosenDisk disk(sim::Machine{{d}, {}});
        WriteDeviceDetails(disk.state, disk.Storage(), disk.logs);
        const QStringList lines = disk.Details();
        const qsizetype at = lines.indexOf(L("特征:", 6));
        ASSERT_GE(at, 0);
        EXPECT_EQ(lines.mid(at + 1), c.features);
        // 5 used sectors of 512 bytes are shown as 2560 bytes.
        EXPECT_TRUE(lines.contains(L("命名空间 1 已用:", 8) + QStringLiteral("5 扇区 (2560 字节)")));
    }
}

TEST(NvmeDetails, TellsTheNamespaceOnlyWhenItCanBeTold) {
    // Two namespaces alike: which one the disk is cannot be told from the pages.
    const auto twin = [](std::uint32_t id) { return Namespace(id, 2097152, 0, 0, {k512}); };
    // Namespaces 1 and 2 have identical pages, so the disk's own namespace 2 is shown as "?";
    // 2,097,152 sectors of 512 bytes are 1,073,741,824 bytes, shown as 1073.74 MB.
    ChosenDisk disk(sim::Machine{{NvmeDisk({twin(1), twin(2), Namespace(3, 4096, 1, 0, {k512})}, 2, 512)}, {}});
    WriteDeviceDetails(disk.state, disk.Storage(), disk.logs);
    EXPECT_TRUE(disk.Details().contains(L("命名空间 ? 大小:", 8) + QStringLiteral("2,097,152 扇区 (1073.74 MB)")));
}

TEST(NvmeDetails, SaysSoWhenAnIdentifyPageIsRefused) {
    struct Case {
        const char* name;
        bool refuseController;
    };
    for (const Case& c : {Case{"controller refused", true}, Case{"namespace refused", false}}) {
        SCOPED_TRACE(c.name);
        ChosenDisk disk(sim::Machine{{NvmeDisk({Namespace(1, 1953525168, 0, 0, {k512})}, 1, 512)}, {}});
        // Refuses only the property query asking for the controller page, or for the namespace
        // page, depending on the case; every other call passes through.
        InterceptingStorage storage(disk.Storage(), [&c](std::uint32_t code, const std::uint8_t* in, std::uint32_t size) {
            const auto query = p::ReadProtocolQuery(in, size);
            if (code != p::kIoctlStorageQueryProperty || !query) return false;
            return query->data.requestValue == (c.refuseController ? p::kNvmeCnsController : p::kNvmeCnsNamespace);
        });
        disk.state.SmartEnabledAtStart = true;  // left over from nothing: must be cleared
        WriteDeviceDetails(disk.state, storage, disk.logs);
        // A single refused page is enough for the whole report to say the details are unavailable.
        EXPECT_EQ(storage.refused, 1);
        EXPECT_EQ(disk.Details(), Header(disk) + QStringList{QStringLiteral("此设备详细信息不可用.")});
        EXPECT_FALSE(disk.state.SmartEnabledAtStart.has_value());
    }
}

}  // namespace
}  // namespace cendrix
