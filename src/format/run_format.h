// One format, from the confirmation to the controls given back: what the
// format button does.
#pragma once

#include "format/erasure_run.h"
#include "format/format_context.h"

namespace cendrix {

struct AppState;

// Asks the user to confirm, announces the run in the format log, locks the
// volumes of the selected disk, wipes it (its first kQuickWipeExtent bytes
// when `quick`, else the whole disk), asks the disk to re-read its
// properties, releases the volumes and enables the controls again. Needs a
// selected entry and an open DeviceHandle. Returns how the run ended.
FormatOutcome RunFormat(FormatContext& run, bool quick);

// The same run, with what the user added to it: when request.verify is set
// and the wipe covered its whole extent, the verification pass reads it back
// before the volumes are released (so that nothing is written in between),
// with the Stop button still live. Returns the figures for the record.
ErasureResult RunErasure(FormatContext& run, const ErasureRequest& request);

// What the Stop button does: asks the wipe loop to end the run before its
// next block. Nothing else changes.
void RequestStop(AppState& state);

}  // namespace cendrix
