// The NVMe pages and the protocol-specific records on any bytes: what a
// decoder accepts must come back the same through its encoder, and the data
// an answer points at must lie inside the answer. On Linux the backend's
// plan for a query read from the bytes is checked too: whatever the bytes,
// nothing but Identify and Get Log Page may ever be planned.
#include <algorithm>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "platform/control_codes.h"
#include "platform/nvme_data.h"
#if defined(__linux__)
#include "platform/linux/nvme_admin.h"
#endif

namespace cendrix::fuzz {

namespace p = platform;

namespace {

// A copy of exactly `size` bytes: a read past them is a read past the
// allocation, whatever buffer the caller had.
std::vector<std::uint8_t> Copy(const std::uint8_t* data, std::size_t size) { return {data, data + size}; }
const std::uint8_t* Bytes(const std::vector<std::uint8_t>& copy) { return copy.empty() ? nullptr : copy.data(); }

}  // namespace

int FuzzNvmeIdentify(const std::uint8_t* data, std::size_t size) {
    const auto copy = Copy(data, size);
    const std::uint8_t* bytes = Bytes(copy);

    const auto controller = p::DecodeNvmeIdentifyController(bytes, size);
    Check(controller.has_value() == (size >= p::kNvmeIdentifySize), "a whole controller page is read");
    if (controller) {
        Check(controller->model.size() <= 40 && controller->serial.size() <= 20 && controller->firmware.size() <= 8,
              "the texts stay inside their fields");
        const auto page = p::EncodeNvmeIdentifyController(*controller);
        const auto again = p::DecodeNvmeIdentifyController(page.data(), page.size());
        Check(again && *again == *controller, "a controller page reads back as written");
    }

    const auto ns = p::DecodeNvmeIdentifyNamespace(bytes, size);
    Check(ns.has_value() == (size >= p::kNvmeIdentifySize), "a whole namespace page is read");
    if (ns) {
        Check(!ns->lbaFormats.empty() && ns->lbaFormats.size() <= p::kNvmeMaxLbaFormats,
              "a namespace lists 1 to 16 formats");
        Check(ns->CurrentFormat().has_value() == (ns->FormatInUse() < ns->lbaFormats.size()),
              "the format in use is one of the list or none");
        for (const p::NvmeLbaFormat& f : ns->lbaFormats) {
            const std::uint32_t block = f.BlockBytes();
            Check(block == 0 || (block >= 512 && (block & (block - 1)) == 0), "a block size is a power of two");
        }
        const auto page = p::EncodeNvmeIdentifyNamespace(*ns);
        const auto again = p::DecodeNvmeIdentifyNamespace(page.data(), page.size());
        Check(again && *again == *ns, "a namespace page reads back as written");
    }
    return 0;
}

int FuzzNvmeLog(const std::uint8_t* data, std::size_t size) {
    const auto copy = Copy(data, size);
    const std::uint8_t* bytes = Bytes(copy);
    const auto log = p::DecodeNvmeHealthLog(bytes, size);
    Check(log.has_value() == (size >= p::kNvmeHealthLogSize), "a whole health page is read");
    if (!log) return 0;
    const auto page = p::EncodeNvmeHealthLog(*log);
    // Every named byte of the page comes back where it was.
    Check(std::equal(page.begin(), page.begin() + 6, bytes) && std::equal(page.begin() + 32, page.begin() + 216, bytes + 32),
          "the named fields of a health page are written back byte for byte");
    const auto again = p::DecodeNvmeHealthLog(page.data(), page.size());
    Check(again && *again == *log, "a health page reads back as written");
    return 0;
}

int FuzzProtocolData(const std::uint8_t* data, std::size_t size) {
    const auto copy = Copy(data, size);
    const std::uint8_t* bytes = Bytes(copy);

    if (const auto answer = p::ReadProtocolDataAnswer(bytes, size)) {
        Check(size >= p::kProtocolDataDescriptorSize, "an answer has its descriptor");
        Check(answer->data.empty() || (answer->data.data() >= bytes + p::kProtocolDataDescriptorSize &&
                                       answer->data.data() + answer->data.size() <= bytes + size),
              "the data lies inside the answer, after its descriptor");
        const auto record = p::WriteProtocolDataAnswer(answer->header, answer->data);
        const auto again = p::ReadProtocolDataAnswer(record.data(), record.size());
        Check(again && std::equal(again->data.begin(), again->data.end(), answer->data.begin(), answer->data.end()) &&
                  again->header.requestValue == answer->header.requestValue &&
                  again->header.dataType == answer->header.dataType,
              "an answer reads back as written");
    } else {
        Check(size < p::kProtocolDataDescriptorSize || p::ReadProtocolDataAnswer(bytes, size) == std::nullopt,
              "the reader is steady");
    }

    const auto query = p::ReadProtocolQuery(bytes, size);
    Check(!query || size >= p::kProtocolQueryHeaderSize, "a query has its header");
    if (!query) return 0;
    // The writer sizes its record for the answer that follows the header;
    // the core asks for at most a page or a log, never for gigabytes, so
    // only lengths a request can have are written back.
    if (query->data.dataLength <= (1u << 20)) {
        const auto record = p::WriteProtocolQuery(*query);
        Check(std::equal(record.begin(), record.begin() + p::kProtocolQueryHeaderSize, bytes),
              "a query reads back as written");
    }
#if defined(__linux__)
    const auto plan = p::linux_backend::PlanNvmeQuery(*query, 1);
    if (plan.error == 0) {
        Check(plan.command.opcode == p::kNvmeAdminIdentify || plan.command.opcode == p::kNvmeAdminGetLogPage,
              "only Identify and Get Log Page are ever planned");
        Check(plan.command.dataLength > 0 && plan.command.dataLength <= p::linux_backend::kNvmeMaxLogTransfer,
              "a planned transfer is bounded");
    }
#endif
    return 0;
}

}  // namespace cendrix::fuzz
