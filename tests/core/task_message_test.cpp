/*
 * Tests the pure helpers behind task-message dialogs and the disk-management launcher. They cover
 * which buttons a flag mask yields, in what order and with which result codes, which icon a code
 * selects, and which external disk utility is started. DiskManagementCommand takes a finder
 * function, so the tests supply one that reports chosen programs as present.
 */
#include "core/task_message.h"

#include <gtest/gtest.h>

#include "app/disk_utility.h"

namespace cendrix {
namespace {

// Collects the captions in the order TaskMessageButtons returns them.
QStringList Captions(int flags) {
    QStringList captions;
    for (const TaskButton& b : TaskMessageButtons(flags)) captions.append(b.caption);
    return captions;
}

TEST(TaskMessageButtons, StandInTheirFixedOrderWhateverTheFlags) {
    // 0x3F sets all six bits, and the buttons come out as Yes, No, OK, Cancel, Abort, Retry, not
    // in bit order.
    EXPECT_EQ(Captions(0x3F), (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("OK"),
                                           QStringLiteral("取消"), QStringLiteral("&Abort"), QStringLiteral("&Retry")}));
    EXPECT_EQ(Captions(0x0A), (QStringList{QStringLiteral("&Yes"), QStringLiteral("取消")}));
    EXPECT_EQ(Captions(0x30), (QStringList{QStringLiteral("&Abort"), QStringLiteral("&Retry")}));
    EXPECT_EQ(Captions(0x00), QStringList{QStringLiteral("OK")});
    // No known bit, whether 0 or the unused 0x40, still yields a lone OK button.
    EXPECT_EQ(Captions(0x40), QStringList{QStringLiteral("OK")});
}

TEST(TaskMessageButtons, AnswerWithTheResultCodes) {
    const struct {
        int flag;
        int result;
    } table[] = {{0x01, 1}, {0x02, 6}, {0x04, 7}, {0x08, 2}, {0x10, 4}, {0x20, 3}};
    // Each single bit yields one button with its own result code, for example 0x02 gives 6 and
    // 0x08 gives 2.
    for (const auto& row : table) {
        const auto buttons = TaskMessageButtons(row.flag);
        ASSERT_EQ(buttons.size(), 1u);
        EXPECT_EQ(buttons[0].flag, row.flag);
        EXPECT_EQ(buttons[0].result, row.result) << row.flag;
    }
    // Dismissing the dialog is never taken for Yes.
    EXPECT_NE(kTaskResultDismissed, kTaskResultYes);
}

TEST(TaskMessageIcon, KnowsTheFourIcons) {
    EXPECT_EQ(TaskMessageIconKind(81), TaskIconKind::Information);
    EXPECT_EQ(TaskMessageIconKind(84), TaskIconKind::Warning);
    EXPECT_EQ(TaskMessageIconKind(98), TaskIconKind::Error);
    EXPECT_EQ(TaskMessageIconKind(99), TaskIconKind::Question);
    // Codes next to the four known ones, and a negated one, select no icon.
    for (int other : {0, 1, 80, 85, 100, -84}) EXPECT_EQ(TaskMessageIconKind(other), TaskIconKind::None) << other;
}

TEST(DiskManagementCommand, StartsTheFirstDiskUtilityFound) {
#if defined(Q_OS_WIN)
    const ExternalCommand console = DiskManagementCommand([](const QString&) { return QString(); });
    EXPECT_EQ(console.arguments, QStringList{QStringLiteral("diskmgmt.msc")});
#else
    // Builds a lookup that returns /usr/bin/name for the listed programs and an empty string for
    // the rest.
    auto finder = [](QStringList present) {
        return [present](const QString& name) {
            return present.contains(name) ? QStringLiteral("/usr/bin/") + name : QString();
        };
    };
    // gnome-disks wins over gparted, partitionmanager does too, and gparted is chosen only when it
    // is alone.
    EXPECT_EQ(DiskManagementCommand(finder({QStringLiteral("gparted"), QStringLiteral("gnome-disks")})).program,
              QStringLiteral("/usr/bin/gnome-disks"));
    EXPECT_EQ(DiskManagementCommand(finder({QStringLiteral("gparted"), QStringLiteral("partitionmanager")})).program,
              QStringLiteral("/usr/bin/partitionmanager"));
    EXPECT_EQ(DiskManagementCommand(finder({QStringLiteral("gparted")})).program, QStringLiteral("/usr/bin/gparted"));
    const ExternalCommand none = DiskManagementCommand(finder({}));
    // With none of the programs present, the command is not found.
    EXPECT_FALSE(none.Found());
#endif
}

}  // namespace
}  // namespace cendrix
