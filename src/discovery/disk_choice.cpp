/*
 * Takes a device-table entry to an open disk handle. EntryOfDiskNumber turns a disk number into an
 * entry, and ChooseAndOpenDisk then runs the chooser's acceptance, names the disk and opens its
 * device path. The name reaches DiskName and `named` before the open is tried, so a caller can
 * show which disk failed. The handle lives only in state.DeviceHandle.
 */
#include "discovery/disk_choice.h"

#include "core/app_state.h"
#include "core/text_format.h"
#include "discovery/chooser_choice.h"
#include "discovery/chooser_rules.h"

namespace cendrix {

namespace {

struct OpenRequest {
    std::uint32_t access;
    std::uint32_t share;
};

// SharedRead asks for read access shared with readers. ExclusiveReadWrite breaks out of the switch
// to the read-and-write request with share mode 0, and so does any value the switch does not name.
OpenRequest RequestFor(DiskAccess access) {
    switch (access) {
        case DiskAccess::SharedRead:
            return {platform::kGenericRead, platform::kShareRead};
        case DiskAccess::ExclusiveReadWrite:
            break;
    }
    return {platform::kGenericRead | platform::kGenericWrite, 0};
}

}  // namespace

// The table is 1-based: entries 1 to DeviceCount, slot 0 unused. The first entry with a matching
// DeviceNumber wins.
std::int64_t EntryOfDiskNumber(const AppState& state, std::uint32_t number) {
    for (std::int64_t i = 1; i <= state.DeviceCount; ++i) {
        if (state.DeviceTables[i].DeviceNumber == number) return i;
    }
    return -1;
}

Result<void, DiskChoiceError> ChooseAndOpenDisk(AppState& state, platform::StorageApi& storage,
                                                const QLocale& locale, std::int64_t entry, DiskAccess access,
                                                const std::function<void(const QString& diskName)>& named) {
    // The chooser counts rows from 0, so entry 1 is row 0.
    switch (AcceptChooserRow(state, entry - 1)) {
        case ChooserChoice::NoSelection:
            return Failure{DiskChoiceError{DiskChoiceError::Kind::NoSuchEntry, QString()}};
        case ChooserChoice::TooSmall:
            return Failure{DiskChoiceError{DiskChoiceError::Kind::TooSmall, kSmallDiskText}};
        case ChooserChoice::Accepted:
            break;
    }
    // DeviceCaption reads state.SelectedDevice, which is only used after the chooser has accepted
    // the row.
    state.DiskName = DeviceCaption(state.DeviceTables, state.SelectedDevice, locale);
    if (named) named(state.DiskName);

    const OpenRequest request = RequestFor(access);
    const platform::Handle handle = storage.CreateFileW(state.Selected().DevicePath.toStdU16String(),
                                                        request.access, request.share, platform::kOpenExisting, 0);
    // The error code is read straight after the open, before any other storage call could replace
    // it.
    const std::uint32_t error = storage.GetLastError();
    // The handle is stored before the check, so a refused open can empty state.DeviceHandle with
    // Reset whatever came back.
    state.DeviceHandle = platform::UniqueHandle(storage, handle);
    // A handle that came back with an error code set is refused as well.
    if (handle == platform::kInvalidHandle || error != 0) {
        state.DeviceHandle.Reset();
        return Failure{DiskChoiceError{DiskChoiceError::Kind::OpenFailed,
                                       kOpenErrorPrefix + QString::fromStdU16String(storage.FormatMessageW(error))}};
    }
    return {};
}

}  // namespace cendrix
