// The device probe: everything the program learns about one disk before the
// user chooses it, through storage requests on a handle opened for reading.
#pragma once

#include <QString>
#include <cstdint>

#include "core/device_table.h"
#include "platform/result.h"
#include "platform/storage_api.h"

namespace cendrix {

class Logs;

enum class ProbeStatus {
    Identified,     // `record` was overwritten in whole
    NotIdentified,  // a query failed: `record` is left exactly as it was
};

// The error is a failure that ends the program: the device query failed
// with an error code, and the program must show this text (caption "错误").
// All lines go to the debug log.
[[nodiscard]] Result<ProbeStatus, QString> ProbeDevice(platform::StorageApi& storage, Logs& logs, platform::Handle handle,
                        TIdentifyDeviceData& record);

// Whether the disk is the slave device on its ATA channel.
bool DetectIDESlave(platform::StorageApi& storage, platform::Handle handle);

// The repair of a 40-character serial that a driver handed over as
// hexadecimal digits; other serials come back unchanged. Writes its progress
// lines to the debug log.
QString RepairHexSerial(const QString& serial, Logs& logs);

}  // namespace cendrix
