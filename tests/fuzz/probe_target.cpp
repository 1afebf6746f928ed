// The device probe against a disk whose answers to every request come, in
// turn, from the input (ScriptedDisk in fakes.h has the format), in debug
// mode so that every line is written.
#include "core/app_state.h"
#include "core/text_format.h"
#include "discovery/probe.h"
#include "fuzz/check.h"
#include "fuzz/fakes.h"
#include "fuzz/targets.h"

namespace cendrix::fuzz {

namespace {

// Compares each field that FuzzProbe fills in before probing, so an untouched record equals the
// copy taken beforehand.
bool SameRecord(const TIdentifyDeviceData& a, const TIdentifyDeviceData& b) {
    return a.Model == b.Model && a.FW == b.FW && a.SN == b.SN && a.LBA == b.LBA && a.SectorSize == b.SectorSize &&
           a.BusType == b.BusType && a.MaximumSectorsTransfer == b.MaximumSectorsTransfer &&
           a.RemovableMedia == b.RemovableMedia && a.IsIDESlave == b.IsIDESlave;
}

}  // namespace

// The input becomes the disk's scripted answers, and the probe runs with debug mode on. Afterwards
// only the debug pane may hold lines. A failed or unidentified probe must leave the prefilled
// record unchanged, and an identified disk must have figures in range and a caption that starts
// with the disk number.
int FuzzProbe(const std::uint8_t* data, std::size_t size) {
    ScriptedDisk disk(data, size);
    AppState state;
    state.DebugMode = true;
    FixedClock clock;
    KeptLines view;
    // A fixed locale keeps the logged text and the caption the same on every machine.
    const QLocale locale(QLocale::Chinese, QLocale::China);
    Logs logs(view, clock, state, locale);

    // What the table held before, which a probe without a result must keep.
    TIdentifyDeviceData record;
    record.Model = QStringLiteral("earlier disk");
    record.FW = QStringLiteral("1.0");
    record.SN = QStringLiteral("EARLIER");
    record.LBA = 12345;
    record.SectorSize = 4096;
    record.BusType = 7;
    record.MaximumSectorsTransfer = 17;
    record.RemovableMedia = true;
    record.IsIDESlave = 1;
    // ProbeDevice writes into record, so this copy is what the record is compared with afterwards.
    const TIdentifyDeviceData before = record;

    const Result<ProbeStatus, QString> probed = ProbeDevice(disk, logs, AtaDisk::kDiskHandle, record);

    Check(view.panes.size() == 1 && view.panes.count(Pane::Debug) == 1, "the probe writes the debug log only");
    // Both a fatal error and NotIdentified fall under the unchanged-record rule.
    if (!probed || probed.Value() == ProbeStatus::NotIdentified) {
        Check(SameRecord(record, before), "a probe without a result leaves the record as it was");
    }
    if (!probed) {
        Check(probed.Error().startsWith(QStringLiteral("访问设备时出错: ")), "a fatal probe error names the access");
        return 0;
    }
    // Any status other than Identified ends here, without the figure checks.
    if (probed.Value() != ProbeStatus::Identified) return 0;
    Check(record.SectorSize >= 512, "the sector size is at least 512");
    Check(record.LBA >= 0, "the sector count is not negative");
    Check(record.MaximumSectorsTransfer >= 0 && record.MaximumSectorsTransfer <= 250,
          "the transfer limit lies in 0..250 sectors");
    Check(!TrimControl(record.Model).isEmpty() && !record.FW.isEmpty() && !TrimControl(record.SN).isEmpty(),
          "model, firmware and serial are never blank");
    Check(record.BusType >= 0 && record.BusType <= 255, "the bus type is the adapter's byte");
    Check(record.IsIDESlave <= 1, "the slave flag is 0 or 1");

    // As the enumeration shows it.
    TDeviceTables tables;
    tables[1].IdentifyData = record;
    const QString caption = DeviceCaption(tables, 1, locale);
    Check(caption.startsWith(QStringLiteral("[0]  ")), "the caption starts with the disk number");
    return 0;
}

}  // namespace cendrix::fuzz
