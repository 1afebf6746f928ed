/*
 * Tests LockDiskVolumes and ReleaseDiskVolumes against a simulated machine. The lock call queries
 * each lettered volume and picks those that the test treats as belonging to the given disk number.
 * For each one it opens a handle and sends lock, dismount and extended-access controls, keeping
 * the held handles in state.LockedVolumeHandles. Release closes those handles and empties the
 * list. The checks read the simulator's recorded requests, its lock and handle counts, and the
 * format pane in quiet and debug modes. Parameterized cases spoil the second volume to show which
 * earlier locks survive a refused step.
 */
#include "format/volume_lock.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

#include "platform/control_codes.h"
#include "support/sim_fixture.h"

namespace cendrix {
namespace {

using namespace testing;
using sim::Request;

// C: and D: on disk 0, an optical drive that claims device number 0, a
// drive that does not answer its query, and E: on disk 1.
sim::Machine Machine() {
    // Device type 2 with device number 0 is matched by number but must not be locked for disk 0,
    // so the device number alone does not decide.
    sim::Volume optical{"F:", 2, 0, 0};
    // G: has the right type and number, but its open fails, so it is never found and never locked.
    sim::Volume silent{"G:", 7, 0, 3};
    silent.openFails = true;
    // The volumes are listed out of letter order; the debug narration and the lock opens both
    // follow this list order, not the alphabet.
    return sim::Machine{{MakeDisk(0), MakeDisk(1)},
                        {{"C:", 7, 0, 1}, optical, silent, {"D:", 7, 0, 2}, {"E:", 7, 1, 1}}};
}

TEST(LockDiskVolumes, LocksAndDismountsExactlyTheVolumesOfTheDiskUntilTheRelease) {
    SimWorld world(Machine());
    sim::SimStorage& sim = world.Storage();
    ASSERT_TRUE(LockDiskVolumes(world.state, sim, world.logs, 0));

    EXPECT_EQ(world.state.LockedVolumeHandles.size(), 2u);
    for (const char* name : {"C:", "D:"}) {
        EXPECT_TRUE(sim.VolumeLocked(name)) << name;
        EXPECT_TRUE(sim.VolumeDismounted(name)) << name;
    }
    for (const char* name : {"E:", "F:", "G:"}) EXPECT_FALSE(sim.VolumeLocked(name)) << name;
    // Without debug mode a successful lock writes nothing at all.
    EXPECT_TRUE(world.view.Lines(Pane::Format).isEmpty());

    // The lock opens ask for reading with both sharing bits; each held
    // volume got lock, dismount and extended access, in that order.
    std::vector<Request> lockOpens;
    // Query opens ask for access 0; only the lock opens ask for real access, so a non-zero access
    // picks them out.
    for (const Request& r : sim.RequestsOf(Request::Kind::Open)) {
        if (r.access != 0) lockOpens.push_back(r);
    }
    ASSERT_EQ(lockOpens.size(), 2u);
    EXPECT_EQ(lockOpens[0].path, "\\\\.\\C:");
    EXPECT_EQ(lockOpens[1].path, "\\\\.\\D:");
    for (const Request& open : lockOpens) {
        EXPECT_EQ(open.access, platform::kGenericRead);
        EXPECT_EQ(open.share, 3u);
        std::vector<std::uint32_t> codes;
        for (const Request& r : sim.RequestsOf(Request::Kind::Control)) {
            if (r.handle == open.handle) codes.push_back(r.code);
        }
        // The control codes are collected per handle, so this also proves that no other control
        // reached a held volume.
        EXPECT_EQ(codes, (std::vector<std::uint32_t>{platform::kFsctlLockVolume, platform::kFsctlDismountVolume,
                                                     platform::kFsctlAllowExtendedDasdIo}));
    }
    ASSERT_EQ(world.state.LockedVolumeHandles.size(), 2u);
    // Handles are kept in the order the volumes were locked.
    EXPECT_EQ(world.state.LockedVolumeHandles[0].Get(), lockOpens[0].handle);
    EXPECT_EQ(world.state.LockedVolumeHandles[1].Get(), lockOpens[1].handle);

    ReleaseDiskVolumes(world.state);
    EXPECT_TRUE(world.state.LockedVolumeHandles.empty());
    EXPECT_FALSE(sim.VolumeLocked("C:"));
    EXPECT_FALSE(sim.VolumeLocked("D:"));
    // A count of zero after release means the query handles were already closed during the lock.
    EXPECT_EQ(sim.OpenHandleCount(), 0u);
}

TEST(LockDiskVolumes, ADiskWithoutLetteredVolumesLocksNothingAndSucceeds) {
    SimWorld world(Machine());
    // Disk 2 has no volumes at all: success with nothing opened, so an empty match is not an
    // error.
    EXPECT_TRUE(LockDiskVolumes(world.state, world.Storage(), world.logs, 2));
    EXPECT_TRUE(world.state.LockedVolumeHandles.empty());
    EXPECT_EQ(world.Storage().OpenHandleCount(), 0u);
}

TEST(LockDiskVolumes, InDebugModeNarratesEveryStepInTheFormatLog) {
    SimWorld world(Machine());
    world.state.DebugMode = true;
    // Disk 1: every volume is still queried and narrated, but only E: gets the locking steps.
    ASSERT_TRUE(LockDiskVolumes(world.state, world.Storage(), world.logs, 1));
    QStringList expected{
        "正在寻找分区...", "完成.",
        "正在获取设备数据...", "完成.", "找到分区C:      设备类型:       7   设备编号:         0   分区:        1",
        "正在获取设备数据...", "完成.", "找到分区F:      设备类型:       2   设备编号:         0   分区:        0",
        "正在获取设备数据...", "完成.",  // G: does not answer
        "正在获取设备数据...", "完成.", "找到分区D:      设备类型:       7   设备编号:         0   分区:        2",
        "正在获取设备数据...", "完成.", "找到分区E:      设备类型:       7   设备编号:         1   分区:        1",
        "Locking \\\\.\\E:", "有句柄!", "正在锁定卷...", "完成.", "正在卸载卷...", "完成.", "正在扩展 I/O...",
        "完成.",
    };
    // Each narrated line carries the stamp prefix; the failing G: gets its query pair but no found
    // line.
    for (QString& line : expected) line.prepend(kStamp);
    EXPECT_EQ(world.view.Lines(Pane::Format), expected);
    // Debug mode narrates in the format pane, not the debug pane.
    EXPECT_TRUE(world.view.Lines(Pane::Debug).isEmpty());
    ReleaseDiskVolumes(world.state);
}

// Two volumes on the disk; the second one misbehaves.
struct SecondVolumeCase {
    const char* name;
    // Null leaves D: well behaved.
    void (*spoil)(sim::Volume&);
    bool heldElsewhere;           // another program holds D: locked
    bool result;
    // The count includes C:, which every case locks first.
    std::size_t held;             // handles in LockedVolumeHandles afterwards
    const char* lastDebugLine;    // the last line written in debug mode
};

// Each case runs twice, with the debug switch off and on.
class SecondVolume : public ::testing::TestWithParam<std::tuple<SecondVolumeCase, bool>> {};

TEST_P(SecondVolume, KeepsWhatWasLockedBeforeAndReleasesExactlyThat) {
    const auto& [c, debug] = GetParam();
    sim::Volume second{"D:", 7, 0, 2};
    if (c.spoil != nullptr) c.spoil(second);
    SimWorld world(sim::Machine{{MakeDisk(0)}, {{"C:", 7, 0, 1}, second}});
    sim::SimStorage& sim = world.Storage();
    world.state.DebugMode = debug;
    platform::UniqueHandle other;
    if (c.heldElsewhere) {
        // The lock is taken through the same simulator before LockDiskVolumes runs, so D: is
        // already locked when its turn comes; this handle stays open and is counted in before.
        other = platform::UniqueHandle(sim, sim.CreateFileW(u"\\\\.\\D:", platform::kGenericRead, 3,
                                                            platform::kOpenExisting, 0));
        ASSERT_TRUE(sim.DeviceIoControl(other.Get(), platform::kFsctlLockVolume, nullptr, 0, nullptr, 0,
                                        nullptr));
    }
    const std::size_t before = sim.OpenHandleCount();

    EXPECT_EQ(LockDiskVolumes(world.state, sim, world.logs, 0), c.result);
    EXPECT_EQ(world.state.LockedVolumeHandles.size(), c.held);
    // Whatever happens to D:, the lock on C: is kept, not rolled back.
    EXPECT_TRUE(sim.VolumeLocked("C:"));
    // Only the held handles stay open; a refused volume's own handle is closed.
    EXPECT_EQ(sim.OpenHandleCount(), before + c.held);

    const QStringList lines = world.view.Lines(Pane::Format);
    const QString invalid = QStringLiteral("无效句柄");
    if (c.heldElsewhere) {
        // Unstamped, whatever the debug switch says.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.last(), invalid);
        EXPECT_EQ(lines.count(invalid), 1);
    } else {
        EXPECT_FALSE(lines.contains(invalid));
    }
    if (debug) {
        // The unstamped invalid-handle line is left out here, so the last stamped line shows where
        // the narration stopped.
        const QStringList stamped = lines.filter(QRegularExpression(QStringLiteral("^") + kStamp));
        ASSERT_FALSE(stamped.isEmpty());
        EXPECT_EQ(stamped.last(), kStamp + QString::fromUtf8(c.lastDebugLine));
    } else {
        // Quiet mode writes only the invalid-handle line, and only in the held-elsewhere case.
        EXPECT_EQ(lines.size(), c.heldElsewhere ? 1 : 0);
    }

    ReleaseDiskVolumes(world.state);
    EXPECT_TRUE(world.state.LockedVolumeHandles.empty());
    EXPECT_FALSE(sim.VolumeLocked("C:"));
    EXPECT_EQ(sim.OpenHandleCount(), before);
}

// A refused lock or dismount fails the call and keeps only C:; a refused extended access still
// succeeds and keeps both; a volume held elsewhere stops right after the Locking line, before a
// handle is reported.
const SecondVolumeCase kSecondVolumeCases[] = {
    {"LockRefused", [](sim::Volume& v) { v.lock = sim::VolumeAnswer::Refuse; }, false, false, 1, "正在锁定卷..."},
    {"DismountRefused", [](sim::Volume& v) { v.dismount = sim::VolumeAnswer::Refuse; }, false, false, 1,
     "正在卸载卷..."},
    {"ExtendedAccessRefused", [](sim::Volume& v) { v.extendedIo = sim::VolumeAnswer::Refuse; }, false, true, 2,
     "完成."},
    {"HeldByAnotherProgram", nullptr, true, false, 1, "Locking \\\\.\\D:"},
};

INSTANTIATE_TEST_SUITE_P(LockDiskVolumes, SecondVolume,
                         ::testing::Combine(::testing::ValuesIn(kSecondVolumeCases), ::testing::Bool()),
                         [](const auto& info) {
                             // Test names join the case name and the mode, as in LockRefusedDebug.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "Debug" : "Quiet");
                         });

}  // namespace
}  // namespace cendrix
