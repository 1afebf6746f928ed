// The health report of an NVMe disk, from the log page the simulated
// controller encodes byte for byte on every request.
#include "smart/nvme_health.h"

#include <gtest/gtest.h>

#include "core/text_format.h"
#include "platform/control_codes.h"
#include "smart/smart_report.h"
#include "support/chosen_disk.h"

namespace cendrix {
namespace {

using namespace testing;
namespace p = platform;

// Returns n spaces; the expected report lines are built from runs of them.
QString Blanks(int n) { return QString(n, QLatin1Char(' ')); }

// A label padded to the report's column of 24 (Chinese characters count two).
QString L(const char* label, int blanks) { return QString::fromUtf8(label) + Blanks(blanks); }

// Builds one simulated NVMe disk of 1953525168 sectors with a single namespace of the same size.
// Its controller answers with the given health log, or has no log when health is empty.
sim::Disk NvmeDisk(std::optional<p::NvmeHealthLog> health) {
    sim::Disk d = MakeDisk(0, 1953525168, 512, 17);
    d.product = "Samsung SSD 980 1TB";
    d.revision = "1B4QFXO7";
    sim::NvmeDrive drive;
    drive.controller.model = d.product;
    drive.controller.firmware = d.revision;
    drive.controller.namespaceCount = 1;
    sim::NvmeNamespace ns;
    ns.identify.size = ns.identify.capacity = ns.identify.used = 1953525168;
    ns.identify.lbaFormats = {p::NvmeLbaFormat{0, 9, 0}};
    drive.namespaces = {ns};
    drive.health = health;
    d.nvme = drive;
    return d;
}

// A log with no warnings. 311 is read as kelvin, so the report prints 311 − 273 = 38 °C.
p::NvmeHealthLog Healthy() {
    p::NvmeHealthLog h;
    h.compositeTemperature = 311;
    h.availableSpare = 100;
    h.spareThreshold = 10;
    h.percentageUsed = 2;
    h.dataUnitsRead = 18442301;
    h.dataUnitsWritten = 21067492;
    h.hostReadCommands = 212480773;
    h.hostWriteCommands = 331945102;
    h.controllerBusyTime = 1204;
    h.powerCycles = 1127;
    h.powerOnHours = 2845;
    h.unsafeShutdowns = 47;
    h.errorLogEntries = 12;
    return h;
}

// Every SMART report starts with these four lines: a blank, the time from the fixture's clock, the
// SMART title with the disk's name, and a blank.
QStringList Heading(ChosenDisk& disk) {
    return {Blanks(1), QStringLiteral("当前日期和时间:") + Blanks(15) + QStringLiteral("2024/12/17 09:05:03"),
            QStringLiteral("SMART 数据") + Blanks(7) + disk.state.DiskName, Blanks(1)};
}

// A healthy log gives one line per field, each value at column 24, then a blank, a pass verdict
// and a blank.
TEST(NvmeHealthReport, WritesEveryFieldOfTheLogUnderTheAtaHeading) {
    ChosenDisk disk(sim::Machine{{NvmeDisk(Healthy())}, {}});
    SmartReport(disk.state, disk.Storage(), disk.logs);
    // 18,442,301 data units of 512,000 bytes make 9442.458 GB, shown cut to two decimals as
    // 9442.45. Likewise 21,067,492 units make 10786.555 GB, shown as 10786.55.
    const QStringList expected = Heading(disk) + QStringList{
        L("严重警告:", 15) + QStringLiteral("0x00 (无)"),
        L("温度:", 19) + QStringLiteral("38 °C"),
        L("可用备用空间:", 11) + QStringLiteral("100%"),
        L("可用备用空间阈值:", 7) + QStringLiteral("10%"),
        L("已用寿命:", 15) + QStringLiteral("2%"),
        L("读取数据量:", 13) + QStringLiteral("18,442,301 (9442.45 GB)"),
        L("写入数据量:", 13) + QStringLiteral("21,067,492 (10786.55 GB)"),
        L("主机读命令数:", 11) + QStringLiteral("212,480,773"),
        L("主机写命令数:", 11) + QStringLiteral("331,945,102"),
        L("控制器忙碌时间:", 9) + QStringLiteral("1204 分钟"),
        L("通电次数:", 15) + QStringLiteral("1127"),
        L("通电时间:", 15) + QStringLiteral("2845 小时"),
        L("不安全关机次数:", 9) + QStringLiteral("47"),
        L("介质和数据完整性错误:", 3) + QStringLiteral("0"),
        L("错误日志条目数:", 9) + QStringLiteral("12"),
        L("警告温度时间:", 11) + QStringLiteral("0 分钟"),
        L("严重温度时间:", 11) + QStringLiteral("0 分钟"),
        Blanks(1),
        QStringLiteral("总体健康评估: 通过"),
        Blanks(1),
    };
    EXPECT_EQ(disk.Smart(), expected);
    // One log-page request for the whole controller, and no ATA command.
    const auto queries = disk.Controls(p::kIoctlStorageQueryProperty);
    ASSERT_EQ(queries.size(), 1u);
    const auto query = p::ReadProtocolQuery(queries[0].input.data(), queries[0].input.size());
    ASSERT_TRUE(query.has_value());
    EXPECT_EQ(query->data.dataType, p::kNvmeDataTypeLogPage);
    EXPECT_EQ(query->data.requestValue, p::kNvmeLogHealth);
    EXPECT_EQ(query->propertyId, p::kStorageAdapterProtocolSpecificProperty);
    EXPECT_TRUE(disk.Controls(p::kSmartRcvDriveData).empty());
    EXPECT_TRUE(disk.Controls(p::kSmartSendDriveCommand).empty());
}

TEST(NvmeHealthReport, ShowsWarningsSensorsAndHugeCountersExactly) {
    struct Case {
        const char* name;
        void (*change)(p::NvmeHealthLog&);
        QStringList present;  // lines the report must hold
        QStringList tail;     // its last lines, from the verdict on
    };
    const Case cases[] = {
        {"temperature and read-only: failed with both reasons",
         [](p::NvmeHealthLog& h) { h.criticalWarning = p::kNvmeWarningTemperature | p::kNvmeWarningReadOnly; },
         {L("严重警告:", 15) + QStringLiteral("0x0a (温度超出阈值, 介质已置为只读)")},
         {QStringLiteral("总体健康评估: 失败"), QStringLiteral("    温度超出阈值"), QStringLiteral("    介质已置为只读"), Blanks(1)}},
        {"every bit, reserved ones by number",
         [](p::NvmeHealthLog& h) { h.criticalWarning = 0xFF; },
         {L("严重警告:", 15) + QStringLiteral("0xff (可用备用空间低于阈值, 温度超出阈值, NVM 子系统可靠性下降, 介质已置为只读, "
                                              "易失性存储器备份失效, 持久内存区域只读, 保留位 6, 保留位 7)")},
         {QStringLiteral("总体健康评估: 失败"), QStringLiteral("    可用备用空间低于阈值"), QStringLiteral("    温度超出阈值"),
          QStringLiteral("    NVM 子系统可靠性下降"), QStringLiteral("    介质已置为只读"), QStringLiteral("    易失性存储器备份失效"),
          QStringLiteral("    持久内存区域只读"), QStringLiteral("    保留位 6"), QStringLiteral("    保留位 7"), Blanks(1)}},
        {"counters past 2^64, the bytes past 2^128 left out",
         [](p::NvmeHealthLog& h) {
             // UInt128(1, 0) is 2^64 and UInt128(1, 1) is 2^64 + 1, as the expected text shows.
             // 2^64 units of 512,000 bytes make 9444732965739290.42 GB, while the all-ones value
             // prints without a GB part.
             h.dataUnitsRead = p::UInt128(1, 0);
             h.dataUnitsWritten = p::UInt128(UINT64_MAX, UINT64_MAX);
             h.powerOnHours = p::UInt128(1, 1);
             h.mediaErrors = p::UInt128(UINT64_MAX, UINT64_MAX);
             h.controllerBusyTime = p::UInt128(UINT64_MAX);
         },
         {L("读取数据量:", 13) + QStringLiteral("18,446,744,073,709,551,616 (9444732965739290.42 GB)"),
          L("写入数据量:", 13) + QStringLiteral("340,282,366,920,938,463,463,374,607,431,768,211,455"),
          L("通电时间:", 15) + QStringLiteral("18,446,744,073,709,551,617 小时"),
          L("控制器忙碌时间:", 9) + QStringLiteral("18,446,744,073,709,551,615 分钟"),
          L("介质和数据完整性错误:", 3) + QStringLiteral("340,282,366,920,938,463,463,374,607,431,768,211,455")},
         {QStringLiteral("总体健康评估: 通过"), Blanks(1)}},
        {"sensors 1, 3 and 8; spare and wear beyond 100",
         [](p::NvmeHealthLog& h) {
             // Sensors are read as kelvin, so 300, 273 and 260 print as 27, 0 and −13 °C. Zero
             // entries are left out, so only sensors 1, 3 and 8 appear.
             h.temperatureSensors = {300, 0, 273, 0, 0, 0, 0, 260};
             h.availableSpare = 5;
             h.percentageUsed = 255;
             // The largest 32-bit value is printed with group separators, as the other counters
             // are.
             h.warningTemperatureTime = 4294967295u;
         },
         {L("可用备用空间:", 11) + QStringLiteral("5%"), L("已用寿命:", 15) + QStringLiteral("255%"),
          L("警告温度时间:", 11) + QStringLiteral("4,294,967,295 分钟")},
         {L("温度传感器 1:", 11) + QStringLiteral("27 °C"), L("温度传感器 3:", 11) + QStringLiteral("0 °C"),
          L("温度传感器 8:", 11) + QStringLiteral("-13 °C"), Blanks(1), QStringLiteral("总体健康评估: 通过"), Blanks(1)}},
        {"composite temperature not reported",
         [](p::NvmeHealthLog& h) { h.compositeTemperature = 0; },
         {L("温度:", 19) + QStringLiteral("未报告")},
         {L("严重温度时间:", 11) + QStringLiteral("0 分钟"), Blanks(1), QStringLiteral("总体健康评估: 通过"), Blanks(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p::NvmeHealthLog h = Healthy();
        c.change(h);
        ChosenDisk disk(sim::Machine{{NvmeDisk(h)}, {}});
        SmartReport(disk.state, disk.Storage(), disk.logs);
        const QStringList lines = disk.Smart();
        for (const QString& line : c.present) EXPECT_TRUE(lines.contains(line)) << line.toStdString();
        // The tail starts at the verdict, or at the sensor lines that come before it, so the
        // report's end is compared exactly.
        ASSERT_GE(lines.size(), c.tail.size());
        EXPECT_EQ(lines.mid(lines.size() - c.tail.size()), c.tail);
        // The values start in one column: on every labelled line the first
        // character after the blanks that follow the colon is at column 24.
        for (qsizetype i = 4; i < lines.size(); ++i) {
            const QString& line = lines[i];
            qsizetype value = line.indexOf(QLatin1Char(':')) + 1;
            if (value == 0 || line.startsWith(QStringLiteral("总体"))) continue;
            while (value < line.size() && line[value] == QLatin1Char(' ')) ++value;
            // Column 24 counts Chinese characters as two: "严重警告:" is four of them and a colon, 9
            // columns, plus 15 blanks.
            EXPECT_EQ(DisplayColumns(line.left(value)), 24) << line.toStdString();
        }
    }
}

TEST(NvmeHealthReport, SaysSoWhenTheLogCannotBeRead) {
    // A controller without a health log and a disk without any NVMe controller give the same
    // single not-supported line.
    for (const bool withController : {true, false}) {
        SCOPED_TRACE(withController);
        sim::Disk d = NvmeDisk(std::nullopt);
        if (!withController) d.nvme.reset();
        ChosenDisk disk(sim::Machine{{d}, {}});
        SmartReport(disk.state, disk.Storage(), disk.logs);
        EXPECT_EQ(disk.Smart(), Heading(disk) + QStringList{QStringLiteral("此设备不支持 SMART.")});
        EXPECT_TRUE(disk.Controls(p::kSmartSendDriveCommand).empty());
    }
}

TEST(NvmeHealthReport, TakesAShortAnswerForNoLog) {
    sim::Disk d = NvmeDisk(Healthy());
    // The answer stops one byte before the page's end, and the report treats it as no log at all.
    d.answerBytes[p::kIoctlStorageQueryProperty] = 48 + 511;  // one byte short of the page
    ChosenDisk disk(sim::Machine{{d}, {}});
    SmartReport(disk.state, disk.Storage(), disk.logs);
    EXPECT_EQ(disk.Smart(), Heading(disk) + QStringList{QStringLiteral("此设备不支持 SMART.")});
}

}  // namespace
}  // namespace cendrix
