/*
 * Tests ChooseAndOpenDisk on a simulated machine with three disks. The fixture enumerates once and
 * then clears the recorded requests, so each test sees only the requests of its own choice. The
 * name callback records the caption it is given and how many opens had been sent by then, which
 * shows that the disk is named before it is opened. Refusals must leave the selection, the name
 * list and the open requests untouched.
 */
#include "discovery/disk_choice.h"

#include <gtest/gtest.h>

#include "core/text_format.h"
#include "discovery/chooser_rules.h"
#include "discovery/enumeration.h"
#include "platform/win32_errors.h"
#include "support/sim_fixture.h"

namespace cendrix {
namespace {

using namespace testing;
using sim::Request;

// Disk 0 is too small to choose, disk 3 is held by another program (it can
// be probed but not opened for exclusive use), disk 5 is fine.
struct DiskChoice : ::testing::Test {
    DiskChoice() {
        sim::Disk held = MakeDisk(3, 70000);
        // Marking the disk as in use makes the simulated exclusive open fail with a sharing
        // violation, as the refusal test expects.
        held.inUse = true;
        world = std::make_unique<SimWorld>(sim::Machine{{MakeDisk(0, 65534), held, MakeDisk(5, 70000)}, {}});
        EXPECT_TRUE(EnumerateDevices(world->state, world->Storage(), world->logs).Ok());
        // Drops the requests made during enumeration, so open counts start at zero.
        world->Storage().ClearRequests();
    }
    Result<void, DiskChoiceError> Choose(std::uint32_t disk, DiskAccess access) {
        return ChooseAndOpenDisk(world->state, world->Storage(), QLocale::c(),
                                 EntryOfDiskNumber(world->state, disk), access,
                                 [this](const QString& name) {
                                     named << name;
                                     opensWhenNamed = world->Storage().RequestsOf(Request::Kind::Open).size();
                                 });
    }
    std::unique_ptr<SimWorld> world;
    QStringList named;
    // Starts at 99 so that a callback which never runs cannot pass for zero opens.
    std::size_t opensWhenNamed = 99;
};

TEST_F(DiskChoice, OpensTheChosenDiskWithTheAccessAskedFor) {
    const struct {
        DiskAccess access;
        std::uint32_t desiredAccess, share;
    } cases[] = {{DiskAccess::ExclusiveReadWrite, platform::kGenericRead | platform::kGenericWrite, 0},
                 {DiskAccess::SharedRead, platform::kGenericRead, platform::kShareRead}};
    for (const auto& c : cases) {
        // Closes the handle from the previous case and clears its records, so each case checks
        // exactly one open and one name.
        world->state.DeviceHandle.Reset();
        world->Storage().ClearRequests();
        named.clear();
        ASSERT_TRUE(Choose(5, c.access).Ok());
        AppState& state = world->state;
        EXPECT_TRUE(state.DeviceChosen);
        EXPECT_EQ(state.Selected().DeviceNumber, 5u);
        EXPECT_TRUE(state.DeviceHandle.Valid());
        EXPECT_EQ(state.DiskName, DeviceCaption(state.DeviceTables, state.SelectedDevice, QLocale::c()));
        // The name is told before the disk is opened.
        EXPECT_EQ(named, QStringList{state.DiskName});
        EXPECT_EQ(opensWhenNamed, 0u);
        const auto opens = world->Storage().RequestsOf(Request::Kind::Open);
        ASSERT_EQ(opens.size(), 1u);
        // The path carries the true disk number 5, not the number of its table entry.
        EXPECT_EQ(opens[0].path, "\\\\.\\PhysicalDrive5");
        EXPECT_EQ(opens[0].access, c.desiredAccess);
        EXPECT_EQ(opens[0].share, c.share);
        EXPECT_EQ(opens[0].handle, state.DeviceHandle.Get());
    }
}

TEST_F(DiskChoice, RefusesWhatTheChooserRefusesAndReportsARefusedOpen) {
    const Result<void, DiskChoiceError> small = Choose(0, DiskAccess::ExclusiveReadWrite);
    ASSERT_FALSE(small.Ok());
    EXPECT_EQ(small.Error().kind, DiskChoiceError::Kind::TooSmall);
    EXPECT_EQ(small.Error().text, kSmallDiskText);
    // No disk 9 exists, so no table entry is found for it.
    const Result<void, DiskChoiceError> absent = Choose(9, DiskAccess::ExclusiveReadWrite);
    ASSERT_FALSE(absent.Ok());
    EXPECT_EQ(absent.Error().kind, DiskChoiceError::Kind::NoSuchEntry);
    // Neither refusal chose, named or opened anything.
    EXPECT_FALSE(world->state.DeviceChosen);
    EXPECT_EQ(world->state.SelectedDevice, -1);
    EXPECT_TRUE(named.isEmpty());
    EXPECT_TRUE(world->Storage().RequestsOf(Request::Kind::Open).empty());

    const Result<void, DiskChoiceError> refused = Choose(3, DiskAccess::ExclusiveReadWrite);
    ASSERT_FALSE(refused.Ok());
    EXPECT_EQ(refused.Error().kind, DiskChoiceError::Kind::OpenFailed);
    EXPECT_EQ(refused.Error().text,
              kOpenErrorPrefix + QString::fromStdU16String(platform::Win32ErrorText(platform::kErrorSharingViolation)));
    EXPECT_FALSE(world->state.DeviceHandle.Valid());
    // The held disk was still named once before its open was refused. The two earlier refusals
    // named nothing.
    EXPECT_EQ(named.size(), 1);
    EXPECT_EQ(world->Storage().OpenHandleCount(), 1u);  // the other program's only
}

}  // namespace
}  // namespace cendrix
