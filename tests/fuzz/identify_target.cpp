// IDENTIFY DEVICE data, decoded directly and through the details report.
// The input: the 512-byte sector (zero-padded when shorter); then, when
// present, one byte of answer options (bit 0: the disk is on the ATA bus,
// bit 1: it is the slave, bit 2: SMART_GET_VERSION is refused so the data
// comes through the miniport, bit 3: the first IDENTIFY is refused, bit 4:
// every IDENTIFY is refused) and two bytes, little-endian, of the byte count
// the disk reports for its answer.
#include "core/app_state.h"
#include "fuzz/check.h"
#include "fuzz/fakes.h"
#include "fuzz/targets.h"
#include "info/device_details.h"
#include "info/identify_data.h"
#include "platform/byte_order.h"

namespace cendrix::fuzz {

namespace {

constexpr std::size_t kOptionsAt = 512;
constexpr std::int64_t kBusAta = 3;
constexpr std::int64_t kBusSata = 11;

void CheckPassport(const T_IDE_PASSPORT& p) {
    Check(p.sectorsize == 512, "a decoded sector size is 512");
    Check(p.name.size() <= 40 && p.fw.size() <= 8 && p.sn.size() <= 20,
          "the identity texts are no longer than their words");
    Check(p.lba28sectors >= 0 && p.lba28sectors <= 0xFFFFFFFFll, "the 28-bit count comes from two words");
    Check(!p.lba48support || p.lba48sectors > p.lba28sectors,
          "the 48-bit count is taken only when it exceeds the 28-bit one");
    Check(p.lbasectors == (p.lba48support ? p.lba48sectors : p.lba28sectors),
          "the capacity uses the 48-bit count exactly when it is supported");
    Check(p.lbasectors >= 0, "the sector count is not negative");
    Check(p.dmamodesupport <= 6 && p.dmamodeselected <= 6, "Ultra DMA modes lie in 0..6");
    Check(p.dmasupport || (p.dmamodesupport == 0 && p.dmamodeselected == 0), "no DMA, no DMA modes");
    Check(p.buffersize % 512 == 0 && p.buffersize <= 0xFFFFu * 512u, "the buffer is counted in sectors of a word");
    Check(p.QueueSupported == (p.QueueDepth != 0) && p.QueueDepth >= 0 && p.QueueDepth <= 0xFFFF,
          "the queue depth is word 75");
    Check(p.smartsupport || !p.smartenabled, "SMART enabled only where supported");
    Check(p.securitysupport || (!p.locked && !p.lockedmax), "locked only with the security feature set");
    Check(!p.isremovable && !p.ispacket, "removable and packet are not decoded");
}

}  // namespace

int FuzzIdentify(const std::uint8_t* data, std::size_t size) {
    const Sector sector = SectorOf(data, size);
    const std::uint8_t options = size > kOptionsAt ? data[kOptionsAt] : 0;
    AtaDiskOptions answers;
    answers.slave = (options & 0x02) != 0;
    answers.noSmartVersion = (options & 0x04) != 0;
    answers.failFirstIdentify = (options & 0x08) != 0;
    answers.refuseIdentify = (options & 0x10) != 0;
    const bool ataBus = (options & 0x01) != 0;
    if (size >= kOptionsAt + 3) answers.answerBytes = platform::LoadLe16(data + kOptionsAt + 1);

    const T_IDE_PASSPORT passport = DecodeIdentifyData(sector);
    CheckPassport(passport);

    // The disk outlives the state, whose handle it closes.
    AtaDisk disk(sector, Sector{}, answers);
    AppState state;
    TDeviceTable& entry = state.DeviceTables[1];
    entry.DevicePath = QStringLiteral("\\\\.\\PhysicalDrive0");
    entry.IdentifyData.Model = QStringLiteral("WDC WD5000AAKX-00ERMA0");
    entry.IdentifyData.FW = QStringLiteral("15.01H15");
    entry.IdentifyData.SN = QStringLiteral("WD-WCC2EU123456");
    entry.IdentifyData.LBA = 976773168;
    entry.IdentifyData.SectorSize = 512;
    entry.IdentifyData.BusType = ataBus ? kBusAta : kBusSata;
    entry.IdentifyData.IsIDESlave = answers.slave ? 1 : 0;
    state.SelectedDevice = 1;
    state.DeviceHandle = platform::UniqueHandle(disk, AtaDisk::kDiskHandle);
    FixedClock clock;
    KeptLines view;
    Logs logs(view, clock, state, QLocale(QLocale::Chinese, QLocale::China));

    WriteDeviceDetails(state, disk, logs);

    const QStringList lines = view.Lines(Pane::Details);
    Check(view.panes.size() == 1, "the details report writes its own pane only");
    Check(lines.size() >= 5, "the report has its heading and an outcome");
    if (lines.size() < 5) return 0;
    const bool answered = lines[4].startsWith(QStringLiteral("型号:"));
    Check(answered == state.SmartEnabledAtStart.has_value(),
          "SMART's state at the start is known exactly when the disk answered");
    Check(answered || lines.size() <= 6, "a report without data ends after its reason");
    if (answers.refuseIdentify) {
        // Refused on the ATA bus, whose drivers should answer, is an
        // internal error with a request to report it; elsewhere the data
        // are just not available.
        Check(!answered && lines.size() == (ataBus ? 6 : 5), "a disk that never answers gets the reason for its bus");
    }
    if (answered && !answers.answerBytes) {
        // The whole answer came back, so the report shows the sector given.
        Check(lines[4] == QStringLiteral("型号:    ") + passport.name, "the report shows the decoded model");
        Check(state.SmartEnabledAtStart == passport.smartenabled, "SMART's state is the data's");
        Check(lines.last().startsWith(QStringLiteral("最大队列深度:")) == (passport.QueueDepth > 0),
              "the queue depth is shown exactly when there is a queue");
    }
    return 0;
}

}  // namespace cendrix::fuzz
