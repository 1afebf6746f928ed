// The details report of an NVMe disk: what its Identify Controller and
// Identify Namespace data say, in the layout of the ATA report (which an
// NVMe drive cannot answer: it takes no ATA commands).
#pragma once

#include <QLocale>
#include <QStringList>
#include <cstdint>
#include <optional>

#include "platform/nvme_data.h"
#include "platform/storage_api.h"

namespace cendrix {

struct AppState;

// The Identify data of the selected NVMe disk: its controller's, its own
// namespace's and that namespace's id (nothing when it cannot be told
// among several alike).
struct NvmeIdentity {
    platform::NvmeIdentifyController controller;
    platform::NvmeIdentifyNamespace ns;
    std::optional<std::uint32_t> namespaceId;
};

// Asks the selected disk (through state.DeviceHandle) for both pages;
// nothing when either is refused or short. Writes nothing.
std::optional<NvmeIdentity> IdentifySelectedNvme(const AppState& state, platform::StorageApi& storage);

// The report below its heading: identity, physical parameters, features.
QStringList NvmeDetailsLines(const NvmeIdentity& identity, const QLocale& locale);

}  // namespace cendrix
