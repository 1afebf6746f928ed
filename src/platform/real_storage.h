// The platform's real storage backend.
#pragma once

#include <memory>
#include <string>

#include "platform/result.h"
#include "platform/storage_api.h"

namespace cendrix::platform {

// The backend over this machine's own disks; the error says why there is
// none on this platform.
Result<std::unique_ptr<StorageApi>, std::string> MakeRealStorage();

}  // namespace cendrix::platform
