/*
 * Builds the Windows real-disk backend: a Win32Storage given the disk allow list parsed from
 * CENDRIX_ALLOW_DISKS.
 */
#include <cstdlib>

#include "platform/real_storage.h"
#include "platform/windows/win32_storage.h"

namespace cendrix::platform {

Result<std::unique_ptr<StorageApi>, std::string> MakeRealStorage() {
    return std::unique_ptr<StorageApi>(std::make_unique<windows_backend::Win32Storage>(
        windows_backend::ParseDiskAllowList(std::getenv("CENDRIX_ALLOW_DISKS"))));
}

}  // namespace cendrix::platform
