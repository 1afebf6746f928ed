/*
 * Turns a chooser row into a choice, and changes state only when the choice is accepted.
 */
#include "discovery/chooser_choice.h"

#include "core/app_state.h"
#include "discovery/chooser_rules.h"

namespace cendrix {

ChooserChoice AcceptChooserRow(AppState& state, std::int64_t row) {
    const std::int64_t entry = row + 1;
    // Row -1 gives entry 0 and is refused, as is any row past DeviceCount.
    if (row < 0 || entry > state.DeviceCount || !TDeviceTables::ValidIndex(entry)) {
        return ChooserChoice::NoSelection;
    }
    if (!DiskLargeEnough(state.DeviceTables[entry])) return ChooserChoice::TooSmall;
    state.DeviceChosen = true;
    state.SelectedDevice = entry;
    return ChooserChoice::Accepted;
}

}  // namespace cendrix
