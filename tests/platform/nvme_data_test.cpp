/*
 * Tests the NVMe page codec and the protocol query and answer records that carry those pages.
 * Identify Controller, Identify Namespace and health log pages are built byte by byte at fixed
 * offsets, decoded and checked field by field, then encoded again, which must give back the same
 * bytes. The query tests check the 48-byte header, which property a query goes to, and the round
 * trip of each request field. The answer tests check where the data lies and that offsets or
 * lengths that run outside the buffer, or that wrap in 32 bits, are refused. Every decoder must
 * refuse null input and input one byte short.
 */
#include "platform/nvme_data.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <cstring>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/control_codes.h"

namespace cendrix::platform {
namespace {

// Pages are built here byte by byte at the offsets NVMe gives, never
// through the encoders, so that a wrong offset in the codec cannot be
// matched by the same wrong offset in the test.
std::vector<std::uint8_t> Page(std::size_t size) { return std::vector<std::uint8_t>(size, 0); }

// Fills the whole field with blanks first, so text shorter than width comes out blank-padded. Text
// longer than width would overrun into the next field, so callers keep it within width.
void PutText(std::vector<std::uint8_t>& page, std::size_t at, std::size_t width, const std::string& text) {
    std::memset(page.data() + at, ' ', width);
    std::memcpy(page.data() + at, text.data(), text.size());
}

// A 128-bit little-endian value: the low 64 bits go first at `at` and the high 64 bits at `at +
// 8`.
void Put128(std::vector<std::uint8_t>& page, std::size_t at, std::uint64_t high, std::uint64_t low) {
    StoreLe64(page.data() + at, low);
    StoreLe64(page.data() + at + 8, high);
}

// One Identify Controller page with every decoded field set. OACS 0x0017 has bits 0, 1 and 4 set.
// SANICAP 3 has bits 0 and 1 but not bit 2. ONCS 0x5F has bits 2 and 3, FNA 0x04 has bit 2, and
// VWC 0x07 has bit 0. These match the capability results the test expects.
std::vector<std::uint8_t> ControllerPage() {
    auto p = Page(4096);
    StoreLe16(p.data() + 0, 0x144D);
    StoreLe16(p.data() + 2, 0x1D79);
    PutText(p, 4, 20, "S649NF0R912345K");
    PutText(p, 24, 40, "Samsung SSD 980 1TB");
    PutText(p, 64, 8, "1B4QFXO7");
    StoreLe16(p.data() + 78, 5);
    StoreLe32(p.data() + 80, 0x00010400);
    StoreLe16(p.data() + 256, 0x0017);
    StoreLe16(p.data() + 266, 355);
    StoreLe16(p.data() + 268, 358);
    // The high half is zero, so only the low 64 bits at 280 carry the capacity.
    Put128(p, 280, 0, 1000204886016ull);
    StoreLe32(p.data() + 328, 0x00000003);
    StoreLe32(p.data() + 516, 4);
    StoreLe16(p.data() + 520, 0x005F);
    p[524] = 0x04;
    p[525] = 0x07;
    return p;
}

TEST(NvmeData, IdentifyControllerFieldsAtTheirOffsets) {
    // Each field is decoded from its offset in ControllerPage. The final encode must also
    // reproduce every zero byte between the fields.
    const auto page = ControllerPage();
    const auto c = DecodeNvmeIdentifyController(page.data(), page.size());
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->vendorId, 0x144D);
    EXPECT_EQ(c->subsystemVendorId, 0x1D79);
    EXPECT_EQ(c->serial, "S649NF0R912345K");
    EXPECT_EQ(c->model, "Samsung SSD 980 1TB");
    EXPECT_EQ(c->firmware, "1B4QFXO7");
    EXPECT_EQ(c->controllerId, 5);
    EXPECT_EQ(c->version, 0x00010400u);
    EXPECT_EQ(c->warningTemperature, 355);
    EXPECT_EQ(c->criticalTemperature, 358);
    EXPECT_EQ(c->totalCapacity, UInt128(1000204886016ull));
    EXPECT_EQ(c->namespaceCount, 4u);
    EXPECT_TRUE(c->SupportsSecuritySendReceive());
    EXPECT_TRUE(c->SupportsFormat());
    EXPECT_TRUE(c->SupportsSelfTest());
    EXPECT_TRUE(c->SupportsFormatCryptoErase());
    EXPECT_TRUE(c->SupportsSanitizeCryptoErase());
    EXPECT_TRUE(c->SupportsSanitizeBlockErase());
    EXPECT_FALSE(c->SupportsSanitizeOverwrite());
    EXPECT_TRUE(c->SupportsWriteZeroes());
    EXPECT_TRUE(c->SupportsDatasetManagement());
    EXPECT_TRUE(c->HasVolatileWriteCache());
    // The encoder writes the same page, byte for byte.
    EXPECT_EQ(EncodeNvmeIdentifyController(*c), page);
}

// Each capability is read from one bit. A page with just that one byte set must turn on its own
// predicate and no other, so a bit read from the wrong byte or the wrong position shows up as a
// mismatch.
TEST(NvmeData, CapabilityBitsEachStandAlone) {
    struct Case {
        const char* what;
        std::size_t offset;
        std::uint8_t value;
        bool (NvmeIdentifyController::*test)() const;
    };
    const Case cases[] = {
        {"OACS bit 0", 256, 0x01, &NvmeIdentifyController::SupportsSecuritySendReceive},
        {"OACS bit 1", 256, 0x02, &NvmeIdentifyController::SupportsFormat},
        {"OACS bit 4", 256, 0x10, &NvmeIdentifyController::SupportsSelfTest},
        {"FNA bit 2", 524, 0x04, &NvmeIdentifyController::SupportsFormatCryptoErase},
        {"SANICAP bit 0", 328, 0x01, &NvmeIdentifyController::SupportsSanitizeCryptoErase},
        {"SANICAP bit 1", 328, 0x02, &NvmeIdentifyController::SupportsSanitizeBlockErase},
        {"SANICAP bit 2", 328, 0x04, &NvmeIdentifyController::SupportsSanitizeOverwrite},
        {"ONCS bit 2", 520, 0x04, &NvmeIdentifyController::SupportsDatasetManagement},
        {"ONCS bit 3", 520, 0x08, &NvmeIdentifyController::SupportsWriteZeroes},
        {"VWC bit 0", 525, 0x01, &NvmeIdentifyController::HasVolatileWriteCache},
    };
    const Case* const end = std::end(cases);
    for (const Case& c : cases) {
        auto page = Page(4096);
        page[c.offset] = c.value;
        const auto decoded = DecodeNvmeIdentifyController(page.data(), page.size());
        ASSERT_TRUE(decoded.has_value()) << c.what;
        // Its own capability is there and no other one is.
        for (const Case* other = cases; other != end; ++other) {
            // The member-function pointer is applied to the decoded record. True is expected only
            // when `other` is the case being run, compared by address.
            EXPECT_EQ(((*decoded).*(other->test))(), other == &c) << c.what << " tested by " << other->what;
        }
    }
}

TEST(NvmeData, ControllerTextsLoseTheirPaddingOnly) {
    auto page = Page(4096);
    // Blanks in front and behind, NULs behind, a blank inside.
    PutText(page, 24, 40, "  WDC  WDS100T2B0C");
    // The serial field is zero-filled rather than blank-filled, so its 8 characters are followed
    // by 12 NULs to strip, while the blank inside stays.
    std::memset(page.data() + 4, 0, 20);
    std::memcpy(page.data() + 4, "21A1 2B3", 8);
    std::memcpy(page.data() + 64, "211070WD", 8);  // the whole field, no padding
    const auto c = DecodeNvmeIdentifyController(page.data(), page.size());
    ASSERT_TRUE(c.has_value());
    // Leading blanks are dropped, but the double blank inside the text is kept.
    EXPECT_EQ(c->model, "WDC  WDS100T2B0C");
    EXPECT_EQ(c->serial, "21A1 2B3");
    EXPECT_EQ(c->firmware, "211070WD");
    // A text longer than its field is cut to it, the rest padded with blanks.
    NvmeIdentifyController longer;
    longer.firmware = "ABCDEFGHIJ";
    longer.serial = "X";
    const auto encoded = EncodeNvmeIdentifyController(longer);
    // Only the first 8 of the 10 characters fit the firmware field at 64..71.
    EXPECT_EQ(std::string(encoded.begin() + 64, encoded.begin() + 72), "ABCDEFGH");
    EXPECT_EQ(std::string(encoded.begin() + 4, encoded.begin() + 24), "X" + std::string(19, ' '));
    // Byte 72 begins the next field; it staying zero shows the cut text did not spill over.
    EXPECT_EQ(encoded[72], 0);
}

// An Identify Namespace page with size, capacity and use counts at 0, 8 and 16, NLBAF at 25 and
// FLBAS at 26. Each 4-byte LBA format is copied in order from 128 onward.
std::vector<std::uint8_t> NamespacePage(std::uint8_t nlbaf, std::uint8_t flbas,
                                        const std::vector<std::array<std::uint8_t, 4>>& formats) {
    auto p = Page(4096);
    StoreLe64(p.data() + 0, 244190646);
    StoreLe64(p.data() + 8, 244190640);
    StoreLe64(p.data() + 16, 12345678);
    p[25] = nlbaf;
    p[26] = flbas;
    for (std::size_t i = 0; i < formats.size(); ++i) std::memcpy(p.data() + 128 + 4 * i, formats[i].data(), 4);
    return p;
}

TEST(NvmeData, IdentifyNamespaceFormats) {
    struct Case {
        const char* what;
        std::uint8_t nlbaf;
        std::uint8_t flbas;
        std::vector<std::array<std::uint8_t, 4>> formats;  // MS low, MS high, LBADS, RP
        std::size_t count;
        std::optional<std::uint32_t> blockInUse;
        std::uint16_t metadataInUse;
        bool metadataAtEnd;
    };
    // NLBAF holds the number of formats less one, so NLBAF 1 lists two. The low four bits of FLBAS
    // choose the format in use, and 0x10 marks metadata at the end of the block: 0x13 picks format
    // 3, LBADS 12 with 8 metadata bytes, giving 2^12 = 4096. NLBAF 0xFF is capped at 15, giving 16
    // all-zero formats, of which FLBAS 15 picks the last.
    const Case cases[] = {
        {"512 in use, 4096 offered", 1, 0x00, {{0, 0, 9, 2}, {0, 0, 12, 0}}, 2, 512, 0, false},
        {"4096 in use", 1, 0x01, {{0, 0, 9, 2}, {0, 0, 12, 0}}, 2, 4096, 0, false},
        {"4096 with 8 bytes of metadata at the end", 3, 0x13,
         {{0, 0, 9, 2}, {8, 0, 9, 3}, {0, 0, 12, 0}, {8, 0, 12, 1}}, 4, 4096, 8, true},
        {"one format only", 0, 0x00, {{0, 0, 9, 0}}, 1, 512, 0, false},
        {"FLBAS past the list", 0, 0x05, {{0, 0, 9, 0}}, 1, std::nullopt, 0, false},
        {"NLBAF beyond 15 read as 15", 0xFF, 0x0F, {}, 16, std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        auto page = NamespacePage(c.nlbaf, c.flbas, c.formats);
        const auto ns = DecodeNvmeIdentifyNamespace(page.data(), page.size());
        ASSERT_TRUE(ns.has_value()) << c.what;
        EXPECT_EQ(ns->size, 244190646u) << c.what;
        EXPECT_EQ(ns->capacity, 244190640u) << c.what;
        EXPECT_EQ(ns->used, 12345678u) << c.what;
        EXPECT_EQ(ns->lbaFormats.size(), c.count) << c.what;
        EXPECT_EQ(ns->MetadataAtEndOfBlock(), c.metadataAtEnd) << c.what;
        const auto inUse = ns->CurrentFormat();
        // A block size is expected only where FLBAS picks a listed format with a non-zero LBADS.
        if (c.blockInUse) {
            ASSERT_TRUE(inUse.has_value()) << c.what;
            EXPECT_EQ(inUse->BlockBytes(), *c.blockInUse) << c.what;
            EXPECT_EQ(inUse->metadataSize, c.metadataInUse) << c.what;
        } else if (inUse) {
            // A format that is listed but empty (LBADS 0) has no block size.
            EXPECT_EQ(inUse->BlockBytes(), 0u) << c.what;
        }
        // Only the listed formats are compared. In the capped case the list is empty, and all 16
        // decoded formats come from zero bytes.
        for (std::size_t i = 0; i < c.formats.size(); ++i) {
            EXPECT_EQ(ns->lbaFormats[i].relativePerformance, c.formats[i][3]) << c.what << " format " << i;
        }
        // The page is written back the same (NLBAF beyond 15 comes back as 15).
        if (c.nlbaf > 15) page[25] = 15;
        // NLBAF, FLBAS and every format byte must come back in place, since the whole page is
        // compared.
        EXPECT_EQ(EncodeNvmeIdentifyNamespace(*ns), page) << c.what;
    }
}

TEST(NvmeData, LbaFormatBlockSizeOnlyForSizesAFormatCanHave) {
    // The middle field is the LBADS exponent: 9 gives 2^9 = 512 and 31 gives 2^31 = 0x80000000,
    // the largest that fits 32 bits. 8 would be 256, below 512, and 32 would need 33 bits, so both
    // give 0 like an unset format.
    EXPECT_EQ((NvmeLbaFormat{0, 0, 0}).BlockBytes(), 0u);   // not offered
    EXPECT_EQ((NvmeLbaFormat{0, 8, 0}).BlockBytes(), 0u);   // below 512
    EXPECT_EQ((NvmeLbaFormat{0, 9, 0}).BlockBytes(), 512u);
    EXPECT_EQ((NvmeLbaFormat{0, 31, 0}).BlockBytes(), 0x80000000u);
    EXPECT_EQ((NvmeLbaFormat{0, 32, 0}).BlockBytes(), 0u);  // would overflow
}

// A health log page at its fixed offsets: warning bits at 0, composite temperature at 1, and
// spare, threshold and percentage used at 3..5. Ten 16-byte counters run from 32 to 191, the two
// temperature times sit at 192 and 196, and eight 2-byte sensors run from 200 to 214.
std::vector<std::uint8_t> HealthPage() {
    auto p = Page(512);
    p[0] = kNvmeWarningSpare | kNvmeWarningReadOnly;
    StoreLe16(p.data() + 1, 318);
    p[3] = 7;
    p[4] = 10;
    // 103 shows that percentage used is kept as read, even above 100.
    p[5] = 103;
    Put128(p, 32, 0, 18442301);
    Put128(p, 48, 1, 5);                     // 2^64 + 5
    // Low half all ones with the high half zero: a decoder that carries into or mixes the halves
    // gets this wrong.
    Put128(p, 64, 0, 0xFFFFFFFFFFFFFFFFull);
    // Distinct high and low halves catch a swap of the two 8-byte words.
    Put128(p, 80, 0x0123456789ABCDEFull, 0xFEDCBA9876543210ull);
    Put128(p, 96, 0, 1204);
    Put128(p, 112, 0, 1127);
    Put128(p, 128, 0, 2845);
    Put128(p, 144, 0, 47);
    Put128(p, 160, 0, 3);
    // All 128 bits set, 2^128 - 1, the largest counter, which is printed in decimal below.
    Put128(p, 176, 0xFFFFFFFFFFFFFFFFull, 0xFFFFFFFFFFFFFFFFull);
    StoreLe32(p.data() + 192, 61);
    StoreLe32(p.data() + 196, 0xFFFFFFFFu);
    StoreLe16(p.data() + 200, 311);  // sensor 1
    StoreLe16(p.data() + 214, 330);  // sensor 8; 2..7 not reported
    return p;
}

TEST(NvmeData, HealthLogFieldsAtTheirOffsets) {
    const auto page = HealthPage();
    const auto h = DecodeNvmeHealthLog(page.data(), page.size());
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->criticalWarning, kNvmeWarningSpare | kNvmeWarningReadOnly);
    EXPECT_EQ(h->compositeTemperature, 318);
    EXPECT_EQ(h->availableSpare, 7);
    EXPECT_EQ(h->spareThreshold, 10);
    EXPECT_EQ(h->percentageUsed, 103);
    EXPECT_EQ(h->dataUnitsRead, UInt128(18442301));
    EXPECT_EQ(h->dataUnitsWritten, UInt128(1, 5));
    // 1 * 2^64 + 5 = 18446744073709551616 + 5, so ToDecimal must carry the high half into the
    // digits.
    EXPECT_EQ(ToDecimal(h->dataUnitsWritten), "18446744073709551621");
    EXPECT_EQ(h->hostReadCommands, UInt128(0xFFFFFFFFFFFFFFFFull));
    EXPECT_EQ(h->hostWriteCommands, UInt128(0x0123456789ABCDEFull, 0xFEDCBA9876543210ull));
    EXPECT_EQ(h->controllerBusyTime, UInt128(1204));
    EXPECT_EQ(h->powerCycles, UInt128(1127));
    EXPECT_EQ(h->powerOnHours, UInt128(2845));
    EXPECT_EQ(h->unsafeShutdowns, UInt128(47));
    EXPECT_EQ(h->mediaErrors, UInt128(3));
    EXPECT_EQ(ToDecimal(h->errorLogEntries), "340282366920938463463374607431768211455");
    EXPECT_EQ(h->warningTemperatureTime, 61u);
    EXPECT_EQ(h->criticalTemperatureTime, 0xFFFFFFFFu);
    const std::array<std::uint16_t, 8> sensors{311, 0, 0, 0, 0, 0, 0, 330};
    // Sensor 1 sits at 200 and sensor 8 at 200 + 7 * 2 = 214; sensors that are not reported decode
    // as 0.
    EXPECT_EQ(h->temperatureSensors, sensors);
    EXPECT_EQ(EncodeNvmeHealthLog(*h), page);
}

// A page with only the temperature and the spare set decodes with no warning bits, zero sensors
// and zero counters.
TEST(NvmeData, HealthLogWithoutSensorsOrWarnings) {
    auto page = Page(512);
    StoreLe16(page.data() + 1, 300);
    page[3] = 100;
    const auto h = DecodeNvmeHealthLog(page.data(), page.size());
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->criticalWarning, 0);
    EXPECT_EQ(h->compositeTemperature, 300);
    for (std::uint16_t sensor : h->temperatureSensors) EXPECT_EQ(sensor, 0);
    EXPECT_EQ(h->dataUnitsRead, UInt128());
}

// Each decoder must refuse null input even with a large enough size, and must refuse a buffer one
// byte short without reading past it.
TEST(NvmeData, ShortInputGivesNothingAndIsNotReadPastItsEnd) {
    struct Case {
        const char* what;
        std::size_t needed;
        std::function<bool(const std::uint8_t*, std::size_t)> decodes;
    };
    const Case cases[] = {
        {"controller", 4096,
         [](const std::uint8_t* p, std::size_t n) { return DecodeNvmeIdentifyController(p, n).has_value(); }},
        {"namespace", 4096,
         [](const std::uint8_t* p, std::size_t n) { return DecodeNvmeIdentifyNamespace(p, n).has_value(); }},
        {"health", 512, [](const std::uint8_t* p, std::size_t n) { return DecodeNvmeHealthLog(p, n).has_value(); }},
        {"answer", 48, [](const std::uint8_t* p, std::size_t n) { return ReadProtocolDataAnswer(p, n).has_value(); }},
        {"query", 48, [](const std::uint8_t* p, std::size_t n) { return ReadProtocolQuery(p, n).has_value(); }},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.decodes(nullptr, 0)) << c.what;
        EXPECT_FALSE(c.decodes(nullptr, c.needed)) << c.what;
        // Exactly `needed - 1` bytes on the heap: a read past them is one
        // past the allocation, which the sanitizer builds catch.
        std::vector<std::uint8_t> bytes(c.needed - 1, 0);
        // The two 48-byte records get a protocol-specific property in their first word and a data
        // offset of 40 at 8 + 16, so the refusal rests on the 47-byte length rather than on those
        // fields.
        if (c.needed == 48) {
            StoreLe32(bytes.data(), kStorageAdapterProtocolSpecificProperty);
            StoreLe32(bytes.data() + 8 + 16, 40);
        }
        EXPECT_FALSE(c.decodes(bytes.data(), bytes.size())) << c.what;
    }
}

TEST(NvmeData, QueryRecordsAreByteExact) {
    // Identify Controller: property 49, QueryType 0, then the 40-byte
    // record: NVMe, Identify, CNS 1, nsid 0, data at 40, 4096 bytes.
    const auto identify = WriteProtocolQuery(NvmeIdentifyQuery(kNvmeCnsController, 0));
    // 48 header bytes, then a zeroed 4096-byte buffer for the page that comes back.
    ASSERT_EQ(identify.size(), 48u + 4096u);
    const std::uint8_t identifyHead[48] = {
        49, 0, 0, 0,  0, 0, 0, 0,                                 // PropertyId, QueryType
        3, 0, 0, 0,   1, 0, 0, 0,   1, 0, 0, 0,   0, 0, 0, 0,      // protocol, data type, CNS, nsid
        40, 0, 0, 0,  0, 0x10, 0, 0, 0, 0, 0, 0,                   // offset, length, fixed data
        0, 0, 0, 0,   0, 0, 0, 0,   0, 0, 0, 0};                   // SubValue2..4
    EXPECT_TRUE(std::equal(std::begin(identifyHead), std::end(identifyHead), identify.begin()));
    EXPECT_TRUE(std::all_of(identify.begin() + 48, identify.end(), [](std::uint8_t b) { return b == 0; }));

    // Identify Namespace 1 goes to the device property.
    const auto ns = WriteProtocolQuery(NvmeIdentifyQuery(kNvmeCnsNamespace, 1));
    // Namespace 1 changes the property from 49 to 50, the CNS at 16 to 0 and the namespace id at
    // 20 to 1.
    EXPECT_EQ(LoadLe32(ns.data()), 50u);
    EXPECT_EQ(LoadLe32(ns.data() + 16), 0u);
    EXPECT_EQ(LoadLe32(ns.data() + 20), 1u);

    // The health log of the whole controller: adapter property, log page,
    // id 2, offset 0, 512 bytes.
    const auto log = WriteProtocolQuery(NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 512));
    // 48 + 512: the data buffer is sized from the length passed in.
    ASSERT_EQ(log.size(), 48u + 512u);
    // Read as little-endian words: 49 at 0, protocol 3 at 8, data type 2 at 12, log id 2 at 16, 0
    // at 20, data offset 40 at 24 and 0x200 = 512 at 28. Only these first 32 bytes are compared.
    const std::uint8_t logHead[32] = {49, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,
                                      2,  0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0, 2, 0, 0};
    EXPECT_TRUE(std::equal(std::begin(logHead), std::end(logHead), log.begin()));
    // The log of the opened disk's namespace: the device property.
    EXPECT_EQ(LoadLe32(WriteProtocolQuery(NvmeLogPageQuery(kNvmeLogHealth, 1, 512)).data()), 50u);
}

TEST(NvmeData, QueryRoundTripAndWhatTheReaderRefuses) {
    // Every request field gets its own value, and requestSubValue is set above 255, so a swapped
    // field or one stored in too few bytes fails the round trip.
    ProtocolQuery query = NvmeLogPageQuery(kNvmeLogHealth, 1, 512);
    query.data.requestSubValue = 0x100;
    query.data.requestSubValue2 = 7;
    query.data.requestSubValue3 = 8;
    query.data.requestSubValue4 = 9;
    query.data.fixedReturnData = 10;
    auto bytes = WriteProtocolQuery(query);
    const auto read = ReadProtocolQuery(bytes.data(), bytes.size());
    ASSERT_TRUE(read.has_value());
    // Namespace 1 puts the query on the device property, as in the previous test.
    EXPECT_EQ(read->propertyId, kStorageDeviceProtocolSpecificProperty);
    const ProtocolSpecificData& d = read->data;
    EXPECT_EQ(d.protocolType, kProtocolTypeNvme);
    EXPECT_EQ(d.dataType, kNvmeDataTypeLogPage);
    EXPECT_EQ(d.requestValue, kNvmeLogHealth);
    EXPECT_EQ(d.requestSubValue, 0x100u);
    EXPECT_EQ(d.dataOffset, 40u);
    EXPECT_EQ(d.dataLength, 512u);
    EXPECT_EQ(d.fixedReturnData, 10u);
    EXPECT_EQ(d.requestSubValue2, 7u);
    EXPECT_EQ(d.requestSubValue3, 8u);
    EXPECT_EQ(d.requestSubValue4, 9u);
    // The header alone is enough.
    EXPECT_TRUE(ReadProtocolQuery(bytes.data(), 48).has_value());
    // Another property, or another query type, is not a protocol query.
    StoreLe32(bytes.data(), kStorageDeviceProperty);
    EXPECT_FALSE(ReadProtocolQuery(bytes.data(), bytes.size()).has_value());
    StoreLe32(bytes.data(), kStorageAdapterProtocolSpecificProperty);
    // QueryType 1 at offset 4 is refused even with an accepted property.
    StoreLe32(bytes.data() + 4, 1);  // PropertyExistsQuery
    EXPECT_FALSE(ReadProtocolQuery(bytes.data(), bytes.size()).has_value());
}

TEST(NvmeData, AnswerRoundTripAndItsBounds) {
    const ProtocolQuery query = NvmeIdentifyQuery(kNvmeCnsController, 0);
    const auto page = ControllerPage();
    // The answer is 8 bytes of Version and Size, both 48, then the 40-byte protocol record from 8,
    // then the page. The data offset of 40 counts from byte 8, so the page starts at 48.
    const auto answer = WriteProtocolDataAnswer(query.data, page);
    ASSERT_EQ(answer.size(), 48u + 4096u);
    EXPECT_EQ(LoadLe32(answer.data()), 48u);      // Version
    EXPECT_EQ(LoadLe32(answer.data() + 4), 48u);  // Size
    EXPECT_EQ(LoadLe32(answer.data() + 8), kProtocolTypeNvme);
    EXPECT_EQ(LoadLe32(answer.data() + 8 + 16), 40u);
    EXPECT_EQ(LoadLe32(answer.data() + 8 + 20), 4096u);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), answer.begin() + 48));

    const auto read = ReadProtocolDataAnswer(answer.data(), answer.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->header.requestValue, kNvmeCnsController);
    // The data is a view into the answer buffer, not a copy, so it is valid only while that buffer
    // lives.
    EXPECT_EQ(read->data.data(), answer.data() + 48);
    EXPECT_EQ(read->data.size(), 4096u);

    struct Case {
        const char* what;
        std::uint32_t offset;
        std::uint32_t length;
        std::size_t size;
        bool readable;
        std::size_t dataAt;
    };
    // Filler 0xAB fills everything but the offset and the length, so those two alone decide. Data
    // starts at 8 + offset and must end within size: 8 + 44 + 16 = 68 is exactly the size, and
    // offset 36 would start inside the record. 8 + 40 + 4096 = 4144 is one past 4143. 0xFFFFFFF0 +
    // 0x20 and 40 + 0xFFFFFFFF both wrap in 32 bits and must not pass as small sums.
    const Case cases[] = {
        {"data further on", 44, 16, 48 + 4 + 16, true, 52},
        {"no data", 40, 0, 48, true, 48},
        {"data overlapping the record", 36, 16, 100, false, 0},
        {"data one byte past the answer", 40, 4096, 48 + 4095, false, 0},
        {"an offset that would wrap", 0xFFFFFFF0u, 0x20, 100, false, 0},
        {"a length that would wrap", 40, 0xFFFFFFFFu, 100, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes(c.size, 0xAB);
        StoreLe32(bytes.data() + 8 + 16, c.offset);
        StoreLe32(bytes.data() + 8 + 20, c.length);
        const auto got = ReadProtocolDataAnswer(bytes.data(), bytes.size());
        ASSERT_EQ(got.has_value(), c.readable) << c.what;
        if (!got) continue;
        // Where readable, the view begins at dataAt, which is 8 + offset into the test's own
        // buffer.
        EXPECT_EQ(got->data.data(), bytes.data() + c.dataAt) << c.what;
        EXPECT_EQ(got->data.size(), c.length) << c.what;
    }
}

}  // namespace
}  // namespace cendrix::platform
