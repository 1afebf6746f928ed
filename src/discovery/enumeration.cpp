/*
 * Walks disk numbers 0 to 255 and opens each as \\.\PhysicalDriveN for shared reading. Each disk
 * that opens is probed and has its lettered volumes looked up. A probed disk that is Identified is
 * appended to the 1-based device table. The walk ends early when the table is full. A probe's hard
 * failure aborts the whole walk with its error text, while a short volume listing only sets the
 * summary flag.
 */
#include "discovery/enumeration.h"

#include "core/app_state.h"
#include "core/logs.h"
#include "discovery/probe.h"
#include "discovery/volumes.h"
#include "platform/drive_path.h"
#include "platform/unique_handle.h"

namespace cendrix {

QString PhysicalDrivePath(unsigned number) {
    return QString::fromStdU16String(platform::PhysicalDrivePath(number));
}

Result<EnumerationSummary, QString> EnumerateDevices(AppState& state, platform::StorageApi& storage, Logs& logs) {
    EnumerationSummary summary;
    // One identity record for the whole walk: a failed probe leaves the last
    // good disk's model and serial in it, and its status line shows them.
    TIdentifyDeviceData identity;
    // Both bounds hold: at most 256 numbers are tried, and no entry is written past
    // kMaxTableEntries.
    for (unsigned n = 0; n <= 255 && state.DeviceCount < kMaxTableEntries; ++n) {
        const QString path = PhysicalDrivePath(n);
        logs.AddDebugLog(QStringLiteral("正在尝试设备 ") + path);
        platform::UniqueHandle disk(
            storage, storage.CreateFileW(path.toStdU16String(), platform::kGenericRead,
                                         platform::kShareRead | platform::kShareWrite,
                                         platform::kOpenExisting, 0));
        // A number that does not open leaves no gap in the table. DeviceNumber records n, so entry
        // 1 may be disk 3.
        if (!disk) {
            logs.AddDebugLog(QStringLiteral("无效句柄，正在跳过"));
            continue;
        }
        logs.AddDebugLog(QStringLiteral("正在识别设备..."));
        const Result<ProbeStatus, QString> probe = ProbeDevice(storage, logs, disk.Get(), identity);
        // This returns at once; entries already added stay in state.DeviceTables and DeviceCount.
        if (!probe) return Failure{probe.Error()};
        const bool status = probe.Value() == ProbeStatus::Identified;
        logs.AddDebugLog(QStringLiteral("完成. 状态 =       ") +
                         (status ? QStringLiteral("-1") : QStringLiteral("0")) + QStringLiteral("; ") +
                         identity.Model + QStringLiteral("  ") + identity.SN);
        logs.AddDebugLog(QStringLiteral("正在获取分区信息..."));
        // Partitions are looked up even for a disk that was not identified, which only reaches the
        // log.
        const DiskPartitions found = FindDiskPartitions(storage, logs, state.DebugMode, n);
        if (!found.complete) summary.volumesIncomplete = true;
        const QString& partitions = found.names;
        logs.AddDebugLog(QStringLiteral("分区:         ") + partitions);
        if (status) {
            // The count is raised before indexing, so the first identified disk lands in slot 1,
            // matching EntryOfDiskNumber's loop.
            state.DeviceCount += 1;
            TDeviceTable& entry = state.DeviceTables[state.DeviceCount];
            entry.DevicePath = path;
            entry.DeviceNumber = n;
            entry.IdentifyData = identity;
            // A physical disk: every image-file field is set to its empty value.
            entry.IsFile = false;
            entry.FilePath.clear();
            entry.FileSize = 0;
            entry.IsCompressed = false;
            entry.FileVersion.clear();
            entry.AssociatedPartitions = partitions;
        }
    }
    return summary;
}

}  // namespace cendrix
