/*
 * Tests WriteDeviceDetails on a simulated 500 GB disk through ChosenDisk: each test builds a
 * sim::Machine holding one disk, writes the report and compares the lines written with the
 * expected Chinese text. Header gives the four lines each report opens with: a blank, the date and
 * time from the clock, the device caption and another blank. Tests also count the control codes
 * the disk received and check SmartEnabledAtStart, which the report sets from the IDENTIFY data
 * and clears when none arrives.
 */
#include "info/device_details.h"

#include <gtest/gtest.h>

#include "core/project_links.h"
#include "platform/control_codes.h"
#include "platform/sim/sim_sectors.h"
#include "support/chosen_disk.h"
#include "support/sample_identify.h"

namespace cendrix {
namespace {

using namespace testing;
namespace p = platform;

// A label followed by its counted blanks.
QString Label(const char* text, int blanks) { return QString::fromUtf8(text) + QString(blanks, QLatin1Char(' ')); }

// The caption of disk 0; the first test also requires it to equal the state's DiskName.
const QString kCaption500 =
    QStringLiteral("[0]  WDC WD5000AAKX-00ERMA0    15.01H15    [500.1 GB]    (976773168 512-字节扇区)");

sim::IdentifyFields Fields500() {
    // Security is switched on, so the security section reports support unless a test turns it off.
    sim::IdentifyFields f = Identify500GB();
    f.security = true;
    return f;
}

// The 500 GB disk on `bus`, with `identify` as its IDENTIFY data (none: refused).
sim::Disk Disk500(std::uint8_t bus, std::optional<sim::IdentifyFields> identify = Fields500()) {
    // 976773168 sectors of 512 bytes make the 500,107,862,016 bytes and the 500.1 GB of the
    // caption.
    sim::Disk d = MakeDisk(0, 976773168, 512, bus);
    d.product = "WDC WD5000AAKX-00ERMA0";
    d.revision = "15.01H15";
    // With std::nullopt no IDENTIFY sector is set, so the disk refuses IDENTIFY.
    if (identify) d.identify = sim::BuildIdentifySector(*identify);
    return d;
}

QStringList Header(const QString& caption = kCaption500) {
    // A blank line is written as a single space, so it is compared as Label("", 1).
    return {Label("", 1), Label("当前日期和时间:", 15) + QStringLiteral("2024/12/17 09:05:03"),
            Label("设备详细信息", 13) + caption, Label("", 1)};
}

TEST(WriteDeviceDetails, WritesTheFullReportOfA500GigabyteDisk) {
    ChosenDisk disk(sim::Machine{{Disk500(11)}, {}});
    WriteDeviceDetails(disk.state, disk.Storage(), disk.logs);
    const QStringList expected = Header() + QStringList{
        Label("型号:", 4) + QStringLiteral("WDC WD5000AAKX-00ERMA0"),
        Label("固件版本:", 14) + QStringLiteral("15.01H15"),
        Label("序列号:", 11) + QStringLiteral("WD-WCC2EU123456"),
        Label("缓冲区大小:", 7) + QStringLiteral("16.77 MB"),
        Label("", 1),
        Label("物理参数:", 15),
        QStringLiteral("支持 LBA 模式"),
        QStringLiteral("支持 LBA-48 模式"),
        Label("LBA 命令可用扇区:", 26) + QStringLiteral("268,435,455"),
        Label("LBA48 命令可用扇区:", 26) + QStringLiteral("976,773,168"),
        Label("设备全容量:", 16) + QStringLiteral("500,107,862,016 字节"),
        Label("", 1),
        Label("安全:", 6),
        QStringLiteral("支持安全功能"),
        QStringLiteral("该设备当前未锁定"),
        Label("", 1),
        Label("特征:", 6),
        QStringLiteral("支持 SMART"),
        QStringLiteral("支持 HPA (主机保护区域)"),
        QStringLiteral("不支持 AAM (自动噪声管理)"),
        QStringLiteral("不支持流式处理功能集"),
        Label("", 1),
        Label("队列:", 5),
        QStringLiteral("设备支持命令队列"),
        Label("最大队列深度:", 14) + QStringLiteral("32"),
    };
    // 4 header lines and 25 body lines; the report writes its own pane only.
    EXPECT_EQ(disk.Details(), expected);
    EXPECT_EQ(disk.Details()[2], Label("设备详细信息", 13) + disk.state.DiskName);
    // Nothing else is written, and the disk was asked once.
    EXPECT_EQ(disk.view.panes.size(), 1u);
    // A disk that answers is asked for its IDENTIFY data once.
    EXPECT_EQ(disk.Controls(p::kSmartRcvDriveData).size(), 1u);
    // Follows the IDENTIFY data: true here, false in the next test, where f.smart is false.
    EXPECT_EQ(disk.state.SmartEnabledAtStart, std::optional<bool>(true));
}

// With bufferBytes 0 the buffer size line is left out, and with queueDepth 0 the maximum depth
// line too, so the report ends at the queue support line.
TEST(WriteDeviceDetails, WritesTheOppositeFlagsAndLeavesOutTheEmptyLines) {
    sim::IdentifyFields f;
    f.model = "SanDisk SDCFB-32";
    f.serial = "X0312 20021118";
    f.firmware = "HDX 4.04";
    // With LBA off both sector counts and the full capacity read 0, although the disk was made
    // with 976773168 sectors: these lines come from the IDENTIFY data, not from the disk's size.
    f.lba = false;
    f.smart = false;
    f.hpa = false;
    f.aam = true;
    f.streaming = true;
    f.bufferBytes = 0;
    f.queueDepth = 0;
    ChosenDisk disk(sim::Machine{{Disk500(3, f)}, {}});
    WriteDeviceDetails(disk.state, disk.Storage(), disk.logs);
    const QStringList expected = Header() + QStringList{
        Label("型号:", 4) + QStringLiteral("SanDisk SDCFB-32"),
        Label("固件版本:", 14) + QStringLiteral("HDX 4.04"),
        Label("序列号:", 11) + QStringLiteral("X0312 20021118"),
        Label("", 1),  // no buffer size line for a buffer of 0
        Label("物理参数:", 15),
        QStringLiteral("不支持 LBA 模式"),
        QStringLiteral("不支持 LBA-48 模式"),
        Label("LBA 命令可用扇区:", 26) + QStringLiteral("0"),
        Label("LBA48 命令可用扇区:", 26) + QStringLiteral("0"),
        Label("设备全容量:", 16) + QStringLiteral("0 字节"),
        Label("", 1),
        Label("安全:", 6),
        QStringLiteral("不支持安全功能"),
        QStringLiteral("该设备当前未锁定"),
        Label("", 1),
        Label("特征:", 6),
        QStringLiteral("不支持 SMART"),
        QStringLiteral("不支持 HPA (主机保护区域)"),
        QStringLiteral("支持 AAM (自动噪声管理)"),
        QStringLiteral("支持流式处理功能集"),
        Label("", 1),
        Label("队列:", 5),
        QStringLiteral("设备不支持命令队列"),  // and the report ends here
    };
    EXPECT_EQ(disk.Details(), expected);
    EXPECT_EQ(disk.state.SmartEnabledAtStart, std::optional<bool>(false));
}

TEST(WriteDeviceDetails, ShowsTheLockedSecurityLevels) {
    struct Case {
        const char* name;
        bool locked, maximum;
        QStringList lines;
    };
    // Locked at High either password unlocks; at Maximum only the user password does, and a
    // further line says the master password can erase the device.
    const Case cases[] = {
        {"locked at High", true, false,
         {QStringLiteral("驱动器当前已锁定"), QStringLiteral("安全级别: 高"),
          QStringLiteral("设备需要用户或主密码才能解锁.")}},
        {"locked at Maximum", true, true,
         {QStringLiteral("驱动器当前已锁定"), QStringLiteral("安全级别: 最大"),
          QStringLiteral("设备需要用户密码才能解锁."),
          QStringLiteral("如果用户密码未知, 则可以使用主密码擦除设备.")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::IdentifyFields f = Fields500();
        f.locked = c.locked;
        f.securityMaximum = c.maximum;
        ChosenDisk disk(sim::Machine{{Disk500(11, f)}, {}});
        WriteDeviceDetails(disk.state, disk.Storage(), disk.logs);
        const QStringList lines = disk.Details();
        const qsizetype at = lines.indexOf(Label("安全:", 6));
        ASSERT_GE(at, 0);
        // The slice runs from the support line through the case's lines to the blank line that
        // closes the section.
        EXPECT_EQ(lines.mid(at + 1, c.lines.size() + 2),
                  QStringList{QStringLiteral("支持安全功能")} + c.lines + QStringList{Label("", 1)});
    }
}

TEST(WriteDeviceDetails, SaysSoWhenTheDiskGivesNoIdentifyData) {
    struct Case {
        const char* name;
        std::uint8_t bus;
        QStringList lines;
        std::size_t attempts;
    };
    const QStringList unavailable{QStringLiteral("此设备详细信息不可用.")};
    const QStringList internal{QStringLiteral("详细信息不可用: 内部错误."),
                               QStringLiteral("请在 ") + kProjectForum + QStringLiteral(" 上发布这一问题")};
    // USB, SCSI and SATA are asked once and say the details are unavailable; ATA is asked twice
    // and reports an internal error with the forum address.
    const Case cases[] = {
        {"USB", 7, unavailable, 1},
        {"SCSI", 1, unavailable, 1},
        {"SATA: not asked twice", 11, unavailable, 1},
        {"ATA: asked twice", 3, internal, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChosenDisk disk(sim::Machine{{Disk500(c.bus, std::nullopt)}, {}});
        // Set before the run so the test shows the report clears it when no IDENTIFY data arrives.
        disk.state.SmartEnabledAtStart = true;  // left over from nothing: must be cleared
        WriteDeviceDetails(disk.state, disk.Storage(), disk.logs);
        EXPECT_EQ(disk.Details(), Header() + c.lines);
        // Each attempt ends with the miniport form.
        EXPECT_EQ(disk.Controls(p::kIoctlScsiMiniport).size(), c.attempts);
        EXPECT_FALSE(disk.state.SmartEnabledAtStart.has_value());
    }
}

TEST(WriteDeviceDetails, WritesTheFullReportWhenTheSecondAttemptAnswers) {
    ChosenDisk disk(sim::Machine{{Disk500(3)}, {}});
    // The driver refuses both forms the first time only.
    int versions = 0;
    int miniports = 0;
    // The lambda returns true once for kSmartGetVersion and once for kIoctlScsiMiniport, and
    // refused counts 2; on this ATA disk the second attempt then answers.
    InterceptingStorage flaky(disk.Storage(), [&](std::uint32_t code, const std::uint8_t*, std::uint32_t) {
        if (code == p::kSmartGetVersion) return ++versions == 1;
        if (code == p::kIoctlScsiMiniport) return ++miniports == 1;
        return false;
    });
    WriteDeviceDetails(disk.state, flaky, disk.logs);
    EXPECT_EQ(flaky.refused, 2);
    const QStringList lines = disk.Details();
    // The same 4 header lines and 25 body lines as the full report of the first test.
    ASSERT_EQ(lines.size(), 4 + 25);
    EXPECT_EQ(lines.mid(0, 4), Header());
    EXPECT_EQ(lines[4], Label("型号:", 4) + QStringLiteral("WDC WD5000AAKX-00ERMA0"));
    EXPECT_EQ(lines.back(), Label("最大队列深度:", 14) + QStringLiteral("32"));
}

TEST(WriteDeviceDetails, TakesTheDateAndTimeFromTheClock) {
    ChosenDisk disk(sim::Machine{{Disk500(11)}, {}});
    // Two reports go to the same pane, 29 lines each; the date has no leading zeros, and at
    // exactly midnight the time is left out.
    disk.clock.Set(QDateTime(QDate(2025, 1, 2), QTime(23, 59, 58)));
    WriteDeviceDetails(disk.state, disk.Storage(), disk.logs);
    disk.clock.Set(QDateTime(QDate(2025, 1, 3), QTime(0, 0)));
    WriteDeviceDetails(disk.state, disk.Storage(), disk.logs);
    const QStringList lines = disk.Details();
    ASSERT_EQ(lines.size(), 2 * 29);
    EXPECT_EQ(lines[1], Label("当前日期和时间:", 15) + QStringLiteral("2025/1/2 23:59:58"));
    EXPECT_EQ(lines[29 + 1], Label("当前日期和时间:", 15) + QStringLiteral("2025/1/3"));  // midnight: no time
}

TEST(WriteDeviceDetails, DoesNothingWithoutAChosenDisk) {
    ChosenDisk disk(sim::Machine{{Disk500(11)}, {}});
    // With no disk chosen, no pane is written and no control code reaches the disk.
    disk.state.SelectedDevice = -1;
    WriteDeviceDetails(disk.state, disk.Storage(), disk.logs);
    EXPECT_TRUE(disk.view.panes.empty());
    EXPECT_TRUE(disk.Controls().empty());
}

}  // namespace
}  // namespace cendrix
