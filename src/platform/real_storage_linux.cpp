/*
 * Builds the Linux real-disk backend, a LinuxStorage configured from the environment.
 */
#include <cstdlib>

#include "platform/linux/linux_storage.h"
#include "platform/real_storage.h"

namespace cendrix::platform {

Result<std::unique_ptr<StorageApi>, std::string> MakeRealStorage() {
    linux_backend::LinuxStorageConfig config;
    config.allowDisks = linux_backend::ParseAllowList(std::getenv("CENDRIX_ALLOW_DISKS"));
    // Upcast to the StorageApi pointer that Result's implicit value constructor accepts.
    return std::unique_ptr<StorageApi>(std::make_unique<linux_backend::LinuxStorage>(std::move(config)));
}

}  // namespace cendrix::platform
