// The NVMe protocol-specific queries (nvme_data.h) answered on Linux with
// the NVMe admin pass-through ioctl on the namespace's block device. Only
// two read-only commands ever reach the controller: Identify and Get Log
// Page of a short list of pages. Everything else (Get Features, another
// protocol, a log page not listed, a log-specific field that could start
// work on the drive) is refused before anything is sent, so a request the
// core never meant cannot format, sanitize or otherwise change a drive.
//
// The ioctl goes through a function given by the caller: the backend hands
// in the real one, the tests one that records what would have been sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/nvme_data.h"

namespace cendrix::platform::linux_backend {

// One admin command as it will be put into struct nvme_passthru_cmd.
struct NvmeAdminCommand {
    std::uint8_t opcode = 0;
    std::uint32_t nsid = 0;
    std::uint32_t cdw10 = 0;
    std::uint32_t cdw11 = 0;
    std::uint32_t cdw12 = 0;
    std::uint32_t cdw13 = 0;
    std::uint32_t cdw14 = 0;
    std::uint32_t dataLength = 0;  // bytes the controller writes to the buffer
};

struct NvmePlan {
    std::uint32_t error = 0;  // a Windows error code when the query is refused
    NvmeAdminCommand command;
};

// The largest log page transfer passed on; bigger pages are asked in parts
// through the offset.
inline constexpr std::uint32_t kNvmeMaxLogTransfer = 64 * 1024;

// The command a protocol query stands for. `namespaceId` is the namespace
// of the opened block device: the device property's log pages are read for
// it, the adapter property's for the whole controller; an Identify
// Namespace of the device property without a namespace id asks it too.
NvmePlan PlanNvmeQuery(const ProtocolQuery& query, std::uint32_t namespaceId);

// What the pass-through reported: the ioctl's own failure (an errno), or
// the NVMe status of a command the controller completed with an error.
struct NvmeAdminOutcome {
    int errnoValue = 0;
    std::uint32_t status = 0;   // NVMe status field; 0 success
    std::uint32_t result = 0;   // completion dword 0
};

// Sends `command` on `fd`, the data landing in `data` (dataLength bytes).
using NvmeAdminSender =
    std::function<NvmeAdminOutcome(int fd, const NvmeAdminCommand& command, std::uint8_t* data)>;

// The real sender: NVME_IOCTL_ADMIN_CMD.
NvmeAdminOutcome SendNvmeAdminIoctl(int fd, const NvmeAdminCommand& command, std::uint8_t* data);

// The whole answer to an IOCTL_STORAGE_QUERY_PROPERTY of a protocol-specific
// property: the request read, planned, sent through `send` (only when the
// plan allows it and `outSize` holds the answer), the answer built.
struct NvmeQueryAnswer {
    std::uint32_t error = 0;   // Windows error code; 0 on success
    int errnoValue = 0;        // the errno behind `error`, if any
    std::vector<std::uint8_t> answer;
};
NvmeQueryAnswer AnswerNvmeQuery(int fd, const std::uint8_t* in, std::size_t inSize,
                                std::uint32_t outSize, std::uint32_t namespaceId,
                                const NvmeAdminSender& send);

// The namespace id of an NVMe block device's kernel name: nvme0n1 -> 1,
// nvme1c2n3 (a path of a multipath namespace) -> 3; nothing for another
// name or a namespace id of 0 or beyond 32 bits.
std::optional<std::uint32_t> NvmeNamespaceFromName(std::string_view name);

// NVME_IOCTL_ID on `fd`: the namespace id of the node, or nothing.
std::optional<std::uint32_t> NvmeNamespaceOfNode(int fd);

}  // namespace cendrix::platform::linux_backend
