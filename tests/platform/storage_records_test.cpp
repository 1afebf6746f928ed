/*
 * Checks the little-endian records the platform layer writes and reads for storage queries: disk
 * geometry, length, adapter and device descriptors, the SMART version record, device numbers and
 * property queries. Each writer's output is checked at fixed offsets, and each reader must give
 * back what the writer put in. Every reader must refuse a buffer shorter than its record, an empty
 * one or a null pointer, while accepting longer ones. The device descriptor gets the most cases,
 * because its texts are found through offsets inside the answer and must be read only within both
 * its stated Size and the bytes actually handed over.
 */
#include "platform/storage_records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/byte_order.h"
#include "platform/control_codes.h"

namespace cendrix::platform {
namespace {

TEST(StorageRecords, GeometryLengthAndAdapterLayouts) {
    // Cylinders are the length divided by 255 tracks × 63 sectors × sector size: 4000787030016 /
    // (255 × 63 × 4096 = 65,802,240) = 60,800, with the remainder of 10,838,016 bytes dropped.
    const auto geometry = DiskGeometryRecord(4096, 4000787030016ull, false);
    ASSERT_EQ(geometry.size(), 24u);
    EXPECT_EQ(LoadLe64(geometry.data()), 4000787030016ull / (255ull * 63 * 4096));
    EXPECT_EQ(LoadLe32(geometry.data() + 8), 12u);  // fixed medium
    // The sector size is the last field, closing the 24-byte record.
    EXPECT_EQ(LoadLe32(geometry.data() + 20), 4096u);
    // The removable flag alone switches the media type from 12 to 11.
    EXPECT_EQ(LoadLe32(DiskGeometryRecord(512, 1 << 20, true).data() + 8), 11u);

    const auto length = LengthRecord(4000787030016ull);
    ASSERT_EQ(length.size(), 8u);
    EXPECT_EQ(LoadLe64(length.data()), 4000787030016ull);

    const auto adapter = AdapterDescriptorRecord(2097152, 168, 3, 11);
    ASSERT_EQ(adapter.size(), 32u);
    // The record states its own size, 32, at offset 4, ahead of the transfer limits.
    EXPECT_EQ(LoadLe32(adapter.data() + 4), 32u);
    EXPECT_EQ(LoadLe32(adapter.data() + 8), 2097152u);
    EXPECT_EQ(LoadLe32(adapter.data() + 12), 168u);
    // The bus type is a single byte, not a 32-bit field.
    EXPECT_EQ(adapter[24], 11);

    const auto version = SmartVersionRecord();
    ASSERT_EQ(version.size(), 24u);
    EXPECT_EQ(version[3], 0x01);  // the primary channel's master, never a slave
    // Byte 3 is the device map argument, 0x01 when none is given.
    EXPECT_EQ(SmartVersionRecord(0x02)[3], 0x02);

    const auto number = DeviceNumberRecord(7, 3, 2);
    EXPECT_EQ(LoadLe32(number.data()), 7u);
    EXPECT_EQ(LoadLe32(number.data() + 4), 3u);
    // Device type, number and partition follow each other as 32-bit values, in the order they are
    // passed.
    EXPECT_EQ(LoadLe32(number.data() + 8), 2u);
}

TEST(StorageRecords, DeviceDescriptorPointsAtItsTexts) {
    // The vendor text is empty, so its offset field holds 0, the product takes no extra space for
    // it and starts right after the 36-byte header.
    const auto record = DeviceDescriptorRecord({"", "Samsung SSD 860", "RVT01B6Q", "BA C"}, true, 7);
    ASSERT_GE(record.size(), 36u);
    // Size equals the whole record: header, texts and their terminating NULs.
    EXPECT_EQ(LoadLe32(record.data() + 4), record.size());
    EXPECT_EQ(record[10], 1);                    // removable
    EXPECT_EQ(LoadLe32(record.data() + 12), 0u); // no vendor text
    // Reads a NUL-terminated text at the offset stored in `field`; it is called only for fields
    // whose offset is nonzero.
    auto text = [&](std::size_t field) {
        const std::uint32_t offset = LoadLe32(record.data() + field);
        return std::string(reinterpret_cast<const char*>(record.data() + offset));
    };
    EXPECT_EQ(LoadLe32(record.data() + 16), 36u);
    EXPECT_EQ(text(16), "Samsung SSD 860");
    EXPECT_EQ(text(20), "RVT01B6Q");
    EXPECT_EQ(text(24), "BA C");
    // The last text's NUL is the record's final byte.
    EXPECT_EQ(record.back(), 0);
}

TEST(StorageRecords, PropertyQueryRoundTrip) {
    const PropertyQuery cases[] = {
        {kStorageDeviceProperty, 0},
        {kStorageAdapterProperty, 0},
        {kStorageDeviceProperty, 1},  // PropertyExistsQuery
        {0xA1B2C3D4, 0x01020304},
    };
    for (const PropertyQuery& c : cases) {
        const auto record = WritePropertyQuery(c);
        ASSERT_EQ(record.size(), 12u);
        EXPECT_EQ(LoadLe32(record.data()), c.propertyId);
        EXPECT_EQ(LoadLe32(record.data() + 4), c.queryType);
        // The last four bytes are always zero, whatever the query.
        EXPECT_EQ(LoadLe32(record.data() + 8), 0u);  // AdditionalParameters and padding
        const auto read = ReadPropertyQuery(record.data(), record.size());
        ASSERT_TRUE(read) << c.propertyId;
        EXPECT_EQ(read->propertyId, c.propertyId);
        EXPECT_EQ(read->queryType, c.queryType);
    }
}

TEST(StorageRecords, GeometryRoundTrip) {
    struct Case {
        std::uint32_t sectorSize;
        std::uint64_t length;
        bool removable;
    };
    const Case cases[] = {
        {512, 500107862016ull, false}, {4096, 4000787030016ull, false}, {512, 1 << 20, true}, {0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const auto record = DiskGeometryRecord(c.sectorSize, c.length, c.removable);
        const auto read = ReadDiskGeometry(record.data(), record.size());
        ASSERT_TRUE(read);
        EXPECT_EQ(read->bytesPerSector, c.sectorSize);
        EXPECT_EQ(read->mediaType, c.removable ? 11u : 12u);
        EXPECT_EQ(read->tracksPerCylinder, 255u);
        EXPECT_EQ(read->sectorsPerTrack, 63u);
        // The guard against a zero sector size matters only for the {0, 0} case, whose expected
        // cylinder count is 0.
        EXPECT_EQ(read->cylinders, c.length / (255ull * 63 * std::max(c.sectorSize, 1u)));
    }
}

TEST(StorageRecords, LengthAdapterVersionAndDeviceNumberRoundTrip) {
    // The all-ones value checks that all 64 bits survive.
    for (const std::uint64_t length : {0ull, 512ull, 4000787030016ull, 0xFFFFFFFFFFFFFFFFull}) {
        const auto record = LengthRecord(length);
        EXPECT_EQ(ReadLength(record.data(), record.size()), length);
    }

    // Zero, all-ones and mixed values check that each field keeps its full width and its own
    // place.
    const AdapterDescriptor adapters[] = {{2097152, 168, 3, 11}, {65536, 1, 1, 201}, {0, 0, 0, 0},
                                          {0xFFFFFFFF, 0x12345678, 0x1FF, 0xFF}};
    for (const AdapterDescriptor& a : adapters) {
        const auto record = AdapterDescriptorRecord(a.maxTransferBytes, a.maxPhysicalPages, a.alignmentMask,
                                                    a.busType);
        const auto read = ReadAdapterDescriptor(record.data(), record.size());
        ASSERT_TRUE(read) << a.maxTransferBytes;
        EXPECT_EQ(read->maxTransferBytes, a.maxTransferBytes);
        EXPECT_EQ(read->maxPhysicalPages, a.maxPhysicalPages);
        EXPECT_EQ(read->alignmentMask, a.alignmentMask);
        EXPECT_EQ(read->busType, a.busType);
    }

    for (const std::uint8_t map : {0x01, 0x02, 0xAA, 0x00}) {
        const auto record = SmartVersionRecord(map);
        const auto read = ReadSmartVersion(record.data(), record.size());
        ASSERT_TRUE(read) << int{map};
        EXPECT_EQ(read->ideDeviceMap, map);
        // Whatever the map, version and revision read back as 1.
        EXPECT_EQ(read->version, 1);
        EXPECT_EQ(read->revision, 1);
        EXPECT_EQ(read->capabilities, 0x5u);  // IDENTIFY and SMART
    }

    // 0xFFFFFFFF and the mixed patterns show each 32-bit field is kept whole and in its place.
    const DeviceNumber numbers[] = {{7, 0, 1}, {7, 3, 2}, {2, 0xFFFFFFFF, 0}, {0x12345678, 255, 0x9ABCDEF0}};
    for (const DeviceNumber& n : numbers) {
        const auto record = DeviceNumberRecord(n.deviceType, n.number, n.partition);
        ASSERT_EQ(record.size(), 12u);
        const auto read = ReadDeviceNumber(record.data(), record.size());
        ASSERT_TRUE(read) << n.number;
        EXPECT_EQ(read->deviceType, n.deviceType);
        EXPECT_EQ(read->number, n.number);
        EXPECT_EQ(read->partition, n.partition);
    }
}

TEST(StorageRecords, ReadersRefuseAnswersShorterThanTheirRecord) {
    struct Case {
        const char* what;
        std::size_t size;
        std::function<bool(const std::uint8_t*, std::size_t)> read;
    };
    // Each size is that record's length, the smallest buffer its reader must accept.
    const Case cases[] = {
        {"property query", 12, [](auto* p, auto n) { return ReadPropertyQuery(p, n).has_value(); }},
        {"geometry", 24, [](auto* p, auto n) { return ReadDiskGeometry(p, n).has_value(); }},
        {"length", 8, [](auto* p, auto n) { return ReadLength(p, n).has_value(); }},
        {"adapter", 32, [](auto* p, auto n) { return ReadAdapterDescriptor(p, n).has_value(); }},
        {"device descriptor", 36, [](auto* p, auto n) { return ReadDeviceDescriptor(p, n).has_value(); }},
        {"SMART version", 24, [](auto* p, auto n) { return ReadSmartVersion(p, n).has_value(); }},
        {"device number", 12, [](auto* p, auto n) { return ReadDeviceNumber(p, n).has_value(); }},
    };
    // Filled with 0x11 so every field is nonzero; the device descriptor reader must still succeed
    // when its text offsets point past the buffer.
    const std::vector<std::uint8_t> bytes(64, 0x11);
    for (const Case& c : cases) {
        EXPECT_TRUE(c.read(bytes.data(), c.size)) << c.what;
        EXPECT_TRUE(c.read(bytes.data(), bytes.size())) << c.what;
        // One byte short must fail for every record.
        EXPECT_FALSE(c.read(bytes.data(), c.size - 1)) << c.what;
        EXPECT_FALSE(c.read(bytes.data(), 0)) << c.what;
        EXPECT_FALSE(c.read(nullptr, c.size)) << c.what;
    }
}

TEST(StorageRecords, DeviceDescriptorRoundTrip) {
    struct Case {
        DeviceTexts texts;
        bool removable;
        std::uint8_t busType;
    };
    const Case cases[] = {
        {{"", "Samsung SSD 860", "RVT01B6Q", "BA C"}, true, 7},
        {{"ATA", "ST500DM002-1BD142", "KC45", "3ZATBCED"}, false, 11},
        {{"", "", "", ""}, false, 0},
        {{"", "", "", "S"}, true, 17},
        {{"Kingston", "DataTraveler 3.0", "", ""}, true, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.product);
        const auto record = DeviceDescriptorRecord(c.texts, c.removable, c.busType);
        // Read as the record itself, and as the probe reads it: at the start
        // of a larger zeroed buffer.
        std::vector<std::uint8_t> padded(512, 0);
        std::copy(record.begin(), record.end(), padded.begin());
        // The reported size stays the header's value even when 512 bytes are handed over, and the
        // zero padding after the texts changes nothing.
        for (const auto& bytes : {record, padded}) {
            const auto read = ReadDeviceDescriptor(bytes.data(), bytes.size());
            ASSERT_TRUE(read);
            EXPECT_EQ(read->size, record.size());
            EXPECT_EQ(read->removable, c.removable);
            EXPECT_EQ(read->busType, c.busType);
            EXPECT_EQ(read->texts.vendor, c.texts.vendor);
            EXPECT_EQ(read->texts.product, c.texts.product);
            EXPECT_EQ(read->texts.revision, c.texts.revision);
            EXPECT_EQ(read->texts.serial, c.texts.serial);
        }
    }
}

TEST(StorageRecords, DeviceDescriptorTextsStayInsideSizeAndBuffer) {
    // A 64-byte answer whose header says Size 40; "ABCDEFGHIJ..." from 36
    // with no NUL anywhere after the header.
    std::vector<std::uint8_t> answer(64, 0);
    StoreLe32(answer.data() + 4, 40);
    // Byte 36 holds 'A', byte 40 'E' and byte 63 'A' + 27, so each expected text shows exactly
    // which bytes were read.
    for (std::size_t i = 36; i < answer.size(); ++i) answer[i] = static_cast<std::uint8_t>('A' + (i - 36));
    struct Case {
        const char* what;
        std::uint32_t offset;
        std::size_t size;  // bytes handed to the reader
        std::string text;
    };
    // Together the cases end each text at the smaller of Size + 1 and the bytes handed over.
    // Offset 36 with 64 bytes stops after byte 40, giving ABCDE; with 38 bytes it stops at 38,
    // giving AB. An offset of 0 means no text, and an offset at or past the end gives an empty
    // text rather than a failure.
    const Case cases[] = {
        {"no text", 0, 64, ""},
        {"runs up to the byte at Size, that byte included", 36, 64, "ABCDE"},
        {"starts at Size", 40, 64, "E"},
        {"starts past Size", 41, 64, ""},
        {"starts past the buffer", 64, 64, ""},
        {"starts far past the buffer", 0xFFFFFFFF, 64, ""},
        {"the buffer ends before Size", 36, 38, "AB"},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = answer;
        // Puts the same offset in all four text fields, at 12, 16, 20 and 24, so each field is
        // bounded the same way.
        for (const std::size_t field : {12u, 16u, 20u, 24u}) StoreLe32(bytes.data() + field, c.offset);
        const auto read = ReadDeviceDescriptor(bytes.data(), c.size);
        ASSERT_TRUE(read) << c.what;
        EXPECT_EQ(read->texts.vendor, c.text) << c.what;
        EXPECT_EQ(read->texts.product, c.text) << c.what;
        EXPECT_EQ(read->texts.revision, c.text) << c.what;
        EXPECT_EQ(read->texts.serial, c.text) << c.what;
    }

    // A Size beyond the buffer: the buffer's end stops the text.
    StoreLe32(answer.data() + 4, 0xFFFFFFFF);
    // With Size out of reach, the serial text at 60 runs to byte 63, the buffer's last, giving the
    // four bytes 'A' + 24 through 'A' + 27.
    StoreLe32(answer.data() + 24, 60);
    const auto read = ReadDeviceDescriptor(answer.data(), answer.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->texts.serial, "YZ[\\");
}

}  // namespace
}  // namespace cendrix::platform
