// The erasure record as cendrix-cli writes it: the files --report names,
// from what the run found and what was captured of the disk around it.
#pragma once

#include <QString>
#include <optional>

#include "cli/cli_session.h"
#include "cli/erasure_options.h"
#include "format/erasure_run.h"
#include "record/record_capture.h"

namespace cendrix::cli {

// Why the records asked for could not be written, found out before the run:
// a PDF needs a font with the Chinese glyphs. Nothing when they can.
[[nodiscard]] std::optional<QString> CheckRecordsCanBeWritten(const ErasureOptions& options);

// Writes every --report file of `options` (none: nothing to do). Says on
// stderr which file could not be written and why; false then, so that the
// command does not end as a success without the proof it was asked for.
// `request` is empty for a verification alone.
[[nodiscard]] bool WriteRecords(Session& session, const ErasureOptions& options, const RecordCapture& capture,
                                const std::optional<ErasureRequest>& request, const ErasureResult& result);

}  // namespace cendrix::cli
