#include "nvme/nvme_transport.h"

#include <algorithm>

#include "platform/control_codes.h"
#include "platform/nvme_data.h"
#include "platform/win32_errors.h"

namespace cendrix {
namespace {

using namespace platform;

NvmeData Send(StorageApi& storage, Handle handle, const ProtocolQuery& query) {
    // One buffer takes the request in and the answer out, as Windows wants
    // the room for the data in the request already.
    std::vector<std::uint8_t> buffer = WriteProtocolQuery(query);
    std::uint32_t returned = 0;
    const auto size = static_cast<std::uint32_t>(buffer.size());
    if (!storage.DeviceIoControl(handle, kIoctlStorageQueryProperty, buffer.data(), size, buffer.data(),
                                 size, &returned)) {
        const std::uint32_t error = storage.GetLastError();
        // A failure that leaves no code behind still is one.
        return Failure{error != kErrorSuccess ? error : kErrorGenFailure};
    }
    const auto answer = ReadProtocolDataAnswer(buffer.data(), std::min<std::size_t>(returned, buffer.size()));
    if (!answer) return Failure{kErrorGenFailure};
    return std::vector<std::uint8_t>(answer->data.begin(), answer->data.end());
}

}  // namespace

NvmeData QueryNvmeIdentify(StorageApi& storage, Handle handle, std::uint32_t cns, std::uint32_t nsid) {
    return Send(storage, handle, NvmeIdentifyQuery(cns, nsid));
}

NvmeData QueryNvmeLogPage(StorageApi& storage, Handle handle, std::uint32_t logId, std::uint32_t nsid,
                          std::uint32_t length) {
    return Send(storage, handle, NvmeLogPageQuery(logId, nsid, length));
}

}  // namespace cendrix
