// The walk over the machine's disks at start: open, probe, find volumes,
// fill the device table.
#pragma once

#include <QString>

#include "platform/result.h"
#include "platform/storage_api.h"

namespace cendrix {

struct AppState;
class Logs;

struct EnumerationSummary {
    // Set when the system's list of volumes could not be had whole: the
    // partitions of the table may then be missing some.
    bool volumesIncomplete = false;
};

// The device path of disk N, \\.\PhysicalDriveN, as text for the table and the log.
QString PhysicalDrivePath(unsigned number);

// Fills state.DeviceTables and state.DeviceCount, which must be 0 on entry.
// The error is a probe's failure that ends the program: the text of the
// error box (caption "错误").
[[nodiscard]] Result<EnumerationSummary, QString> EnumerateDevices(AppState& state, platform::StorageApi& storage, Logs& logs);

}  // namespace cendrix
