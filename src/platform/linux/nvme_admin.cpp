/*
 * Turns a protocol-specific storage query for NVMe into one admin passthrough command and runs it.
 * PlanNvmeQuery checks the query and yields either an NvmeAdminCommand or a Windows error code.
 * AnswerNvmeQuery reads the input record, plans, checks the output size, sends the command through
 * the sender it is given, and wraps the returned data after a copy of the request header. Only
 * identify structures up to CNS 3 and five log pages get through; anything else is refused before
 * the device sees a command. The last two functions find the namespace id from a kernel name or
 * from an open node.
 */
#include "platform/linux/nvme_admin.h"

#include <linux/nvme_ioctl.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "platform/control_codes.h"
#include "platform/linux/errno_map.h"
#include "platform/win32_errors.h"

namespace cendrix::platform::linux_backend {
namespace {

// Identify data structures that only describe (controller, namespaces,
// the active namespace list, namespace identification descriptors).
bool ReadOnlyIdentify(std::uint32_t cns) { return cns <= 0x03; }

// Log pages that are read without side effects: error information, SMART /
// health, firmware slots, commands supported and effects, device self-test
// results. Telemetry, persistent event and vendor pages are not among them:
// reading those can make the controller collect or reset state.
bool ListedLogPage(std::uint32_t logId) {
    switch (logId) {
        case 0x01:
        case 0x02:
        case 0x03:
        case 0x05:
        case 0x06:
            return true;
        default:
            return false;
    }
}

// Only error is set here; callers test error before they use the command.
NvmePlan Refuse(std::uint32_t error) {
    NvmePlan plan;
    plan.error = error;
    return plan;
}

}  // namespace

// Checks run in order: property id, protocol type, data offset, then data type. A device property
// aims at the disk's namespace, an adapter property at the controller.
NvmePlan PlanNvmeQuery(const ProtocolQuery& query, std::uint32_t namespaceId) {
    const ProtocolSpecificData& d = query.data;
    const bool device = query.propertyId == kStorageDeviceProtocolSpecificProperty;
    if (!device && query.propertyId != kStorageAdapterProtocolSpecificProperty) {
        return Refuse(kErrorNotSupported);
    }
    if (d.protocolType != kProtocolTypeNvme) return Refuse(kErrorNotSupported);
    // The data follows the record; a request that puts it elsewhere is not
    // one this backend knows how to answer.
    if (d.dataOffset != kProtocolSpecificDataSize) return Refuse(kErrorInvalidParameter);

    NvmePlan plan;
    NvmeAdminCommand& c = plan.command;
    if (d.dataType == kNvmeDataTypeIdentify) {
        if (!ReadOnlyIdentify(d.requestValue)) return Refuse(kErrorNotSupported);
        if (d.dataLength < kNvmeIdentifySize) return Refuse(kErrorInvalidParameter);
        c.opcode = kNvmeAdminIdentify;
        c.nsid = d.requestSubValue;
        // A device-level namespace identify that names no nsid is aimed at this disk's own
        // namespace: SubValue 0 with namespaceId 1 gives nsid 1. Adapter queries keep the nsid as
        // given.
        if (device && d.requestValue == kNvmeCnsNamespace && c.nsid == 0) c.nsid = namespaceId;
        c.cdw10 = d.requestValue;
        // The transfer is always the identify size, even when the caller asked for more.
        c.dataLength = kNvmeIdentifySize;
        return plan;
    }
    if (d.dataType == kNvmeDataTypeLogPage) {
        if (!ListedLogPage(d.requestValue)) return Refuse(kErrorNotSupported);
        // Log specific field (bits 1-4 of SubValue4) and identifier: they
        // ask some pages to start work; none of the listed pages needs them.
        if ((d.requestSubValue4 & ~1u) != 0 || d.requestSubValue3 != 0) {
            return Refuse(kErrorNotSupported);
        }
        const std::uint32_t length = d.dataLength;
        // The length must be whole dwords, non-zero and within the transfer limit.
        if (length == 0 || length % 4 != 0 || length > kNvmeMaxLogTransfer) {
            return Refuse(kErrorInvalidParameter);
        }
        // SubValue becomes the log page offset in cdw12 and must be dword-aligned.
        if (d.requestSubValue % 4 != 0) return Refuse(kErrorInvalidParameter);
        // A 512-byte read is 128 dwords, sent as 127.
        const std::uint32_t dwords = length / 4 - 1;  // 0-based
        c.opcode = kNvmeAdminGetLogPage;
        // A device property reads the log for its own namespace; an adapter property reads it for
        // all namespaces.
        c.nsid = device ? namespaceId : kNvmeNamespaceAll;
        // The log id sits in the low bits, SubValue4 bit 0 goes to bit 15, and the low 16 bits of
        // the count go to bits 16-31. Log 0x02, 512 bytes, bit 0 clear: 0x02 | (127 << 16) =
        // 0x007F0002.
        c.cdw10 = d.requestValue | ((d.requestSubValue4 & 1u) << 15) | ((dwords & 0xFFFFu) << 16);
        // This is non-zero only when the count needs more than 16 bits, which means a length above
        // 256 KiB.
        c.cdw11 = dwords >> 16;
        c.cdw12 = d.requestSubValue;
        c.cdw13 = d.requestSubValue2;
        c.dataLength = length;
        return plan;
    }
    // Get Features and whatever else a data type may name.
    return Refuse(kErrorNotSupported);
}

// The struct is zeroed so that fields not set here, such as metadata and timeout, go out as zero.
// A negative ioctl result is an errno. Otherwise the result is the NVMe status, 0 on success, and
// cmd.result holds the completion dword.
NvmeAdminOutcome SendNvmeAdminIoctl(int fd, const NvmeAdminCommand& command, std::uint8_t* data) {
    nvme_passthru_cmd cmd;
    std::memset(&cmd, 0, sizeof cmd);
    cmd.opcode = command.opcode;
    cmd.nsid = command.nsid;
    cmd.addr = reinterpret_cast<std::uintptr_t>(data);
    cmd.data_len = command.dataLength;
    cmd.cdw10 = command.cdw10;
    cmd.cdw11 = command.cdw11;
    cmd.cdw12 = command.cdw12;
    cmd.cdw13 = command.cdw13;
    cmd.cdw14 = command.cdw14;
    NvmeAdminOutcome outcome;
    const int result = ::ioctl(fd, NVME_IOCTL_ADMIN_CMD, &cmd);
    if (result < 0) {
        outcome.errnoValue = errno;
    } else {
        outcome.status = static_cast<std::uint32_t>(result);
        outcome.result = cmd.result;
    }
    return outcome;
}

NvmeQueryAnswer AnswerNvmeQuery(int fd, const std::uint8_t* in, std::size_t inSize,
                                std::uint32_t outSize, std::uint32_t namespaceId,
                                const NvmeAdminSender& send) {
    NvmeQueryAnswer answer;
    const auto query = ReadProtocolQuery(in, inSize);
    if (!query) {
        answer.error = kErrorInvalidParameter;
        return answer;
    }
    const NvmePlan plan = PlanNvmeQuery(*query, namespaceId);
    if (plan.error != 0) {
        answer.error = plan.error;
        return answer;
    }
    // The output must hold the descriptor plus the payload. For example, an identify needs the
    // descriptor size plus the identify size. This is checked before sending, so no command runs
    // when its answer cannot be returned.
    if (outSize < kProtocolDataDescriptorSize + plan.command.dataLength) {
        answer.error = kErrorInsufficientBuffer;
        return answer;
    }
    std::vector<std::uint8_t> data(plan.command.dataLength, 0);
    const NvmeAdminOutcome outcome = send(fd, plan.command, data.data());
    if (outcome.errnoValue != 0) {
        answer.error = Win32ErrorFromErrno(outcome.errnoValue);
        answer.errnoValue = outcome.errnoValue;
        return answer;
    }
    // errnoValue stays 0 here, so this case differs from a system call failure.
    if (outcome.status != 0) {
        // The controller refused or failed the command.
        answer.error = kErrorIoDevice;
        return answer;
    }
    // The header is echoed from the request, with only fixedReturnData taken from the completion.
    ProtocolSpecificData header = query->data;
    header.fixedReturnData = outcome.result;
    answer.answer = WriteProtocolDataAnswer(header, data);
    return answer;
}

// nvme0n1 gives 1 and nvme0c1n2 gives 2. Both nvme0 and nvme0n1p2 give nothing: the first has no n
// part, and the second leaves p2 unread.
std::optional<std::uint32_t> NvmeNamespaceFromName(std::string_view name) {
    if (!name.starts_with("nvme")) return std::nullopt;
    std::string_view rest = name.substr(4);
    // The lambda takes the leading digits off text, which it holds by reference, and returns them.
    const auto digits = [](std::string_view& text) {
        std::size_t n = 0;
        while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
        const std::string_view number = text.substr(0, n);
        text.remove_prefix(n);
        return number;
    };
    if (digits(rest).empty()) return std::nullopt;  // controller
    if (rest.starts_with('c')) {
        rest.remove_prefix(1);
        if (digits(rest).empty()) return std::nullopt;  // path
    }
    if (!rest.starts_with('n')) return std::nullopt;
    rest.remove_prefix(1);
    const std::string_view number = digits(rest);
    if (number.empty() || !rest.empty()) return std::nullopt;
    std::uint32_t nsid = 0;
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), nsid);
    // Overflow, zero and the all-namespaces id are not namespace ids.
    if (error != std::errc() || end != number.data() + number.size() || nsid == 0 ||
        nsid == kNvmeNamespaceAll) {
        return std::nullopt;
    }
    return nsid;
}

std::optional<std::uint32_t> NvmeNamespaceOfNode(int fd) {
    const int result = ::ioctl(fd, NVME_IOCTL_ID);
    // Both a failed ioctl and a zero result give no namespace.
    if (result <= 0) return std::nullopt;
    return static_cast<std::uint32_t>(result);
}

}  // namespace cendrix::platform::linux_backend
