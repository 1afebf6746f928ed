/*
 * Checks volume discovery on a simulated machine: FindDiskPartitions gathers the space-joined
 * names of the volumes on one disk number, ListDriveLetters fills a list from the storage's drive
 * strings, and QueryDeviceNumber opens one volume path to read its device type, device number and
 * partition. Each test builds a SimWorld from a sim::Machine and calls the function through
 * world.Storage(). It then checks the result and the requests the simulated storage recorded, such
 * as opens and drive-string calls. Several tests also check that no handle is left open
 * afterwards.
 */
#include "discovery/volumes.h"

#include <gtest/gtest.h>

#include "support/chosen_disk.h"
#include "support/sim_fixture.h"

namespace cendrix {
namespace {

using namespace testing;

// Volumes are given as name, device type, device number and partition number, as the debug lines
// of the third test show. F: has type 2 where the others have 7, yet it shares device number 0
// with C: and D:.
sim::Machine TwoDisksAndAnOpticalDrive() {
    return sim::Machine{{MakeDisk(0), MakeDisk(1)},
                        {{"C:", 7, 0, 1}, {"D:", 7, 0, 2}, {"E:", 7, 1, 1}, {"F:", 2, 0, 0}}};
}

TEST(FindDiskPartitions, CollectsTheDriveNamesOfEachDisk) {
    SimWorld world(TwoDisksAndAnOpticalDrive());
    // Names come in the machine's order, joined by a single space.
    EXPECT_EQ(FindDiskPartitions(world.Storage(), world.logs, false, 0).names, QStringLiteral("C: D:"));
    EXPECT_EQ(FindDiskPartitions(world.Storage(), world.logs, false, 1).names, QStringLiteral("E:"));
    // A disk number no volume carries gives a null QString rather than an error.
    EXPECT_EQ(FindDiskPartitions(world.Storage(), world.logs, false, 2).names, QString());
    // The optical drive reports device number 0 but is no disk.
    EXPECT_EQ(world.Storage().OpenHandleCount(), 0u);
}

TEST(FindDiskPartitions, SkipsVolumesThatCannotBeOpened) {
    sim::Machine machine = TwoDisksAndAnOpticalDrive();
    // volumes[1] is D:, so only C: is left for disk 0.
    machine.volumes[1].openFails = true;
    SimWorld world(std::move(machine));
    EXPECT_EQ(FindDiskPartitions(world.Storage(), world.logs, false, 0).names, QStringLiteral("C:"));
}

TEST(FindDiskPartitions, InDebugModeWritesProgressToTheFormatLogAndFindingsToTheDebugLog) {
    sim::Machine machine = TwoDisksAndAnOpticalDrive();
    machine.volumes[2].openFails = true;  // E: does not answer
    SimWorld world(std::move(machine));
    world.state.DebugMode = true;
    FindDiskPartitions(world.Storage(), world.logs, true, 0);
    const QStringList format = world.view.Lines(Pane::Format);
    // Two lines for the partition search, plus a start-and-done pair for each of the four volumes,
    // the unopenable E: among them.
    ASSERT_EQ(format.size(), 2 + 4 * 2);
    EXPECT_EQ(format[0], kStamp + QStringLiteral("正在寻找分区..."));
    EXPECT_EQ(format[1], kStamp + QStringLiteral("完成."));
    EXPECT_EQ(format[2], kStamp + QStringLiteral("正在获取设备数据..."));
    EXPECT_EQ(format[3], kStamp + QStringLiteral("完成."));
    // The debug pane gets one line for each volume whose data was read, whatever its disk. E: has
    // none because its open fails, and F: is listed although it is left out of the names.
    EXPECT_EQ(world.view.Lines(Pane::Debug),
              (QStringList{
                  kStamp + QStringLiteral("找到分区C:      设备类型:       7   设备编号:         0   分区:        1"),
                  kStamp + QStringLiteral("找到分区D:      设备类型:       7   设备编号:         0   分区:        2"),
                  kStamp + QStringLiteral("找到分区F:      设备类型:       2   设备编号:         0   分区:        0"),
              }));
}

TEST(QueryDeviceNumber, OpensWithoutAccessAndClosesAgain) {
    SimWorld world(TwoDisksAndAnOpticalDrive());
    VolumeDeviceInfo info;
    // The 99 shows that the call overwrites the number instead of keeping it.
    info.DeviceNumber = 99;
    QueryDeviceNumber(world.Storage(), QStringLiteral("E:"), info);
    EXPECT_TRUE(info.Found);
    EXPECT_EQ(info.DeviceType, 7u);
    EXPECT_EQ(info.DeviceNumber, 1u);
    EXPECT_EQ(info.PartitionNumber, 1u);
    const auto opens = world.Storage().RequestsOf(sim::Request::Kind::Open);
    ASSERT_EQ(opens.size(), 1u);
    // The volume is opened through the device namespace path.
    EXPECT_EQ(opens[0].path, "\\\\.\\E:");
    // Access 0 reads the device data without read or write rights. Share 3 is read plus write
    // sharing, so volumes already in use can still be queried.
    EXPECT_EQ(opens[0].access, 0u);
    EXPECT_EQ(opens[0].share, 3u);
    EXPECT_EQ(world.Storage().OpenHandleCount(), 0u);

    // Z: is no volume of the machine, so the earlier answer is cleared: Found is false and
    // DeviceNumber goes back to 0.
    QueryDeviceNumber(world.Storage(), QStringLiteral("Z:"), info);
    EXPECT_FALSE(info.Found);
    EXPECT_EQ(info.DeviceNumber, 0u);
}

// On Linux every mount point is a drive: bind mounts and containers give
// hundreds, at long paths. Each one must be seen, or its disk could be
// written under a mounted file system.
TEST(ListDriveLetters, ListsEveryDriveHoweverLongTheAnswer) {
    sim::Machine many;
    // Each name is 193 characters before its index, so the 300 together need a large buffer.
    const std::string longPath = "/media/user/" + std::string(180, 'x') + "/";
    for (int i = 0; i < 300; ++i) many.volumes.push_back({longPath + std::to_string(i), 7, 0, 1});
    SimWorld world(std::move(many));
    // The stale entry shows that the call replaces the list instead of appending to it.
    DriveNameList list{QStringLiteral("stale")};
    ASSERT_TRUE(ListDriveLetters(world.Storage(), list));
    ASSERT_EQ(list.size(), 300u);
    for (int i = 0; i < 300; ++i) EXPECT_EQ(list[i], QString::fromStdString(longPath + std::to_string(i)));
    // The first answer said how much room it needs; the second one fitted.
    EXPECT_EQ(world.Storage().RequestsOf(sim::Request::Kind::DriveStrings).size(), 2u);

    // And the walk over them reaches the disk of the last one.
    EXPECT_EQ(FindDiskPartitions(world.Storage(), world.logs, false, 0).names.count(QLatin1Char(' ')), 299);
}

TEST(ListDriveLetters, AnAnswerThatNeverFitsIsIncompleteNotEmpty) {
    SimWorld world(TwoDisksAndAnOpticalDrive());
    InterceptingStorage growing(world.Storage(), [](std::uint32_t, const std::uint8_t*, std::uint32_t) { return false; });
    // With this flag set, each answer asks for more room than was offered.
    growing.driveStringsNeverFit = true;
    DriveNameList list{QStringLiteral("stale")};
    EXPECT_FALSE(ListDriveLetters(growing, list));
    // On failure the list is emptied, so no stale name can pass for a found drive.
    EXPECT_TRUE(list.empty());
    EXPECT_GT(growing.driveStringCalls, 1);   // asked again with the size reported
    EXPECT_LE(growing.driveStringCalls, 16);  // but not for ever

    // A listing that failed gives empty names and complete false, which tells "nothing found"
    // apart from "could not look".
    const DiskPartitions unseen = FindDiskPartitions(growing, world.logs, false, 0);
    EXPECT_EQ(unseen.names, QString());
    EXPECT_FALSE(unseen.complete);
    EXPECT_TRUE(FindDiskPartitions(world.Storage(), world.logs, false, 0).complete);
}

TEST(ListDriveLetters, NoDrivesIsAWholeEmptyList) {
    // One disk and no volumes at all.
    SimWorld world(sim::Machine{{MakeDisk(0)}, {}});
    DriveNameList list{QStringLiteral("stale")};
    // An empty answer still counts as success, unlike the answer that never fits.
    EXPECT_TRUE(ListDriveLetters(world.Storage(), list));
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace cendrix
