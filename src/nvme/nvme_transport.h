// NVMe Identify and Get Log Page carried to an open disk as Windows carries
// them: IOCTL_STORAGE_QUERY_PROPERTY with a protocol-specific property
// (platform/nvme_data.h). Like the ATA transport it keeps no state, writes
// no log line and shows nothing: each call builds its request afresh and
// hands back the data or the Windows error code that failed it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/result.h"
#include "platform/storage_api.h"

namespace cendrix {

// The data the command returned, or the Windows error code: the request's
// own (GetLastError), or ERROR_GEN_FAILURE for an answer that does not hold
// the data it announces.
using NvmeData = Result<std::vector<std::uint8_t>, std::uint32_t>;

// Identify with this CNS and namespace id (4096 bytes asked for):
// kNvmeCnsController with nsid 0, kNvmeCnsNamespace with the namespace's id.
NvmeData QueryNvmeIdentify(platform::StorageApi& storage, platform::Handle handle, std::uint32_t cns,
                           std::uint32_t nsid);

// Get Log Page, `length` bytes from the start of the page. `nsid`
// kNvmeNamespaceAll reads the controller's page; any other id the page of
// the opened disk's namespace (Windows lets the handle name the namespace).
NvmeData QueryNvmeLogPage(platform::StorageApi& storage, platform::Handle handle, std::uint32_t logId,
                          std::uint32_t nsid, std::uint32_t length);

}  // namespace cendrix
