// The health report of an NVMe disk: its SMART / Health Information log
// (log page 02h) in words, for the S.M.A.R.T. pane and `cendrix-cli smart`.
// NVMe drives keep no ATA attribute table; this log is what they say about
// their wear, their temperature and the errors they met.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "platform/nvme_data.h"
#include "platform/storage_api.h"

namespace cendrix {

struct AppState;

// The bytes of one data unit of the log: a thousand blocks of 512 bytes.
inline constexpr std::uint64_t kNvmeDataUnitBytes = 512000;

// The bytes `units` data units stand for; nothing when that needs more than
// 128 bits (only a counter near its end does).
std::optional<platform::UInt128> NvmeDataUnitBytes(const platform::UInt128& units);

// The report's words for the critical-warning bits set in `warning`,
// lowest bit first. The two bits the log leaves reserved are named by their
// number, so that a drive that sets one is not passed over in silence.
QStringList NvmeWarningTexts(std::uint8_t warning);
// Their names for scripts ("availableSpare", ..., "bit6"), in the same order.
QStringList NvmeWarningKeys(std::uint8_t warning);

// The health report below its heading: one labelled line per field of the
// log, the temperature sensors that report one, then the overall verdict
// (with its reasons when it failed) and a blank line.
QStringList NvmeHealthLines(const platform::NvmeHealthLog& log, const QLocale& locale);

// Reads the selected disk's SMART / Health Information log; nothing when
// the disk does not give it. Sends nothing but the one log-page request.
std::optional<platform::NvmeHealthLog> ReadNvmeHealth(const AppState& state, platform::StorageApi& storage);

}  // namespace cendrix
