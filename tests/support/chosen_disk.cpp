/*
 * Brings a simulated machine to the point start-up reaches (one disk enumerated, chosen and
 * opened) and wraps a storage so that chosen control requests fail before reaching it. Any
 * start-up step that fails throws, so a test never begins on a half-open disk.
 */
#include "support/chosen_disk.h"

#include <stdexcept>

#include "core/text_format.h"
#include "discovery/disk_choice.h"
#include "discovery/enumeration.h"

namespace cendrix::testing {

ChosenDisk::ChosenDisk(sim::Machine machine, std::uint32_t number) : SimWorld(std::move(machine)) {
    if (!EnumerateDevices(state, Storage(), logs)) throw std::runtime_error("enumeration failed");
    const std::int64_t entry = EntryOfDiskNumber(state, number);
    // An entry below 1 means the number matched no enumerated disk.
    if (entry < 1) throw std::runtime_error("the disk was not enumerated");
    if (!ChooseAndOpenDisk(state, Storage(), logs.Locale(), entry, DiskAccess::ExclusiveReadWrite)) {
        throw std::runtime_error("the disk could not be chosen and opened");
    }
    Storage().ClearRequests();
    view.panes.clear();
}

bool InterceptingStorage::DeviceIoControl(platform::Handle handle, std::uint32_t code, const void* in,
                                          std::uint32_t inSize, void* out, std::uint32_t outSize,
                                          std::uint32_t* bytesReturned) {
    // Set on every control call, so GetLastError answers 1 only right after a refusal.
    refusedLast_ = refuse_(code, static_cast<const std::uint8_t*>(in), inSize);
    if (refusedLast_) {
        ++refused;
        if (bytesReturned != nullptr) *bytesReturned = 0;
        return false;
    }
    return inner_.DeviceIoControl(handle, code, in, inSize, out, outSize, bytesReturned);
}

}  // namespace cendrix::testing
