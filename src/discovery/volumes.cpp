/*
 * Maps lettered volumes to disk numbers. It lists the system's drive names, opens each volume for
 * querying only, and reads its storage device number. WalkVolumes feeds each volume that answered
 * to a visitor. FindDiskPartitions is the visitor that gathers the names on one disk into a
 * blank-separated string, and it reports whether the listing was whole.
 */
#include "discovery/volumes.h"

#include <algorithm>
#include <vector>

#include "core/logs.h"
#include "core/text_format.h"
#include "platform/control_codes.h"
#include "platform/storage_records.h"
#include "platform/unique_handle.h"

namespace cendrix {

bool ListDriveLetters(platform::StorageApi& storage, DriveNameList& list) {
    list.clear();
    // The answer's size in characters when it does not fit is all the call
    // tells, and the answer may grow between two calls (a mount meanwhile):
    // ask again with the size reported, a few times, within a sane bound.
    constexpr std::uint32_t kFirstCapacity = 1024;
    // 16 Mi characters is the largest answer asked for; a bigger reported size ends the retries.
    constexpr std::uint32_t kMaxCapacity = 16u << 20;
    constexpr int kAttempts = 8;
    std::uint32_t capacity = kFirstCapacity;
    std::vector<char16_t> buffer;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        buffer.assign(capacity, u'\0');
        const std::uint32_t count = storage.GetLogicalDriveStringsW(capacity, buffer.data());
        // A count of 0 is taken as no drives: success with an empty list.
        if (count == 0) return true;  // no drives
        // A count below the capacity means the answer fitted. It is a run of NUL-terminated names
        // ending in an empty one, and the count excludes the final NUL.
        if (count < capacity) {
            std::uint32_t position = 0;
            // An empty name, the double NUL, ends the list.
            while (position < count && buffer[position] != u'\0') {
                std::uint32_t end = position;
                while (end < count && buffer[end] != u'\0') ++end;
                QString name = QString::fromUtf16(buffer.data() + position, end - position);
                // "C:\" becomes "C:".
                if (name.endsWith(QLatin1Char('\\'))) name.chop(1);
                list.push_back(name);
                position = end + 1;
            }
            return true;
        }
        if (count > kMaxCapacity) break;
        // A count at or above the capacity is the size needed. Taking the larger of it and
        // capacity+1 always grows the buffer; for example, 1024 with a reported 1500 becomes 1500.
        capacity = std::max(count, capacity + 1);
    }
    // After eight tries that did not fit, the list is cleared and false is returned.
    list.clear();
    return false;
}

void QueryDeviceNumber(platform::StorageApi& storage, const QString& drive, VolumeDeviceInfo& info) {
    // The info is reset first, so every early return leaves Found false.
    info = VolumeDeviceInfo{};
    // "C:" becomes "\\.\C:".
    const QString path = QStringLiteral("\\\\.\\") + drive;
    // Access 0 opens the volume for queries only, with no reading or writing.
    platform::UniqueHandle volume(
        storage, storage.CreateFileW(path.toStdU16String(), 0,
                                     platform::kShareRead | platform::kShareWrite,
                                     platform::kOpenExisting, 0));
    if (!volume) return;
    std::vector<std::uint8_t> answer(1024, 0);
    std::uint32_t returned = 0;
    if (!storage.DeviceIoControl(volume.Get(), platform::kIoctlStorageGetDeviceNumber, nullptr, 0,
                                 answer.data(), static_cast<std::uint32_t>(answer.size()), &returned)) {
        return;
    }
    // Read from the whole buffer, whatever count came back.
    if (const auto number = platform::ReadDeviceNumber(answer.data(), answer.size())) {
        info.DeviceType = number->deviceType;
        info.DeviceNumber = number->number;
        info.PartitionNumber = number->partition;
        info.Found = true;
    }
}

// The comparison is done in 64 bits, so a negative diskNumber never matches. Only disk-type
// devices count.
bool VolumeOnDisk(const VolumeDeviceInfo& info, std::int64_t diskNumber) {
    return info.Found && static_cast<std::int64_t>(info.DeviceNumber) == diskNumber &&
           info.DeviceType == platform::kFileDeviceDisk;
}

QString FoundVolumeLine(const QString& drive, const VolumeDeviceInfo& info) {
    return QStringLiteral("找到分区") + drive + QStringLiteral("   ") +
           QStringLiteral("   设备类型:       ") + QString::number(info.DeviceType) +
           QStringLiteral("   设备编号:         ") + QString::number(info.DeviceNumber) +
           QStringLiteral("   分区:        ") + QString::number(info.PartitionNumber);
}

VolumeWalk WalkVolumes(platform::StorageApi& storage, const std::function<void(const QString&)>& progress,
                       const std::function<bool(const QString& drive, const VolumeDeviceInfo& info)>& visit) {
    progress(QStringLiteral("正在寻找分区..."));
    DriveNameList drives;
    const bool whole = ListDriveLetters(storage, drives);
    progress(QStringLiteral("完成."));
    if (!whole) return VolumeWalk::Incomplete;
    for (const QString& drive : drives) {
        // An empty name, which ListDriveLetters does not produce, is skipped rather than opened.
        if (drive.isEmpty()) continue;
        progress(QStringLiteral("正在获取设备数据..."));
        VolumeDeviceInfo info;
        QueryDeviceNumber(storage, drive, info);
        progress(QStringLiteral("完成."));
        // Volumes that did not answer are passed over silently. A visitor returning false ends the
        // walk as Stopped.
        if (info.Found && !visit(drive, info)) return VolumeWalk::Stopped;
    }
    return VolumeWalk::Finished;
}

DiskPartitions FindDiskPartitions(platform::StorageApi& storage, Logs& logs, bool debugMode,
                                  std::int64_t diskNumber) {
    QString result;
    // Narration goes to the format log only in debug mode. Each found volume's line always goes to
    // the debug log.
    const VolumeWalk walk = WalkVolumes(
        storage, [&](const QString& line) { if (debugMode) logs.AddFormatLog(line); },
        [&](const QString& drive, const VolumeDeviceInfo& info) {
            logs.AddDebugLog(FoundVolumeLine(drive, info));
            if (VolumeOnDisk(info, diskNumber)) result += drive + QLatin1Char(' ');
            return true;
        });
    // The trailing blank is trimmed: "C: E: " becomes "C: E:". The visitor always returns true, so
    // only Incomplete can clear `complete`.
    return DiskPartitions{TrimBlanks(result), walk != VolumeWalk::Incomplete};
}

}  // namespace cendrix
