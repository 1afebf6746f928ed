// The S.M.A.R.T. report: reads the chosen disk's SMART data sector and
// appends a table of its attributes (identifier, name, current, worst and
// raw value, and the temperature of attribute 194) to the S.M.A.R.T. pane.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/storage_api.h"

namespace cendrix {

struct AppState;
class Logs;

// Blanks after (PadRight) or before (PadLeft) the text up to `width` UTF-16
// code units; a text already that long is returned as it is.
QString PadRight(const QString& text, int width);
QString PadLeft(const QString& text, int width);

// One row of the attribute table, as values.
struct SmartAttribute {
    int id = 0;
    QString name;          // the catalogue's name
    int current = 0;
    int worst = 0;
    std::uint64_t raw = 0;  // the 48-bit raw value
    friend bool operator==(const SmartAttribute&, const SmartAttribute&) = default;
};

// The selected disk's attribute table, read as the report reads it (SMART
// switched on for the read on the ATA bus, and off again unless it was on);
// empty when the disk gives no SMART data or no disk is chosen.
std::optional<std::vector<SmartAttribute>> ReadSmartAttributes(AppState& state, platform::StorageApi& storage);

// Appends one complete report through Logs::AddSmartLine, below any earlier
// one. On a disk on the ATA bus SMART is switched on for the read and off
// again afterwards, unless the disk's IDENTIFY data said it was on
// (state.SmartEnabledAtStart). Does nothing when no disk is chosen.
void SmartReport(AppState& state, platform::StorageApi& storage, Logs& logs);

}  // namespace cendrix
