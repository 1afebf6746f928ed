/*
 * Checks the NVMe transport against a simulated machine. Identify and log-page queries bring back
 * pages that the platform decoders read as the values the machine was built with. Each query goes
 * out as one storage property request, and failures come back as error codes in place of data.
 * TwoDisks builds the machine, and Opened pairs it with a handle to one of its drives.
 */
#include "nvme/nvme_transport.h"

#include <gtest/gtest.h>

#include "platform/control_codes.h"
#include "platform/nvme_data.h"
#include "platform/unique_handle.h"
#include "platform/win32_errors.h"
#include "support/sim_fixture.h"

namespace cendrix {
namespace {

using namespace testing;
namespace p = platform;

// Disk 0 carries an NVMe drive with one namespace of size 200000 and a health log with known
// power-on hours; disk 1 has no NVMe part, so queries to it are refused.
sim::Machine TwoDisks() {
    sim::Disk nvme = MakeDisk(0, 200000, 512, 17);
    sim::NvmeDrive drive;
    drive.controller.model = "KXG60ZNV256G TOSHIBA";
    drive.controller.namespaceCount = 1;
    sim::NvmeNamespace ns;
    ns.identify.size = 200000;
    ns.identify.lbaFormats = {{0, 9, 0}};
    drive.namespaces = {ns};
    p::NvmeHealthLog health;
    health.powerOnHours = p::UInt128(3, 9);
    drive.health = health;
    nvme.nvme = drive;
    return sim::Machine{{nvme, MakeDisk(1)}, {}};
}

struct Opened {
    explicit Opened(std::u16string path) : world(TwoDisks()) {
        handle = p::UniqueHandle(world.Storage(), world.Storage().CreateFileW(path, p::kGenericRead,
                                                                             p::kShareRead | p::kShareWrite,
                                                                             p::kOpenExisting, 0));
    }
    // Declared before handle, so it is built first and destroyed after it; the handle is opened
    // through this world's storage.
    SimWorld world;
    p::UniqueHandle handle;
};

TEST(NvmeTransport, IdentifyAndLogPageBringTheirPages) {
    Opened o(u"\\\\.\\PhysicalDrive0");
    // Controller identify takes namespace 0; the namespace query below asks for namespace 1, the
    // only namespace the drive declares.
    const NvmeData controller = QueryNvmeIdentify(o.world.Storage(), o.handle.Get(), p::kNvmeCnsController, 0);
    ASSERT_TRUE(controller.Ok()) << controller.Error();
    const auto decoded = p::DecodeNvmeIdentifyController(controller->data(), controller->size());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->model, "KXG60ZNV256G TOSHIBA");

    const NvmeData ns = QueryNvmeIdentify(o.world.Storage(), o.handle.Get(), p::kNvmeCnsNamespace, 1);
    ASSERT_TRUE(ns.Ok()) << ns.Error();
    EXPECT_EQ(p::DecodeNvmeIdentifyNamespace(ns->data(), ns->size())->size, 200000u);

    // The health log is read across all namespaces with a 512-byte length, and its decoded
    // power-on hours must equal the UInt128 set in TwoDisks.
    const NvmeData log = QueryNvmeLogPage(o.world.Storage(), o.handle.Get(), p::kNvmeLogHealth,
                                          p::kNvmeNamespaceAll, 512);
    ASSERT_TRUE(log.Ok()) << log.Error();
    ASSERT_EQ(log->size(), 512u);
    EXPECT_EQ(p::DecodeNvmeHealthLog(log->data(), log->size())->powerOnHours, p::UInt128(3, 9));

    // Each went out as one protocol-specific property query.
    const auto requests = o.world.Storage().RequestsOf(sim::Request::Kind::Control, p::kIoctlStorageQueryProperty);
    // Three queries give three requests; index 2 is the log page, whose output size leaves 48
    // bytes ahead of the 512-byte page.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(p::ReadProtocolQuery(requests[2].input.data(), requests[2].input.size())->propertyId,
              p::kStorageAdapterProtocolSpecificProperty);
    EXPECT_EQ(requests[2].outSize, 48u + 512u);
}

TEST(NvmeTransport, HandsBackTheErrorCode) {
    {
        // Disk 1 has no NVMe drive, so the transport reports not supported.
        Opened sata(u"\\\\.\\PhysicalDrive1");
        const NvmeData data = QueryNvmeIdentify(sata.world.Storage(), sata.handle.Get(), p::kNvmeCnsController, 0);
        ASSERT_FALSE(data.Ok());
        EXPECT_EQ(data.Error(), p::kErrorNotSupported);
    }
    {
        Opened nvme(u"\\\\.\\PhysicalDrive0");
        // Namespace 7 is not among the drive's namespaces and fails as a device error; handle
        // 0x7777 was never opened and fails as an invalid handle.
        const NvmeData data = QueryNvmeIdentify(nvme.world.Storage(), nvme.handle.Get(), p::kNvmeCnsNamespace, 7);
        ASSERT_FALSE(data.Ok());
        EXPECT_EQ(data.Error(), p::kErrorIoDevice);
        const NvmeData closed = QueryNvmeLogPage(nvme.world.Storage(), 0x7777, p::kNvmeLogHealth, 1, 512);
        ASSERT_FALSE(closed.Ok());
        EXPECT_EQ(closed.Error(), p::kErrorInvalidHandle);
    }
    {
        // An answer cut inside its data does not pass as the data.
        sim::Machine m = TwoDisks();
        // The answer stops 100 bytes into the 512-byte page asked for, so the query must fail
        // instead of handing back a short page.
        m.disks[0].answerBytes[p::kIoctlStorageQueryProperty] = 48 + 100;
        SimWorld world(m);
        p::UniqueHandle handle(world.Storage(), world.Storage().CreateFileW(u"\\\\.\\PhysicalDrive0", p::kGenericRead,
                                                                            p::kShareRead | p::kShareWrite,
                                                                            p::kOpenExisting, 0));
        const NvmeData data = QueryNvmeLogPage(world.Storage(), handle.Get(), p::kNvmeLogHealth, 1, 512);
        ASSERT_FALSE(data.Ok());
        EXPECT_EQ(data.Error(), p::kErrorGenFailure);
    }
}

}  // namespace
}  // namespace cendrix
