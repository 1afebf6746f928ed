// Which lettered volumes lie on which disk: a volume belongs to disk N when
// the storage stack reports it on a disk device (type 7) numbered N.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/storage_api.h"

namespace cendrix {

class Logs;

// Drive names in the order the system lists them ("C:", no trailing
// backslash), every one of them: on Linux each mount point is a drive, and
// bind mounts or containers make hundreds.
using DriveNameList = std::vector<QString>;

struct VolumeDeviceInfo {
    bool Found = false;
    std::uint32_t DeviceType = 0;
    std::uint32_t DeviceNumber = 0;
    std::uint32_t PartitionNumber = 0;
};

// Fills `list` with the system's drive names, asking again with the size
// the system reports for as long as the answer does not fit. False (and an
// empty list) when no whole answer could be had: then the volumes of a disk
// are not known, and nothing may be written to it.
[[nodiscard]] bool ListDriveLetters(platform::StorageApi& storage, DriveNameList& list);

void QueryDeviceNumber(platform::StorageApi& storage, const QString& drive, VolumeDeviceInfo& info);

// Whether a volume that answered lies on disk `diskNumber`.
bool VolumeOnDisk(const VolumeDeviceInfo& info, std::int64_t diskNumber);

// The line that names a volume that answered its device-number query.
QString FoundVolumeLine(const QString& drive, const VolumeDeviceInfo& info);

enum class VolumeWalk {
    Finished,    // every volume was visited
    Stopped,     // `visit` ended the walk
    Incomplete,  // the drive names could not be listed whole; none visited
};

// Walks the lettered volumes: lists the drive names, asks each for its
// device number and hands every volume that answered to `visit`, which
// returns false to end the walk there. `progress` receives the narration
// ("正在寻找分区...", "完成.", and per drive "正在获取设备数据...", "完成.");
// the caller decides where it goes.
[[nodiscard]] VolumeWalk WalkVolumes(platform::StorageApi& storage, const std::function<void(const QString&)>& progress,
                 const std::function<bool(const QString& drive, const VolumeDeviceInfo& info)>& visit);

struct DiskPartitions {
    QString names;          // separated by single blanks ("C: E:"), or empty
    bool complete = true;   // false when the drive names could not be listed whole
};

// The drive names of the volumes on disk N.
DiskPartitions FindDiskPartitions(platform::StorageApi& storage, Logs& logs, bool debugMode,
                                  std::int64_t diskNumber);

}  // namespace cendrix
