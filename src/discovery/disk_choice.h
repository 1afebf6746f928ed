// Choosing a disk and opening it for the rest of the run: the one way both
// programs take from a table entry to an open disk handle.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>
#include <functional>

#include "platform/result.h"
#include "platform/storage_api.h"

namespace cendrix {

struct AppState;

inline const QString kOpenErrorPrefix = QStringLiteral("错误打开设备:               ");

// How the chosen disk is opened.
enum class DiskAccess {
    // Reading and writing, shared with nobody, so that no other program
    // writes to the disk while it is wiped: the run's usual open.
    ExclusiveReadWrite,
    // Reading only, shared with other readers and with no writer.
    SharedRead,
};

struct DiskChoiceError {
    enum class Kind {
        NoSuchEntry,  // the entry is not in the table
        TooSmall,     // below 65535 sectors (text: the chooser's refusal)
        OpenFailed,   // the open was refused (text: "错误打开设备:" and the system's message)
    };
    Kind kind;
    QString text;
};

// The table entry of disk number `number` (the N of \\.\PhysicalDriveN),
// or -1 when the enumeration found no such disk.
[[nodiscard]] std::int64_t EntryOfDiskNumber(const AppState& state, std::uint32_t number);

// Chooses table entry `entry` as the chooser's Continue does (a disk below
// 65535 sectors is refused and nothing changes), names it in DiskName, tells
// `named` the name before anything is opened, and opens it into
// state.DeviceHandle with `access`. On a refused open the handle is empty
// and the entry stays chosen, as the program ends then anyway.
[[nodiscard]] Result<void, DiskChoiceError> ChooseAndOpenDisk(
    AppState& state, platform::StorageApi& storage, const QLocale& locale, std::int64_t entry,
    DiskAccess access, const std::function<void(const QString& diskName)>& named = {});

}  // namespace cendrix
