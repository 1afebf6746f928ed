/*
 * Tests EnumerateDevices, which opens PhysicalDrive paths by number, probes each disk that opens
 * and fills the table from entry 1 onward. The tests count the drive opens the simulation recorded
 * and read the table entries. In debug mode they also compare the lines of the debug pane once
 * their stamp is cut off. Cases cover an empty machine, gaps in the numbering, the fifteen-entry
 * limit, failed probes, volume lists, a fatal device query and silence outside debug mode.
 */
#include "discovery/enumeration.h"

#include <gtest/gtest.h>

#include "support/sim_fixture.h"

namespace cendrix {
namespace {

using namespace testing;

// Cuts the first kStamp.size() characters off each line, so that lines can be compared as plain
// text.
QStringList Unstamped(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines) out.append(line.mid(kStamp.size()));
    return out;
}

// Keeps only opens of PhysicalDrive paths, so any other open the walk makes is not counted.
std::vector<std::string> OpenedPaths(sim::SimStorage& storage) {
    std::vector<std::string> paths;
    for (const sim::Request& r : storage.RequestsOf(sim::Request::Kind::Open)) {
        if (r.path.find("PhysicalDrive") != std::string::npos) paths.push_back(r.path);
    }
    return paths;
}

TEST(EnumerateDevices, WithNoDisksTriesAll256NumbersAndFindsNothing) {
    SimWorld world(sim::Machine{});
    const Result<EnumerationSummary, QString> result = EnumerateDevices(world.state, world.Storage(), world.logs);
    EXPECT_TRUE(result.Ok());
    EXPECT_EQ(world.state.DeviceCount, 0);
    // With nothing found, every number from 0 through 255 is tried, and the last one tried is
    // PhysicalDrive255.
    EXPECT_EQ(OpenedPaths(world.Storage()).size(), 256u);
    EXPECT_EQ(OpenedPaths(world.Storage()).back(), "\\\\.\\PhysicalDrive255");
    // Entry 1 stays empty, which shows that nothing was recorded. Entries start at 1.
    EXPECT_EQ(world.state.DeviceTables[1].DevicePath, QString());
}

TEST(EnumerateDevices, SkipsMissingNumbersAndKeepsTheTrueDiskNumbers) {
    SimWorld world(sim::Machine{{MakeDisk(0), MakeDisk(2)}, {}});
    ASSERT_TRUE(EnumerateDevices(world.state, world.Storage(), world.logs).Ok());
    ASSERT_EQ(world.state.DeviceCount, 2);
    // Disk 1 is missing, so entry 2 holds disk 2. Entries are packed, but each keeps the disk's
    // own number.
    EXPECT_EQ(world.state.DeviceTables[1].DeviceNumber, 0u);
    EXPECT_EQ(world.state.DeviceTables[1].DevicePath, QStringLiteral("\\\\.\\PhysicalDrive0"));
    EXPECT_EQ(world.state.DeviceTables[2].DeviceNumber, 2u);
    EXPECT_EQ(world.state.DeviceTables[2].DevicePath, QStringLiteral("\\\\.\\PhysicalDrive2"));
    // The leading blank matches the model a probe builds when the vendor text is empty.
    EXPECT_EQ(world.state.DeviceTables[2].IdentifyData.Model, QStringLiteral(" TEST DISK 2"));
    EXPECT_FALSE(world.state.DeviceTables[2].IsFile);
    EXPECT_EQ(world.state.DeviceTables[3].DevicePath, QString());
    // Every handle of the walk is closed again.
    EXPECT_EQ(world.Storage().OpenHandleCount(), 0u);
}

TEST(EnumerateDevices, StopsAfterFifteenEntriesWithoutOpeningHigherDisks) {
    sim::Machine machine;
    // At 1000 sectors these disks are below the chooser's limit, yet enumeration still lists them.
    for (std::uint32_t n = 0; n < 17; ++n) machine.disks.push_back(MakeDisk(n, 1000));
    SimWorld world(std::move(machine));
    ASSERT_TRUE(EnumerateDevices(world.state, world.Storage(), world.logs).Ok());
    // The walk stops at fifteen entries. Disks 15 and 16 are never opened, and entry 16 stays
    // empty.
    EXPECT_EQ(world.state.DeviceCount, 15);
    EXPECT_EQ(world.state.DeviceTables[15].DeviceNumber, 14u);
    EXPECT_EQ(world.state.DeviceTables[16].DevicePath, QString());
    const auto opened = OpenedPaths(world.Storage());
    EXPECT_EQ(opened.size(), 15u);
    EXPECT_EQ(opened.back(), "\\\\.\\PhysicalDrive14");
}

TEST(EnumerateDevices, NarratesEachDiskAndLooksUpPartitionsOfFailedProbesToo) {
    sim::Disk good = MakeDisk(0);
    good.serialRaw = sim::EncodeSerialAtaOrder("GOOD1");
    sim::Disk failing = MakeDisk(1);
    // Disk 1 opens, but its geometry request fails, so it is probed without being identified.
    failing.geometryError = 1117;
    sim::Disk locked = MakeDisk(2);
    // Disk 2 cannot be opened at all.
    locked.openFails = true;
    // The volume E: comes with the numbers 7, 1 and 1, which the found-partition line prints in
    // that order. That places it on disk 1.
    sim::Machine machine{{good, failing, locked}, {{"E:", 7, 1, 1}}};
    SimWorld world(std::move(machine));
    world.state.DebugMode = true;
    ASSERT_TRUE(EnumerateDevices(world.state, world.Storage(), world.logs).Ok());

    // Only disk 0 is counted. Neither the failed probe nor the unopened disk adds an entry.
    EXPECT_EQ(world.state.DeviceCount, 1);
    const QStringList debug = Unstamped(world.view.Lines(Pane::Debug));
    const qsizetype second = debug.indexOf(QStringLiteral("正在尝试设备 \\\\.\\PhysicalDrive1"));
    ASSERT_GE(second, 0);
    // The failed probe's status line repeats the last good disk's model and serial.
    EXPECT_EQ(debug.mid(second, 7),
              (QStringList{
                  QStringLiteral("正在尝试设备 \\\\.\\PhysicalDrive1"),
                  QStringLiteral("正在识别设备..."),
                  QStringLiteral("正在获取几何图形..."),
                  QStringLiteral("完成. 状态 =       0;  TEST DISK 0  GOOD1"),
                  QStringLiteral("正在获取分区信息..."),
                  QStringLiteral("找到分区E:      设备类型:       7   设备编号:         1   分区:        1"),
                  QStringLiteral("分区:         E:"),
              }));
    // The unopened disk gets only its try line and a skip line before the walk moves on.
    EXPECT_EQ(debug[second + 7], QStringLiteral("正在尝试设备 \\\\.\\PhysicalDrive2"));
    EXPECT_EQ(debug[second + 8], QStringLiteral("无效句柄，正在跳过"));
    // The good disk's own status line shows -1, where the failed probe's line shows 0.
    EXPECT_TRUE(debug.contains(QStringLiteral("完成. 状态 =       -1;  TEST DISK 0  GOOD1")));
}

TEST(EnumerateDevices, RecordsTheVolumesOfEachDisk) {
    sim::Machine machine{{MakeDisk(0), MakeDisk(1)},
                         {{"C:", 7, 0, 1}, {"D:", 7, 1, 1}, {"E:", 7, 0, 2}}};
    SimWorld world(std::move(machine));
    ASSERT_TRUE(EnumerateDevices(world.state, world.Storage(), world.logs).Ok());
    // The volumes of one disk are joined by a single blank, in the order the machine lists them.
    EXPECT_EQ(world.state.DeviceTables[1].AssociatedPartitions, QStringLiteral("C: E:"));
    EXPECT_EQ(world.state.DeviceTables[2].AssociatedPartitions, QStringLiteral("D:"));
}

TEST(EnumerateDevices, EndsTheWalkAtAFatalDeviceQuery) {
    sim::Disk broken = MakeDisk(1);
    // The device query of disk 1 fails, and that ends the whole walk with an error.
    broken.deviceQueryError = 1117;
    SimWorld world(sim::Machine{{MakeDisk(0), broken, MakeDisk(2)}, {}});
    const Result<EnumerationSummary, QString> result = EnumerateDevices(world.state, world.Storage(), world.logs);
    ASSERT_FALSE(result.Ok());
    EXPECT_EQ(result.Error(),
              QStringLiteral("访问设备时出错: The request could not be performed because of an I/O device error."));
    // Disk 2 is never opened. The handle of disk 1 is closed even though the walk failed.
    EXPECT_EQ(OpenedPaths(world.Storage()).back(), "\\\\.\\PhysicalDrive1");
    EXPECT_EQ(world.Storage().OpenHandleCount(), 0u);
}

TEST(EnumerateDevices, IsSilentOutsideDebugMode) {
    SimWorld world(sim::Machine{{MakeDisk(0)}, {{"C:", 7, 0, 1}}});
    ASSERT_TRUE(EnumerateDevices(world.state, world.Storage(), world.logs).Ok());
    // Outside debug mode, no pane receives any line.
    EXPECT_TRUE(world.view.panes.empty());
}

}  // namespace
}  // namespace cendrix
