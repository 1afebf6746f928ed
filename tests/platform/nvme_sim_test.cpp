// The simulated machine's answers to the NVMe protocol-specific queries:
// each page is the codec's encoding of the disk's description, byte for
// byte, behind the descriptor the core reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/byte_order.h"
#include "platform/control_codes.h"
#include "platform/nvme_data.h"
#include "platform/sim/demo_machine.h"
#include "platform/win32_errors.h"
#include "sim_world.h"

namespace cendrix::platform {
namespace {

using sim_test::MakeDisk;
using sim_test::SimWorld;

// Drive() is called twice: once to describe the simulated disk and once to compute the pages the
// test expects, so both sides see equal values. The controller claims three namespaces but defines
// only ids 1 and 3, which is why asking for namespace 2 is refused with kErrorIoDevice.
sim::NvmeDrive Drive() {
    sim::NvmeDrive d;
    d.controller.vendorId = 0x1C5C;
    d.controller.model = "SK hynix PC711";
    d.controller.serial = "CY0AN1234567890AB";
    d.controller.firmware = "41002131";
    d.controller.namespaceCount = 3;
    d.controller.oacs = kNvmeOacsFormatNvm;
    sim::NvmeNamespace one;
    one.id = 1;
    one.identify.size = 200000;
    one.identify.capacity = 200000;
    one.identify.used = 1000;
    one.identify.lbaFormats = {{0, 9, 0}, {0, 12, 0}};
    // Namespace 3 is a copy of namespace 1 that differs in flbas and size, so an answer taken from
    // the wrong namespace cannot match the expected encoding.
    sim::NvmeNamespace three = one;
    three.id = 3;
    three.identify.flbas = 1;
    three.identify.size = 25000;
    // The order matters: index 0 holds id 1 and index 1 holds id 3, and the test reads
    // drive.namespaces[1] for id 3.
    d.namespaces = {one, three};
    d.namespaceId = 1;
    // The set fields make the encoded health page differ from an empty log, so the whole-page and
    // partial-page comparisons check real content.
    NvmeHealthLog h;
    h.criticalWarning = kNvmeWarningTemperature;
    h.compositeTemperature = 345;
    h.dataUnitsWritten = UInt128(2, 77);
    h.temperatureSensors[0] = 340;
    d.health = h;
    return d;
}

// Disk 0 carries the NVMe description, and namespace 1's size of 200000 equals its 200000 sectors.
// Disk 1 has none, so it serves as the disk that refuses every NVMe query.
sim::Machine Machine() {
    sim::Disk nvme = MakeDisk(0, 200000, 512, 17);
    nvme.nvme = Drive();
    return sim::Machine{{nvme, MakeDisk(1)}, {}};
}

// The result of one DeviceIoControl call: error holds GetLastError only when ok is false, and
// bytes is the whole output buffer, of which only the first returned bytes were written.
struct Answer {
    bool ok = false;
    std::uint32_t error = 0;
    std::uint32_t returned = 0;
    std::vector<std::uint8_t> bytes;
};

// By default the output buffer is as large as the encoded request, so the query's own data length
// sets the room for the answer. A nonzero outSize overrides that to test short buffers, such as 48
// + 4095, which is one byte short.
Answer Ask(sim::SimStorage& s, Handle h, const ProtocolQuery& query, std::size_t outSize = 0) {
    const auto request = WriteProtocolQuery(query);
    Answer a;
    a.bytes.assign(outSize == 0 ? request.size() : outSize, 0);
    a.ok = s.DeviceIoControl(h, kIoctlStorageQueryProperty, request.data(), static_cast<std::uint32_t>(request.size()),
                             a.bytes.data(), static_cast<std::uint32_t>(a.bytes.size()), &a.returned);
    a.error = a.ok ? 0 : s.GetLastError();
    return a;
}

// The data of an answer, or an empty list when it cannot be read.
std::vector<std::uint8_t> Data(const Answer& a) {
    // Only the returned bytes are parsed. An empty result never equals a non-empty encoding, so an
    // unreadable answer makes the comparison fail.
    const auto read = ReadProtocolDataAnswer(a.bytes.data(), a.returned);
    return read ? std::vector<std::uint8_t>(read->data.begin(), read->data.end()) : std::vector<std::uint8_t>{};
}

// Builds \\.\PhysicalDriveN from a single digit and opens it for reading, shared for reads and
// writes.
Handle OpenDisk(sim::SimStorage& s, char16_t digit) {
    std::u16string path = u"\\\\.\\PhysicalDrive";
    path += digit;
    return s.CreateFileW(path, kGenericRead, kShareRead | kShareWrite, kOpenExisting, 0);
}

TEST(SimNvme, PagesAreTheEncodingsOfTheDescription) {
    SimWorld world(Machine());
    auto& s = world.Storage();
    const Handle h = OpenDisk(s, u'0');
    ASSERT_NE(h, kInvalidHandle);
    const sim::NvmeDrive drive = Drive();

    const Answer controller = Ask(s, h, NvmeIdentifyQuery(kNvmeCnsController, 0));
    ASSERT_TRUE(controller.ok) << controller.error;
    // The answer is a 48-byte descriptor header followed by the 4096-byte controller page.
    EXPECT_EQ(controller.returned, 48u + 4096u);
    EXPECT_EQ(Data(controller), EncodeNvmeIdentifyController(drive.controller));

    // Namespace 3 by its id; the device property without one names the disk's own.
    EXPECT_EQ(Data(Ask(s, h, NvmeIdentifyQuery(kNvmeCnsNamespace, 3))),
              EncodeNvmeIdentifyNamespace(drive.namespaces[1].identify));
    EXPECT_EQ(Data(Ask(s, h, NvmeIdentifyQuery(kNvmeCnsNamespace, 0))),
              EncodeNvmeIdentifyNamespace(drive.namespaces[0].identify));

    const auto health = EncodeNvmeHealthLog(*drive.health);
    // The health log is the same page whether it is asked for all namespaces or for namespace 1.
    EXPECT_EQ(Data(Ask(s, h, NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 512))), health);
    EXPECT_EQ(Data(Ask(s, h, NvmeLogPageQuery(kNvmeLogHealth, 1, 512))), health);
    // Part of the page: 64 bytes from offset 192.
    ProtocolQuery part = NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 64);
    // requestSubValue carries the offset into the page, so the answer is health[192, 256).
    part.data.requestSubValue = 192;
    EXPECT_EQ(Data(Ask(s, h, part)), std::vector<std::uint8_t>(health.begin() + 192, health.begin() + 256));
    // More than the page: the page.
    EXPECT_EQ(Data(Ask(s, h, NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 4096))), health);
}

TEST(SimNvme, RefusesWhatTheDiskOrTheRequestDoesNotAllow) {
    SimWorld world(Machine());
    auto& s = world.Storage();
    const Handle nvme = OpenDisk(s, u'0');
    const Handle sata = OpenDisk(s, u'1');
    ASSERT_NE(nvme, kInvalidHandle);
    ASSERT_NE(sata, kInvalidHandle);

    ProtocolQuery features = NvmeIdentifyQuery(kNvmeCnsController, 0);
    features.data.dataType = 3;  // NVMeDataTypeFeature
    ProtocolQuery ata = NvmeIdentifyQuery(kNvmeCnsController, 0);
    // protocolType 2 differs from the protocol that NvmeIdentifyQuery sets, so the simulator must
    // reject it.
    ata.data.protocolType = 2;
    struct Case {
        const char* what;
        Handle handle;
        ProtocolQuery query;
        std::size_t outSize;
        std::uint32_t error;
    };
    // Each case names the handle, the query, an optional output size and the error the refusal
    // must set.
    const Case cases[] = {
        {"a disk without NVMe", sata, NvmeIdentifyQuery(kNvmeCnsController, 0), 0, kErrorNotSupported},
        {"a namespace the controller lacks", nvme, NvmeIdentifyQuery(kNvmeCnsNamespace, 2), 0, kErrorIoDevice},
        {"an unknown CNS", nvme, NvmeIdentifyQuery(0x10, 0), 0, kErrorNotSupported},
        {"another log page", nvme, NvmeLogPageQuery(0x01, kNvmeNamespaceAll, 512), 0, kErrorNotSupported},
        {"get features", nvme, features, 0, kErrorNotSupported},
        {"another protocol", nvme, ata, 0, kErrorNotSupported},
        {"no room for the page", nvme, NvmeIdentifyQuery(kNvmeCnsController, 0), 48 + 4095, kErrorInsufficientBuffer},
    };
    // All cases share one SimStorage and its two open handles; c.what labels any failure.
    for (const Case& c : cases) {
        const Answer a = Ask(s, c.handle, c.query, c.outSize);
        EXPECT_FALSE(a.ok) << c.what;
        EXPECT_EQ(a.error, c.error) << c.what;
    }

    // Without a health description the log page is refused.
    sim::Machine machine = Machine();
    // The health description is cleared on a fresh copy of the machine and a second world is built
    // from it, because the first world was already made from an unchanged machine.
    machine.disks[0].nvme->health.reset();
    SimWorld quiet(machine);
    const Handle h = OpenDisk(quiet.Storage(), u'0');
    const Answer a = Ask(quiet.Storage(), h, NvmeLogPageQuery(kNvmeLogHealth, kNvmeNamespaceAll, 512));
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, kErrorNotSupported);
}

TEST(SimNvme, DemoMachineHasAOneTerabyteNvmeSsd) {
    // The folder does not exist, and the test only inspects the returned description.
    const sim::Machine demo = sim::DemoMachine("/nonexistent");
    const auto it = std::find_if(demo.disks.begin(), demo.disks.end(),
                                 [](const sim::Disk& d) { return d.bus == std::uint8_t{17}; });
    ASSERT_NE(it, demo.disks.end());
    ASSERT_TRUE(it->nvme.has_value());
    const sim::NvmeDrive& n = *it->nvme;
    EXPECT_EQ(it->size, 1000204886016);
    EXPECT_EQ(it->sectorSize, 512u);
    EXPECT_EQ(n.controller.model, "Samsung SSD 980 1TB");
    EXPECT_EQ(n.controller.warningTemperature, 355);
    EXPECT_EQ(n.controller.criticalTemperature, 358);
    EXPECT_EQ(n.controller.namespaceCount, 1u);
    ASSERT_EQ(n.namespaces.size(), 1u);
    const NvmeIdentifyNamespace& ns = n.namespaces[0].identify;
    // The namespace size counts 512-byte blocks, so it equals the disk's byte size divided by 512.
    EXPECT_EQ(ns.size * 512, static_cast<std::uint64_t>(it->size));
    ASSERT_EQ(ns.lbaFormats.size(), 2u);
    // The current format uses 512-byte blocks, matching the disk's sectorSize, while format 1
    // offers 4096-byte blocks.
    EXPECT_EQ(ns.CurrentFormat()->BlockBytes(), 512u);
    EXPECT_EQ(ns.lbaFormats[1].BlockBytes(), 4096u);
    ASSERT_TRUE(n.health.has_value());
    EXPECT_GE(n.health->availableSpare, n.health->spareThreshold);
}

}  // namespace
}  // namespace cendrix::platform
