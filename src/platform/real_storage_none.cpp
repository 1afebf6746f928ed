/*
 * On builds without a real-disk backend, MakeRealStorage always fails with a message that points
 * to a simulated machine.
 */
#include "platform/real_storage.h"

namespace cendrix::platform {

Result<std::unique_ptr<StorageApi>, std::string> MakeRealStorage() {
    return Failure{std::string("this build has no backend for real disks; choose a simulated machine "
                               "with CENDRIX_MACHINE or --machine")};
}

}  // namespace cendrix::platform
