// What a record needs of the disk beyond the run itself: its IDENTIFY data
// and its S.M.A.R.T. attributes before and after. Read only for a run that
// asked for a verification or a record, so that the specified run sends
// the disk nothing more than it always did.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/erasure_run.h"
#include "platform/storage_api.h"
#include "record/erasure_record.h"
#include "smart/smart_report.h"

namespace cendrix {

struct AppState;

struct RecordCapture {
    std::optional<std::array<std::uint8_t, 512>> identify;  // when the disk answered
    std::optional<std::vector<SmartAttribute>> smartBefore;
    std::optional<std::vector<SmartAttribute>> smartAfter;
};

// Before the run: the IDENTIFY data (which also tells whether SMART was on,
// so that reading the table leaves it as it was) and the attribute table.
RecordCapture CaptureBefore(AppState& state, platform::StorageApi& storage);
// After the run: the attribute table again.
void CaptureAfter(RecordCapture& capture, AppState& state, platform::StorageApi& storage);

// The tool and the host as this machine names them, with the people given.
RecordContext ThisMachine(const QString& toolVersion, const QString& operatorName, const QString& organisation);

// The record's inputs for the selected disk. `request` is empty for a
// verification alone.
ErasureRecordInputs MakeRecordInputs(const RecordContext& context, const AppState& state,
                                     const RecordCapture& capture, const std::optional<ErasureRequest>& request,
                                     const ErasureResult& result);

}  // namespace cendrix
