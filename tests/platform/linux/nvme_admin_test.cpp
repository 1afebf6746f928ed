/*
 * Checks how AnswerNvmeQuery turns a serialized protocol query into exactly one NVMe admin
 * command, or refuses it before anything is sent, and how it maps a failed ioctl or controller
 * status to an error code. FakeController takes the place of the ioctl sender: it records each
 * command and fills the data buffer with a known pattern. Query serializes a ProtocolQuery with
 * WriteProtocolQuery and passes it in, and ReadProtocolDataAnswer parses the answer back so that
 * the header and data can be checked. NvmeNamespaceFromName is tested on kernel device names.
 */
#include "platform/linux/nvme_admin.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/byte_order.h"
#include "platform/control_codes.h"
#include "platform/win32_errors.h"

namespace cendrix::platform::linux_backend {
namespace {

// A sender that records each command instead of issuing the ioctl, and
// fills the data with a pattern so that the answer can be traced back.
struct FakeController {
    // Every command passed to the sender, in order; when it is still empty after a call, the query
    // was refused before any command was issued.
    std::vector<NvmeAdminCommand> sent;
    // Returned unchanged for every command; tests set errnoValue, status or result on it before
    // querying to choose what the ioctl reports.
    NvmeAdminOutcome outcome;
    NvmeAdminSender Sender() {
        return [this](int, const NvmeAdminCommand& command, std::uint8_t* data) {
            sent.push_back(command);
            // Byte i becomes i * 7 cut to 8 bits, so byte 5 reads 35; an answer holding that value
            // carries the sender's data, not an untouched buffer.
            for (std::uint32_t i = 0; i < command.dataLength; ++i) data[i] = static_cast<std::uint8_t>(i * 7);
            return outcome;
        };
    }
};

// Descriptor 3 is passed through to the sender untouched; nsid is the namespace of the device
// node, and outSize is the answer buffer's capacity, 0x20000 by default, which is enough for every
// accepted case here.
NvmeQueryAnswer Query(FakeController& fake, const ProtocolQuery& query, std::uint32_t nsid = 1,
                    std::uint32_t outSize = 0x20000) {
    const auto request = WriteProtocolQuery(query);
    return AnswerNvmeQuery(3, request.data(), request.size(), outSize, nsid, fake.Sender());
}

TEST(NvmeAdmin, IdentifyAndLogPageBecomeTheirAdminCommands) {
    struct Case {
        const char* what;
        ProtocolQuery query;
        std::uint32_t nodeNamespace;
        std::uint8_t opcode;
        std::uint32_t nsid;
        std::uint32_t cdw10;
        std::uint32_t cdw12;
        std::uint32_t length;
    };
    // A 256-byte read that starts 256 bytes into the page: the offset comes back as cdw12 = 256,
    // and NUMDL is 256 / 4 - 1 = 63, which gives cdw10 0x003F0002.
    ProtocolQuery offset = NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 256);
    offset.data.requestSubValue = 256;
    // Setting requestSubValue4 to 1 shows up as bit 15 of cdw10: 0x000F8001 is log page 0x01, that
    // bit, and NUMDL 15 for 64 bytes (64 / 4 - 1).
    ProtocolQuery retain = NvmeLogPageQuery(0x01, 2, 64);
    retain.data.requestSubValue4 = 1;
    // Namespace column: Identify Controller is sent with nsid 0; an Identify for namespace 0 takes
    // the node's namespace (3); the health query for namespace 1 goes out with the node's 4;
    // kNvmeNamespaceAll is sent as 0xFFFFFFFF.
    const Case cases[] = {
        {"Identify Controller", NvmeIdentifyQuery(kNvmeCnsController, 0), 1, 0x06, 0, 0x01, 0, 4096},
        {"Identify Namespace 2", NvmeIdentifyQuery(kNvmeCnsNamespace, 2), 1, 0x06, 2, 0x00, 0, 4096},
        {"Identify of the node's namespace", NvmeIdentifyQuery(kNvmeCnsNamespace, 0), 3, 0x06, 3, 0x00, 0, 4096},
        // NUMDL is the dword count less one: 512 bytes are 127 (0x7F).
        {"health of the controller", NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 512), 1, 0x02,
         0xFFFFFFFFu, 0x007F0002, 0, 512},
        {"health of the node's namespace", NvmeLogPageQuery(kNvmeLogHealth, 1, 512), 4, 0x02, 4, 0x007F0002, 0, 512},
        {"the second half of the health page", offset, 1, 0x02, 0xFFFFFFFFu, 0x003F0002, 256, 256},
        {"error log retaining the event", retain, 2, 0x02, 2, 0x000F8001, 0, 64},
    };
    for (const Case& c : cases) {
        FakeController fake;
        const NvmeQueryAnswer answer = Query(fake, c.query, c.nodeNamespace);
        ASSERT_EQ(answer.error, 0u) << c.what;
        ASSERT_EQ(fake.sent.size(), 1u) << c.what;
        const NvmeAdminCommand& sent = fake.sent[0];
        EXPECT_EQ(sent.opcode, c.opcode) << c.what;
        EXPECT_EQ(sent.nsid, c.nsid) << c.what;
        EXPECT_EQ(sent.cdw10, c.cdw10) << c.what;
        // The upper dword count lives in cdw11, and every length here fits in NUMDL, so cdw11
        // stays 0.
        EXPECT_EQ(sent.cdw11, 0u) << c.what;
        EXPECT_EQ(sent.cdw12, c.cdw12) << c.what;
        EXPECT_EQ(sent.dataLength, c.length) << c.what;
        // The answer carries what the controller wrote.
        const auto read = ReadProtocolDataAnswer(answer.answer.data(), answer.answer.size());
        ASSERT_TRUE(read.has_value()) << c.what;
        ASSERT_EQ(read->data.size(), c.length) << c.what;
        EXPECT_EQ(read->data[5], static_cast<std::uint8_t>(35)) << c.what;
        // The answer's header repeats the query's requestValue, so a caller can match an answer to
        // the page it asked for.
        EXPECT_EQ(read->header.requestValue, c.query.data.requestValue) << c.what;
    }
}

TEST(NvmeAdmin, EverythingElseIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        ProtocolQuery query;
        std::uint32_t outSize;
        std::uint32_t error;
    };
    // Copies the query, lets the lambda change one field of its ProtocolSpecificData and returns
    // the copy, so each case differs from identify or health in just that field.
    auto with = [](ProtocolQuery q, auto change) {
        change(q.data);
        return q;
    };
    const ProtocolQuery identify = NvmeIdentifyQuery(kNvmeCnsController, 0);
    const ProtocolQuery health = NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 512);
    // Kinds of query that are not allowed give kErrorNotSupported, malformed lengths, offsets or
    // placement give kErrorInvalidParameter, and a buffer too small gives
    // kErrorInsufficientBuffer: 48 + 4095 is one byte less than the 48-byte header plus the
    // 4096-byte Identify page. The overlong log uses outSize 0x30000, so it is refused for its
    // length and not for lack of room.
    const Case cases[] = {
        {"get features", with(identify, [](ProtocolSpecificData& d) { d.dataType = 3; }), 0x20000, kErrorNotSupported},
        {"an unknown data type", with(identify, [](ProtocolSpecificData& d) { d.dataType = 0x80; }), 0x20000,
         kErrorNotSupported},
        {"the ATA protocol", with(identify, [](ProtocolSpecificData& d) { d.protocolType = 2; }), 0x20000,
         kErrorNotSupported},
        {"an identify CNS beyond the descriptive ones", NvmeIdentifyQuery(0x10, 0), 0x20000, kErrorNotSupported},
        {"the telemetry host-initiated page", NvmeLogPageQuery(0x07, kNvmeNamespaceAll, 512), 0x20000,
         kErrorNotSupported},
        {"the sanitize status page", NvmeLogPageQuery(0x81, kNvmeNamespaceAll, 512), 0x20000, kErrorNotSupported},
        {"a vendor page", NvmeLogPageQuery(0xC0, kNvmeNamespaceAll, 512), 0x20000, kErrorNotSupported},
        {"a log specific field", with(health, [](ProtocolSpecificData& d) { d.requestSubValue4 = 1u << 1; }),
         0x20000, kErrorNotSupported},
        {"a log specific identifier", with(health, [](ProtocolSpecificData& d) { d.requestSubValue3 = 1; }),
         0x20000, kErrorNotSupported},
        {"a log length not in dwords", NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 510), 0x20000,
         kErrorInvalidParameter},
        {"an empty log", NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 0), 0x20000, kErrorInvalidParameter},
        {"a log too long", NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 0x10004), 0x30000,
         kErrorInvalidParameter},
        {"an unaligned offset", with(health, [](ProtocolSpecificData& d) { d.requestSubValue = 2; }), 0x20000,
         kErrorInvalidParameter},
        {"identify without room for its page", with(identify, [](ProtocolSpecificData& d) { d.dataLength = 512; }),
         0x20000, kErrorInvalidParameter},
        {"data placed elsewhere", with(identify, [](ProtocolSpecificData& d) { d.dataOffset = 48; }), 0x20000,
         kErrorInvalidParameter},
        {"an answer buffer one byte short", identify, 48 + 4095, kErrorInsufficientBuffer},
    };
    for (const Case& c : cases) {
        FakeController fake;
        const NvmeQueryAnswer answer = Query(fake, c.query, 1, c.outSize);
        EXPECT_EQ(answer.error, c.error) << c.what;
        // No refusal may reach the sender, and none may return a partial answer.
        EXPECT_TRUE(fake.sent.empty()) << c.what << ": a command was sent";
        EXPECT_TRUE(answer.answer.empty()) << c.what;
    }

    // A request that is no protocol query at all.
    FakeController fake;
    // Forty-eight zero bytes parse as a property query whose id is 0, not a protocol query, and
    // are refused as a parameter error.
    std::vector<std::uint8_t> plain(48, 0);  // StorageDeviceProperty
    EXPECT_EQ(AnswerNvmeQuery(3, plain.data(), plain.size(), 0x20000, 1, fake.Sender()).error, kErrorInvalidParameter);
    // One byte short of the 48-byte request is refused the same way.
    EXPECT_EQ(AnswerNvmeQuery(3, plain.data(), 47, 0x20000, 1, fake.Sender()).error, kErrorInvalidParameter);
    EXPECT_TRUE(fake.sent.empty());
}

TEST(NvmeAdmin, FailuresOfTheIoctlAndOfTheController) {
    FakeController denied;
    // The errno from the ioctl is kept in errnoValue and also mapped, with EACCES becoming
    // kErrorAccessDenied.
    denied.outcome.errnoValue = EACCES;
    const NvmeQueryAnswer a = Query(denied, NvmeIdentifyQuery(kNvmeCnsController, 0));
    EXPECT_EQ(a.error, kErrorAccessDenied);
    EXPECT_EQ(a.errnoValue, EACCES);
    EXPECT_TRUE(a.answer.empty());

    FakeController invalidField;
    // The ioctl succeeded, so errnoValue stays 0, but a nonzero completion status still fails the
    // query with kErrorIoDevice.
    invalidField.outcome.status = 0x4002;  // Invalid Field in Command, do not retry
    const NvmeQueryAnswer b = Query(invalidField, NvmeLogPageQuery(kNvmeLogHealth, 1, 512));
    EXPECT_EQ(b.error, kErrorIoDevice);
    EXPECT_EQ(b.errnoValue, 0);

    FakeController good;
    // The command's result value reaches the caller as fixedReturnData in the answer's header.
    good.outcome.result = 0xCAFE;
    const NvmeQueryAnswer c = Query(good, NvmeLogPageQuery(kNvmeLogHealth, 1, 512));
    const auto read = ReadProtocolDataAnswer(c.answer.data(), c.answer.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->header.fixedReturnData, 0xCAFEu);
}

TEST(NvmeAdmin, NamespaceIdOfTheKernelName) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> nsid;
    };
    // Only a whole namespace node yields an id: the nvmeXcYnZ path form counts, but partitions, a
    // missing id, 0, 4294967295 (the value sent for kNvmeNamespaceAll) and 2^32, which no 32-bit
    // id holds, give nullopt.
    const Case cases[] = {
        {"nvme0n1", 1u},        {"nvme12n34", 34u},     {"nvme1c2n3", 3u},     {"nvme0", std::nullopt},
        {"nvme0n", std::nullopt}, {"nvme0n1p2", std::nullopt}, {"nvme0n0", std::nullopt},
        {"nvmen1", std::nullopt}, {"sda", std::nullopt},  {"nvme0c1", std::nullopt},
        {"nvme0n4294967296", std::nullopt}, {"nvme0n4294967295", std::nullopt}, {"nvme0n4294967294", 4294967294u},
    };
    for (const Case& c : cases) EXPECT_EQ(NvmeNamespaceFromName(c.name), c.nsid) << c.name;
}

}  // namespace
}  // namespace cendrix::platform::linux_backend
