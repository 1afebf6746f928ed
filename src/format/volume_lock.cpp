#include "format/volume_lock.h"

#include "core/app_state.h"
#include "core/logs.h"
#include "discovery/volumes.h"
#include "platform/control_codes.h"
#include "platform/unique_handle.h"

namespace cendrix {

namespace {

// Opens, locks and dismounts one volume of the disk and keeps its handle in
// state.LockedVolumeHandles; false at the first refusal.
bool LockVolume(AppState& state, platform::StorageApi& storage, Logs& logs, const QString& drive,
                const std::function<void(const QString&)>& debug) {
    // Each request gets a place for its byte count, which nobody reads.
    std::uint32_t returned = 0;
    const QString path = QStringLiteral("\\\\.\\") + drive;
    debug(QStringLiteral("Locking ") + path);
    platform::UniqueHandle volume(
        storage, storage.CreateFileW(path.toStdU16String(), platform::kGenericRead,
                                     platform::kShareRead | platform::kShareWrite,
                                     platform::kOpenExisting, 0));
    if (!volume) {
        // Written whatever the debug switch says: the run's own failure line
        // follows, and this says which step failed.
        logs.AppendFormatLogLine(QStringLiteral("无效句柄"));
        return false;
    }
    debug(QStringLiteral("有句柄!"));
    debug(QStringLiteral("正在锁定卷..."));
    if (!storage.DeviceIoControl(volume.Get(), platform::kFsctlLockVolume, nullptr, 0, nullptr, 0,
                                 &returned)) {
        return false;  // the handle closes here; earlier volumes stay held
    }
    debug(QStringLiteral("完成."));
    debug(QStringLiteral("正在卸载卷..."));
    if (!storage.DeviceIoControl(volume.Get(), platform::kFsctlDismountVolume, nullptr, 0, nullptr, 0,
                                 &returned)) {
        return false;
    }
    debug(QStringLiteral("完成."));
    debug(QStringLiteral("正在扩展 I/O..."));
    // Extended access only lets writes reach the volume's last sectors; the
    // volume is locked and dismounted whether or not it is granted.
    storage.DeviceIoControl(volume.Get(), platform::kFsctlAllowExtendedDasdIo, nullptr, 0, nullptr, 0,
                            &returned);
    debug(QStringLiteral("完成."));
    state.LockedVolumeHandles.push_back(std::move(volume));
    return true;
}

}  // namespace

QString VolumeListIncompleteText() {
    return QStringLiteral("无法获取完整的卷列表, 不能确认此设备上的卷都已锁定.");
}

bool LockDiskVolumes(AppState& state, platform::StorageApi& storage, Logs& logs,
                     std::int64_t diskNumber) {
    const std::function<void(const QString&)> debug = [&](const QString& line) {
        if (state.DebugMode) logs.AddFormatLog(line);
    };
    const VolumeWalk walk = WalkVolumes(storage, debug, [&](const QString& drive, const VolumeDeviceInfo& info) {
        debug(FoundVolumeLine(drive, info));
        return !VolumeOnDisk(info, diskNumber) || LockVolume(state, storage, logs, drive, debug);
    });
    if (walk == VolumeWalk::Incomplete) {
        // A volume that was not seen cannot be locked: writing now could
        // overwrite a mounted file system under its feet.
        logs.AddFormatLog(VolumeListIncompleteText());
        return false;
    }
    return walk == VolumeWalk::Finished;
}

void ReleaseDiskVolumes(AppState& state) {
    // In the order they were locked, as the handles were taken.
    for (platform::UniqueHandle& handle : state.LockedVolumeHandles) handle.Reset();
    state.LockedVolumeHandles.clear();
}

}  // namespace cendrix
