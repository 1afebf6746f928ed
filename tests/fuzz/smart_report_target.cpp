// The S.M.A.R.T. report from a SMART READ DATA sector. The input: the
// 512-byte sector (zero-padded when shorter); then, when present, one byte
// of options (bit 0: the disk is on the ATA bus, bit 1: its IDENTIFY data
// said SMART was enabled, bit 2: SMART_RCV_DRIVE_DATA refuses the read,
// bit 3: the disk is the slave) and two bytes, little-endian, of the byte
// count the disk reports for its answer.
#include <algorithm>

#include "core/app_state.h"
#include "fuzz/check.h"
#include "fuzz/fakes.h"
#include "fuzz/targets.h"
#include "platform/byte_order.h"
#include "smart/smart_report.h"

namespace cendrix::fuzz {

namespace {

constexpr std::size_t kOptionsAt = 512;
constexpr std::uint8_t kSmartEnable = 0xD8;
constexpr std::uint8_t kSmartDisable = 0xD9;

// The attribute rows the sector holds: entries of 12 bytes from offset 2,
// up to 30, ended by an identifier 0.
int AttributeCount(const Sector& sector) {
    int count = 0;
    while (count < 30 && sector[2 + 12 * count] != 0) ++count;
    return count;
}

}  // namespace

int FuzzSmartReport(const std::uint8_t* data, std::size_t size) {
    const Sector sector = SectorOf(data, size);
    const std::uint8_t options = size > kOptionsAt ? data[kOptionsAt] : 0;
    const bool ataBus = (options & 0x01) != 0;
    const bool enabledAtStart = (options & 0x02) != 0;
    AtaDiskOptions answers;
    answers.noSmartReceive = (options & 0x04) != 0;
    answers.slave = (options & 0x08) != 0;
    if (size >= kOptionsAt + 3) answers.answerBytes = platform::LoadLe16(data + kOptionsAt + 1);

    AtaDisk disk(Sector{}, sector, answers);
    AppState state;
    TDeviceTable& entry = state.DeviceTables[1];
    entry.DevicePath = QStringLiteral("\\\\.\\PhysicalDrive0");
    entry.IdentifyData.Model = QStringLiteral("ST500DM002-1BD142");
    entry.IdentifyData.FW = QStringLiteral("KC45");
    entry.IdentifyData.LBA = 976773168;
    entry.IdentifyData.SectorSize = 512;
    entry.IdentifyData.BusType = ataBus ? 3 : 11;
    entry.IdentifyData.IsIDESlave = answers.slave ? 1 : 0;
    state.SelectedDevice = 1;
    state.DeviceHandle = platform::UniqueHandle(disk, AtaDisk::kDiskHandle);
    state.SmartEnabledAtStart = enabledAtStart;
    FixedClock clock;
    KeptLines view;
    Logs logs(view, clock, state, QLocale(QLocale::Chinese, QLocale::China));

    SmartReport(state, disk, logs);

    const QStringList lines = view.Lines(Pane::Smart);
    Check(view.panes.size() == 1, "the S.M.A.R.T. report writes its own pane only");
    Check(lines.size() >= 5, "the report has its heading and an outcome");
    if (lines.size() < 5) return 0;
    const bool read = lines.size() > 5;
    if (read) {
        const qsizetype rows = lines.size() - 7;
        Check(rows >= 0 && rows <= 30, "the table has room for 30 attributes");
        Check(lines.last() == QStringLiteral(" "), "the table ends with a blank line");
        if (!answers.answerBytes && rows >= 0) {
            Check(rows == AttributeCount(sector), "one row per attribute up to the first identifier 0");
            for (qsizetype k = 0; k < std::min<qsizetype>(rows, 30); ++k) {
                const int id = sector[2 + 12 * k];
                Check(lines[6 + k].startsWith(QStringLiteral(" ") + PadRight(QString::number(id), 3)),
                      "each row starts with its attribute's identifier");
            }
        }
    }

    // SMART is left as the disk had it: switched on for the read on the ATA
    // bus and off again afterwards unless it was on; elsewhere untouched.
    const auto& sent = disk.smartSubcommands;
    const auto enables = std::count(sent.begin(), sent.end(), kSmartEnable);
    const auto disables = std::count(sent.begin(), sent.end(), kSmartDisable);
    if (ataBus) {
        Check(!sent.empty() && sent.front() == kSmartEnable, "the ATA bus gets SMART switched on first");
        Check(enables == 1, "SMART is switched on once");
        Check(disables == (enabledAtStart ? 0 : 1), "SMART is switched off again unless it was on");
        Check(enabledAtStart || sent.back() == kSmartDisable, "switching off comes last");
    } else {
        Check(enables == 0 && disables == 0, "off the ATA bus SMART is not switched");
    }
    return 0;
}

}  // namespace cendrix::fuzz
