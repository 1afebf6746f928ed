// Chooses the storage backend: the simulated machine named by a manifest
// path or "demo", or the platform's real disks.
#pragma once

#include <QString>
#include <memory>

#include "platform/result.h"
#include "platform/storage_api.h"

namespace cendrix::machine {

struct BackendChoice {
    std::unique_ptr<platform::StorageApi> storage;
    QString description;  // what was chosen, for the debug log
    bool realDisks = false;  // the platform's own disks, not a simulated machine
};

// `machine` is a manifest path, "demo", or empty for the variable
// CENDRIX_MACHINE, which when unset too means the real disks. The error
// says why nothing could be chosen.
[[nodiscard]] Result<BackendChoice, QString> ChooseBackend(const QString& machine);

// The folder that holds the demo machine's images.
QString DemoImageFolder();

}  // namespace cendrix::machine
