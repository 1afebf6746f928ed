/*
 * Checks what the Linux backend reads from a sysfs tree built by FakeSysfs: a disk's bus,
 * removability and transfer limits, its texts, partitions and identity, and which disk and
 * partition a device number belongs to. The parsing of untrusted text is tested hard: device
 * numbers must be strict decimal, and a partition whose start or size cannot be read as a 64-bit
 * byte count is treated as covering the whole disk. PartitionExtent::Overlaps is tested as a
 * half-open range check that must not wrap near 2^64. The VPD page 0x80 serial and page 0x89
 * IDENTIFY data are parsed from raw page bytes.
 */
#include "platform/linux/sysfs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "fake_sysfs.h"
#include "platform/linux/bus_type.h"

namespace cendrix::platform::linux_backend {
namespace {

using cendrix::testing::FakeSysfs;

TEST(Sysfs, FactsOfASataDisk) {
    FakeSysfs fake;
    const DiskFacts facts = ReadDiskFacts(fake.SysRoot(), "sda");
    EXPECT_EQ(facts.busType, kBusSata);
    EXPECT_FALSE(facts.removable);
    EXPECT_EQ(facts.maxTransferBytes, 32767u * 1024u);
    EXPECT_EQ(facts.maxSegments, 168u);
    EXPECT_EQ(ReadDiskFacts(fake.SysRoot(), "nvme0n1").busType, kBusNvme);
    // A loop device is reported as a file-backed virtual bus.
    EXPECT_EQ(ReadDiskFacts(fake.SysRoot(), "loop3").busType, kBusFileBackedVirtual);
    // A link that never negotiated a serial speed is the parallel bus.
    fake.Write("class/ata_link/link1/sata_spd", "<unknown>\n");
    // Rewriting only the link's sata_spd turns sda from kBusSata into kBusAta, so the bus follows
    // that attribute.
    EXPECT_EQ(ReadDiskFacts(fake.SysRoot(), "sda").busType, kBusAta);
}

TEST(Sysfs, TextsOfDisksWithoutIdentifyData) {
    FakeSysfs fake;
    const DeviceTexts scsi = SysfsTexts(fake.SysRoot(), "sda");
    EXPECT_EQ(scsi.vendor, "ATA");
    // The product is cut at 16 characters, where the 40-character model the drive reports through
    // IDENTIFY is kept whole.
    EXPECT_EQ(scsi.product, "WDC WD10EZEX-08W");
    EXPECT_EQ(scsi.revision, "1A01");
    EXPECT_EQ(scsi.serial, "WD-WCC6Y3KZ1234");

    const DeviceTexts nvme = SysfsTexts(fake.SysRoot(), "nvme0n1");
    EXPECT_EQ(nvme.vendor, "");
    EXPECT_EQ(nvme.product, "Samsung SSD 970 EVO Plus 1TB");
    EXPECT_EQ(nvme.revision, "2B2QEXM7");
    EXPECT_EQ(nvme.serial, "S4EWNX0N123456K");

    const DeviceTexts loop = SysfsTexts(fake.SysRoot(), "loop3");
    EXPECT_EQ(loop.vendor + " " + loop.product, "Linux Loop device");
    // A loop device has no serial of its own; its kernel name is used.
    EXPECT_EQ(loop.serial, "loop3");
}

TEST(Sysfs, SerialOfVpdPage80) {
    // Byte 1 is the page code 0x80 and bytes 2 and 3 the length, 10; the two leading spaces of the
    // serial are trimmed.
    EXPECT_EQ(SerialFromVpd80(std::string("\x00\x80\x00\x0A  ZC11ABCD", 14)), "ZC11ABCD");
    EXPECT_EQ(SerialFromVpd80(std::string("\x00\x80\x00\x04" "ABCDEFGH", 12)), "ABCD");  // no further than its length
    EXPECT_EQ(SerialFromVpd80(std::string("\x00\x83\x00\x04" "ABCD", 8)), "");            // another page
    // A header cut after two bytes has no length field, which gives an empty serial rather than a
    // read past the end.
    EXPECT_EQ(SerialFromVpd80(std::string("\x00\x80", 2)), "");
}

TEST(Sysfs, LocatesPartitionsOnTheirDisks) {
    FakeSysfs fake;
    const auto partition = LocateBlockDevice(fake.SysRoot(), 8, 1);
    ASSERT_TRUE(partition);
    EXPECT_EQ(partition->disk, "sda");
    EXPECT_EQ(partition->partition, 1u);
    EXPECT_EQ(partition->name, "sda1");
    // Device 259:7 belongs to the second partition of loop3, not to a disk of its own.
    const auto loopPart = LocateBlockDevice(fake.SysRoot(), 259, 7);
    ASSERT_TRUE(loopPart);
    EXPECT_EQ(loopPart->disk, "loop3");
    EXPECT_EQ(loopPart->partition, 2u);
    // The whole disk's own device number gives partition 0.
    const auto whole = LocateBlockDevice(fake.SysRoot(), 7, 3);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->disk, "loop3");
    EXPECT_EQ(whole->partition, 0u);
    EXPECT_FALSE(LocateBlockDevice(fake.SysRoot(), 9, 9));
}

TEST(Sysfs, PartitionsAndWhereTheyLie) {
    FakeSysfs fake;
    const auto sda = ReadPartitions(fake.SysRoot(), "sda");
    ASSERT_EQ(sda.size(), 1u);
    EXPECT_EQ(sda[0].name, "sda1");
    EXPECT_EQ(sda[0].major, 8u);
    EXPECT_EQ(sda[0].minor, 1u);
    // Start and length are in bytes: the length is the sector count times 512.
    EXPECT_EQ(sda[0].start, 1048576u);
    EXPECT_EQ(sda[0].length, 8589934592ull * 512);
    const auto loop = ReadPartitions(fake.SysRoot(), "loop3");
    ASSERT_EQ(loop.size(), 1u);
    const PartitionExtent& p = loop[0];
    EXPECT_EQ(p.start, 32u << 20);
    EXPECT_EQ(p.length, 32u << 20);
    // Overlaps treats p as the half-open range [32 MiB, 64 MiB): a write that ends where p begins,
    // or begins where it ends, does not touch it.
    EXPECT_FALSE(p.Overlaps(0, 32u << 20));            // ends where it begins
    // A 1024-byte write from 512 bytes before p's start crosses into its first sector.
    EXPECT_TRUE(p.Overlaps((32u << 20) - 512, 1024));
    EXPECT_TRUE(p.Overlaps((64u << 20) - 512, 512));
    EXPECT_FALSE(p.Overlaps(64u << 20, 4096));          // begins where it ends
    // A write of zero bytes never overlaps, even inside the partition.
    EXPECT_FALSE(p.Overlaps(33u << 20, 0));
    EXPECT_TRUE(ReadPartitions(fake.SysRoot(), "nvme0n1").empty());
}

// Start and size come from sysfs as text; one that is no byte count a
// 64-bit offset can hold makes the partition span the whole disk, so that
// a write is never waved through because of a number that did not parse.
TEST(Sysfs, PartitionsWithNumbersThatDoNotFit) {
    constexpr std::uint64_t kAll = ~std::uint64_t{0};
    struct Case {
        const char* name;
        const char* dev;
        const char* start;  // nullptr: no such attribute
        const char* size;
        unsigned major;
        unsigned minor;
        std::uint64_t startBytes;
        std::uint64_t lengthBytes;
    };
    // Trace of the boundary: 36028797018963967 is 2^55 - 1 sectors, and times 512 is 2^64 - 512
    // bytes, the last start that fits; one sector more is 2^64. Any start or size that is not
    // plain decimal, or that overflows, gives start 0 and length kAll. A bad device number only
    // zeroes major and minor; the extent is kept.
    const Case cases[] = {
        {"loop3p3", "259:8", "2048", "4096", 259, 8, 2048 * 512, 4096 * 512},
        {"loop3p4", "259:9", "36028797018963967", "1", 259, 9, 36028797018963967ull * 512, 512},  // last that fits
        {"loop3p5", "259:10", "36028797018963968", "1", 259, 10, 0, kAll},   // 2^55 sectors: 2^64 bytes
        {"loop3p6", "259:11", "2048", "36028797018963968", 259, 11, 0, kAll},
        {"loop3p7", "259:12", "99999999999999999999", "8", 259, 12, 0, kAll},  // beyond 64 bits
        {"loop3p8", "259:13", "-1", "8", 259, 13, 0, kAll},
        {"loop3p9", "259:14", "+2048", "8", 259, 14, 0, kAll},
        {"loop3p10", "259:15", " 2048", "8", 259, 15, 0, kAll},
        {"loop3p11", "259:16", "2048", "8x", 259, 16, 0, kAll},
        {"loop3p12", "259:17", "", "8", 259, 17, 0, kAll},
        {"loop3p13", "259:18", "0x800", "8", 259, 18, 0, kAll},
        {"loop3p14", "259:19", nullptr, "8", 259, 19, 0, kAll},
        {"loop3p15", "259:99999999999", "2048", "8", 0, 0, 2048 * 512, 8 * 512},
        {"loop3p16", "x:20", "2048", "8", 0, 0, 2048 * 512, 8 * 512},
    };
    FakeSysfs fake;
    const QString loop = FakeSysfs::kLoopPath;
    for (const Case& c : cases) {
        const QString base = loop + "/" + c.name;
        // Every case is written as partition 3; the partitions are told apart by name alone.
        fake.Write(base + "/partition", "3\n");
        fake.Write(base + "/dev", QByteArray(c.dev) + "\n");
        if (c.start != nullptr) fake.Write(base + "/start", QByteArray(c.start) + "\n");
        fake.Write(base + "/size", QByteArray(c.size) + "\n");
    }
    const auto partitions = ReadPartitions(fake.SysRoot(), "loop3");
    // The fake already holds loop3p2, hence one more than the table.
    ASSERT_EQ(partitions.size(), std::size(cases) + 1);  // and loop3p2
    for (const Case& c : cases) {
        const auto it = std::find_if(partitions.begin(), partitions.end(),
                                     [&](const PartitionExtent& p) { return p.name == c.name; });
        ASSERT_NE(it, partitions.end()) << c.name;
        EXPECT_EQ(it->major, c.major) << c.name;
        EXPECT_EQ(it->minor, c.minor) << c.name;
        EXPECT_EQ(it->start, c.startBytes) << c.name;
        EXPECT_EQ(it->length, c.lengthBytes) << c.name;
        // An extent spanning everything must overlap both the first and the last sector of the
        // 64-bit range.
        if (c.lengthBytes == kAll) {
            EXPECT_TRUE(it->Overlaps(0, 512)) << c.name;
            EXPECT_TRUE(it->Overlaps(kAll - 512, 512)) << c.name;
        }
    }
}

// Extents and writes near the end of the 64-bit range: no sum may wrap.
TEST(Sysfs, OverlapsAtTheEndOfTheRange) {
    constexpr std::uint64_t kAll = ~std::uint64_t{0};
    struct Case {
        std::uint64_t start;
        std::uint64_t length;
        std::uint64_t offset;
        std::uint64_t count;
        bool overlaps;
    };
    // The first extent ends at 2^64, a sum no uint64 holds, so the end cannot simply be computed
    // as start plus length.
    const Case cases[] = {
        {kAll - 1023, 1024, kAll - 511, 512, true},     // the partition ends at 2^64
        {kAll - 1023, 1024, kAll - 2047, 1024, false},  // ends where it begins
        {kAll - 1023, 1024, kAll - 2047, 1025, true},
        {0, kAll, kAll - 1, 1, true},
        {0, kAll, 0, 1, true},
        {0, kAll, 4096, 0, false},
        {1 << 20, 1 << 20, kAll - 511, 1024, false},  // the write's end wraps past 0
        {1 << 20, 1 << 20, 0, kAll, true},
        {1 << 20, 1 << 20, (2 << 20) - 1, kAll, true},
        {1 << 20, 1 << 20, 2 << 20, kAll, false},
    };
    for (const Case& c : cases) {
        const PartitionExtent p{"p", 0, 0, c.start, c.length};
        EXPECT_EQ(p.Overlaps(c.offset, c.count), c.overlaps)
            << c.start << "+" << c.length << " against " << c.offset << "+" << c.count;
    }
}

// A device number is "MAJOR:MINOR" in decimal and nothing else.
TEST(Sysfs, DeviceNumbers) {
    struct Case {
        const char* text;
        bool valid;
        unsigned major;
        unsigned minor;
    };
    // Only two unsigned decimal numbers joined by one colon pass: no sign, space, newline, hex
    // prefix, third field or value above 4294967295.
    const Case cases[] = {
        {"7:3", true, 7, 3},
        {"0:0", true, 0, 0},
        {"259:65535", true, 259, 65535},
        {"4294967295:4294967295", true, 4294967295u, 4294967295u},
        {"4294967296:1", false, 0, 0},  // 0:1 if cut to 32 bits
        {"7:4294967296", false, 0, 0},
        {"7:99999999999999999999", false, 0, 0},
        {"", false, 0, 0},
        {"7", false, 0, 0},
        {":3", false, 0, 0},
        {"7:", false, 0, 0},
        {"-7:3", false, 0, 0},
        {"+7:3", false, 0, 0},
        {"7:-3", false, 0, 0},
        {" 7:3", false, 0, 0},
        {"7 :3", false, 0, 0},
        {"7: 3", false, 0, 0},
        {"7:3 ", false, 0, 0},
        {"7:3\n", false, 0, 0},
        {"7:3x", false, 0, 0},
        {"7::3", false, 0, 0},
        {"7:3:1", false, 0, 0},
        {"0x7:3", false, 0, 0},
        {"7.0:3", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto numbers = ParseDevNumbers(c.text);
        ASSERT_EQ(numbers.has_value(), c.valid) << '"' << c.text << '"';
        if (!numbers) continue;
        EXPECT_EQ(numbers->major, c.major) << c.text;
        EXPECT_EQ(numbers->minor, c.minor) << c.text;
    }
}

// The fuzzer's case: a libata disk whose port number fits no integer. The
// facts are read without an exception, and a number cut to fit (which
// would be port 1, a link that never negotiated a serial speed) is not
// taken for the port.
TEST(Sysfs, FactsOfADiskOnAnOutsizedAtaPort) {
    struct Case {
        const char* element;
        std::uint8_t bus;
    };
    // 4294967297 is 2^32 + 1 and 18446744073709551617 is 2^64 + 1, so cut to 32 or 64 bits both
    // become 1; the table expects kBusSata for them, not port 1's kBusAta.
    const Case cases[] = {
        {"ata1", kBusAta},  // the link of port 1 is read
        {"ata4294967297", kBusSata},
        {"ata18446744073709551617", kBusSata},
        {"ata99999999999999999999", kBusSata},
    };
    for (const Case& c : cases) {
        FakeSysfs fake;
        // Port 1's link is made to look parallel, so any read that lands on port 1 would report
        // kBusAta.
        fake.Write("class/ata_link/link1/sata_spd", "<unknown>\n");
        const QString path = QStringLiteral("devices/pci0000:00/0000:00:1f.5/%1/host9/target9:0:0/9:0:0:0/block/sdk")
                                 .arg(QString::fromLatin1(c.element));
        fake.Write(path + "/dev", "8:160\n");
        // sys/block/sdk points into the device path that carries the ata element, which is where
        // the port number is read from.
        fake.Link("sys/block/sdk", "../" + path);
        DiskFacts facts;
        EXPECT_NO_THROW(facts = ReadDiskFacts(fake.SysRoot(), "sdk")) << c.element;
        EXPECT_EQ(facts.busType, c.bus) << c.element;
    }
}

TEST(Sysfs, IdentifyDataOfTheAtaInformationPage) {
    // A 572-byte page: 60 bytes come before the 512 bytes of IDENTIFY data, which start at byte
    // 60.
    std::string page(572, '\0');
    page[1] = static_cast<char>(0x89);
    page[3] = static_cast<char>(0x38);  // 568 bytes follow the header
    page[56] = static_cast<char>(0xEC);
    // The IDENTIFY bytes are i * 3 cut to 8 bits, so sector[1] is 3 and sector[511] is 1533 mod
    // 256 = 253.
    for (int i = 0; i < 512; ++i) page[60 + i] = static_cast<char>(i * 3);
    std::uint8_t sector[512] = {};
    ASSERT_TRUE(IdentifyFromVpd89(page, sector));
    EXPECT_EQ(sector[0], 0);
    EXPECT_EQ(sector[1], 3);
    EXPECT_EQ(sector[511], static_cast<std::uint8_t>(511 * 3));
    // A page one byte short of the full 512 bytes of data is refused, as is a page whose code byte
    // is not 0x89.
    EXPECT_FALSE(IdentifyFromVpd89(page.substr(0, 571), sector));
    page[1] = static_cast<char>(0x80);
    EXPECT_FALSE(IdentifyFromVpd89(page, sector));
}

TEST(Sysfs, IdentityOfADisk) {
    FakeSysfs fake;
    // The first field of the identity is the disk's device number; for nvme0n1 the second is
    // empty.
    EXPECT_EQ(ReadDiskIdentity(fake.SysRoot(), "loop3"), (DiskIdentity{"7:3", "41"}));
    EXPECT_EQ(ReadDiskIdentity(fake.SysRoot(), "nvme0n1"), (DiskIdentity{"259:0", ""}));
}

}  // namespace
}  // namespace cendrix::platform::linux_backend
