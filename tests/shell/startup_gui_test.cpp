// The desktop program's start on a simulated machine: the real windows,
// driven as a user would.
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/project_links.h"
#include "desktop_fixture.h"
#include "discovery/chooser_rules.h"
#include "discovery/disk_choice.h"
#include "platform/win32_errors.h"
#include "shell/link_label.h"

namespace cendrix {
namespace {

using namespace testing;
using shell::kExitFatal;
using shell::kExitNormal;

// Presses Continue with a real left-button click on the button widget, so the button's own enabled
// state and signals decide what happens, as they would for a user.
void ClickContinue(shell::TFmChoose& chooser) { QTest::mouseClick(chooser.btContinue, Qt::LeftButton); }

// The handler queued for TFmChoose runs while the chooser is showing, and everything it checks
// must hold before its click on Continue closes the chooser.
TEST(StartUpGui, WithoutTheSwitchTheChooserPreselectsTheLastDiskAndAcceptingOpensIt) {
    DesktopFixture f(ThreeDisks());
    f.script.Expect(QStringLiteral("TFmChoose"), [&f](QWidget*) {
        shell::TFmChoose& c = f.Program().Chooser();
        EXPECT_EQ(c.windowTitle(), QStringLiteral("设备选择 - Cendrix 4.50"));
        EXPECT_EQ(c.lbProgramName->text(), QStringLiteral("CENDRIX 4.50"));
        EXPECT_EQ(c.lbCopyright->text(), kCopyrightLine);
        EXPECT_EQ(c.StatusText(), QStringLiteral("找到磁盘:        3"));
        // Rows in table order, cells as the chooser's rules write them.
        ASSERT_EQ(c.DriveList->topLevelItemCount(), 3);
        const auto titles = ChooserColumnTitles();
        for (int col = 0; col < 6; ++col) EXPECT_EQ(c.DriveList->headerItem()->text(col), titles[col]);
        for (int row = 0; row < 3; ++row) {
            // List row r shows DeviceTables[r + 1], built by the same ChooserColumns rules with
            // the test locale, so the three rows are compared with table entries 1 to 3.
            const auto cells = ChooserColumns(f.State().DeviceTables[row + 1], TestLocale());
            for (int col = 0; col < 6; ++col) EXPECT_EQ(c.DriveList->topLevelItem(row)->text(col), cells[col]);
        }
        // Two cells are also pinned to literal text, so that a change in ChooserColumns itself
        // cannot pass just because both sides changed together.
        EXPECT_EQ(c.DriveList->topLevelItem(0)->text(1), QStringLiteral("TEST DISK 0 (C: F:)"));
        EXPECT_EQ(c.DriveList->topLevelItem(2)->text(5), QStringLiteral("1228.8 MB"));
        // The last disk is selected and focused, Continue is on.
        ASSERT_EQ(c.DriveList->selectedItems().size(), 1);
        // The last row is preselected, not the first: with three disks that is row 2.
        EXPECT_EQ(c.DriveList->selectedItems().front(), c.DriveList->topLevelItem(2));
        EXPECT_EQ(c.DriveList->currentItem(), c.DriveList->topLevelItem(2));
        EXPECT_EQ(c.focusWidget(), c.DriveList);
        EXPECT_TRUE(c.btContinue->isEnabled());
        ClickContinue(c);
    });
    ASSERT_TRUE(f.RunStartUp());
    // Ready with no recorded end means start-up went on to the main window instead of exiting.
    EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ready);
    EXPECT_TRUE(f.ends.isEmpty());

    shell::TFmMain& m = f.Program().Main();
    const QString caption = QStringLiteral("[5]  TEST DISK 5    1.0    [1228.8 MB]    (300000 4096-字节扇区)");
    // SelectedDevice is the list row plus one, matching the table index above: accepting row 2
    // gives 3.
    EXPECT_EQ(f.State().SelectedDevice, 3);
    // The same caption must appear in the state, in the disk-name label and in status panel 1.
    EXPECT_EQ(f.State().DiskName, caption);
    EXPECT_EQ(m.lbDiskName->text(), caption);
    EXPECT_EQ(m.windowTitle(), QStringLiteral("Cendrix 4.50"));
    EXPECT_EQ(m.StatusPanel(0), QStringLiteral("Cendrix 4.50"));
    EXPECT_EQ(m.StatusPanel(1), caption);
    EXPECT_EQ(m.StatusPanel(2), QString());
    EXPECT_EQ(m.lbCopyright->text(), kCopyrightLine);
    // The benchmark log holds exactly these three warning lines and nothing more.
    EXPECT_EQ(Unstamped(MemoLines(m.Log_BenchMark)),
              (QStringList{QStringLiteral(" * * * * *  警告!!! * * * * * "), QStringLiteral("正在低级格式化过程中"),
                           QStringLiteral("所有数据都将被完全且不可逆转地删除! ")}));
    // The chosen disk is held open, read/write and unshared.
    EXPECT_TRUE(f.State().DeviceHandle.Valid());
    // One exclusive open and one handle still open: the chosen disk was opened once and kept open
    // when the main window came up.
    EXPECT_EQ(f.ExclusiveOpens(), 1);
    EXPECT_EQ(f.Storage().OpenHandleCount(), 1u);
    // No debug mode: the debug window was never shown and holds its first line only.
    EXPECT_TRUE(f.debugShows.isEmpty());
    // The debug memo holds only the line the window starts with, so nothing was logged into it
    // without the switch.
    EXPECT_EQ(f.Program().Debug().Memo1->toPlainText(), QStringLiteral("调试窗口"));
    EXPECT_FALSE(f.State().DebugMode);
}

// The switch, given as the first argument, turns debug mode on. The debug window first appears
// beside the main window, then modally with the full enumeration log, and the chooser shows only
// after that window closes.
TEST(StartUpGui, WithTheSwitchTheDebugWindowIsShownAtOnceThenModallyBeforeTheChooser) {
    DesktopFixture f(ThreeDisks(), {QStringLiteral("--调试")});
    f.script.Expect(QStringLiteral("TFmDebug"), [&f](QWidget* w) {
        shell::TFmDebug& d = f.Program().Debug();
        EXPECT_EQ(w, &d);
        EXPECT_TRUE(d.isModal());
        EXPECT_EQ(d.windowTitle(), QStringLiteral("调试"));
        // No chooser has been shown while the modal debug window is up.
        EXPECT_EQ(f.chooserShows, 0);
        const QStringList lines = MemoLines(d.Memo1);
        // More than six lines are needed: the window's first line, the five fixed lines checked
        // next, and the enumeration lines after them.
        ASSERT_GT(lines.size(), 6);
        EXPECT_EQ(lines[0], QStringLiteral("调试窗口"));
        EXPECT_EQ(Unstamped(lines.mid(1, 5)),
                  (QStringList{QStringLiteral("调试模式激活"), QStringLiteral("程序路径:         /opt/cendrix/bin/"),
                               QStringLiteral("平台:       6.1.0   Debian GNU/Linux 12 (bookworm)  (64 位)"),
                               QStringLiteral("程序版本: Cendrix 4.50"), QStringLiteral("正在遍历设备...")}));
        // Logged lines carry the stamp, so this one is matched with kStamp in front; it may be
        // anywhere in the log.
        EXPECT_TRUE(lines.contains(kStamp + QStringLiteral("正在尝试设备 \\\\.\\PhysicalDrive5")));
        // Closing the modal window is what lets start-up go on. Without it the chooser step queued
        // next would never run.
        d.close();
    });
    f.script.Expect(QStringLiteral("TFmChoose"), [&f](QWidget*) {
        // By the time the chooser shows, the debug window is hidden again.
        EXPECT_FALSE(f.Program().Debug().isVisible());
        ClickContinue(f.Program().Chooser());
    });
    ASSERT_TRUE(f.RunStartUp());
    EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ready);
    EXPECT_TRUE(f.State().DebugMode);
    // Shown twice: first beside the main window with the switch's line only
    // (and the window's own first line), then modally with the whole log.
    ASSERT_EQ(f.debugShows.size(), 2);
    // The first showing holds two lines, the window's own and the switch's. The second holds more
    // than ten, so the enumeration was logged in between.
    EXPECT_EQ(f.debugShows[0], 2);
    EXPECT_GT(f.debugShows[1], 10);
    EXPECT_EQ(f.chooserShows, 1);
}

// The switch counts only as the first argument. After another argument it leaves debug mode off
// and the debug memo untouched.
TEST(StartUpGui, TheSwitchAsSecondArgumentIsIgnored) {
    DesktopFixture f(ThreeDisks(), {QStringLiteral("--other"), QStringLiteral("--调试")});
    f.script.Expect(QStringLiteral("TFmChoose"), [&f](QWidget*) { ClickContinue(f.Program().Chooser()); });
    ASSERT_TRUE(f.RunStartUp());
    EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ready);
    EXPECT_FALSE(f.State().DebugMode);
    EXPECT_TRUE(f.debugShows.isEmpty());
    EXPECT_EQ(f.Program().Debug().Memo1->toPlainText(), QStringLiteral("调试窗口"));
}

// Leaving the chooser without a disk ends the program: Escape in the list
// (even with a row selected) or the close box.
TEST(StartUpGui, LeavingTheChooserEndsTheProgramWithoutOpeningADisk) {
    // Each case runs on a fresh fixture, and its how text is attached to every failure message so
    // the failing case can be told apart.
    const struct {
        const char* how;
        std::function<void(shell::TFmChoose&)> leave;
    } cases[] = {
        {"Escape in the list", [](shell::TFmChoose& c) { QTest::keyClick(c.DriveList, Qt::Key_Escape); }},
        {"close box", [](shell::TFmChoose& c) { c.close(); }},
        {"Escape on Continue, then the close box",
         [](shell::TFmChoose& c) {
             // Outside the list Escape does nothing.
             QTest::keyClick(c.btContinue, Qt::Key_Escape);
             EXPECT_TRUE(c.isVisible());
             c.close();
         }},
    };
    for (const auto& c : cases) {
        DesktopFixture f(ThreeDisks());
        f.script.Expect(QStringLiteral("TFmChoose"), [&f, &c](QWidget*) {
            // A row is selected before leaving, so ending must not depend on having no selection.
            ASSERT_FALSE(f.Program().Chooser().DriveList->selectedItems().isEmpty());
            c.leave(f.Program().Chooser());
        });
        ASSERT_TRUE(f.RunStartUp()) << c.how;
        EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ended) << c.how;
        ASSERT_FALSE(f.ends.isEmpty()) << c.how;
        // ends may record more than one end request, and every one must carry the normal status.
        for (int status : f.ends) EXPECT_EQ(status, kExitNormal) << c.how;
        EXPECT_FALSE(f.Program().Chooser().isVisible()) << c.how;
        // Nothing on the chosen-disk path ran: no device chosen, no exclusive open, no handle
        // left, and the main window's disk name and details log stay empty.
        EXPECT_FALSE(f.State().DeviceChosen) << c.how;
        EXPECT_EQ(f.ExclusiveOpens(), 0) << c.how;
        EXPECT_EQ(f.Storage().OpenHandleCount(), 0u) << c.how;
        EXPECT_TRUE(f.Program().Main().lbDiskName->text().isEmpty()) << c.how;
        EXPECT_TRUE(f.Program().Main().Log_Details->toPlainText().isEmpty()) << c.how;
    }
}

// Of two disks with 65535 and 65534 sectors, the chooser preselects the last, smaller one.
// Continue and a double click both refuse it with an information box and keep the chooser open.
TEST(StartUpGui, ADiskBelow65535SectorsIsRefusedByContinueAndByDoubleClick) {
    sim::Machine m;
    m.disks = {MakeDisk(0, 65535), MakeDisk(1, 65534)};
    DesktopFixture f(std::move(m));
    // Answers one refusal box. It is queued twice below, once for the Continue click and once for
    // the double click, and also checks that the chooser is still visible behind the box.
    auto expectRefusal = [&f](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), kSmallDiskText);
        EXPECT_EQ(box->windowTitle(), kSmallDiskCaption);
        EXPECT_EQ(box->icon(), QMessageBox::Information);
        EXPECT_TRUE(f.Program().Chooser().isVisible());
        box->button(QMessageBox::Ok)->click();
    };
    f.script.Expect(QStringLiteral("TFmChoose"), [&f](QWidget*) {
        shell::TFmChoose& c = f.Program().Chooser();
        QTreeWidgetItem* small = c.DriveList->topLevelItem(1);
        ASSERT_EQ(c.DriveList->currentItem(), small);
        ClickContinue(c);  // refused: the box is answered by the next step
        EXPECT_TRUE(c.isVisible());
        EXPECT_FALSE(f.State().DeviceChosen);
        // -1 stands for no chosen disk, and it stays so after the refusal.
        EXPECT_EQ(f.State().SelectedDevice, -1);
        // The refused row keeps its selection, so the double click below hits the same small disk.
        EXPECT_EQ(c.DriveList->selectedItems(), QList<QTreeWidgetItem*>{small});

        const QPoint smallRow = c.DriveList->visualItemRect(small).center();
        QTest::mouseDClick(c.DriveList->viewport(), Qt::LeftButton, {}, smallRow);
        EXPECT_TRUE(c.isVisible());
        EXPECT_FALSE(f.State().DeviceChosen);

        // Exactly 65535 sectors is large enough.
        const QPoint firstRow = c.DriveList->visualItemRect(c.DriveList->topLevelItem(0)).center();
        // A single click selects row 0, which has exactly 65535 sectors. Continue then accepts it,
        // giving SelectedDevice 1.
        QTest::mouseClick(c.DriveList->viewport(), Qt::LeftButton, {}, firstRow);
        ClickContinue(c);
    });
    f.script.Expect(QStringLiteral("QMessageBox"), expectRefusal);
    f.script.Expect(QStringLiteral("QMessageBox"), expectRefusal);
    ASSERT_TRUE(f.RunStartUp());
    EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ready);
    EXPECT_EQ(f.State().SelectedDevice, 1);
    EXPECT_TRUE(f.ends.isEmpty());
}

// Continue's enabled state follows mouse clicks on the list, not keyboard selection, and a double
// click on a row accepts it directly.
TEST(StartUpGui, ContinueFollowsTheSelectionOfClicksOnly) {
    DesktopFixture f(ThreeDisks());
    f.script.Expect(QStringLiteral("TFmChoose"), [&f](QWidget*) {
        shell::TFmChoose& c = f.Program().Chooser();
        QWidget* viewport = c.DriveList->viewport();
        // A click below the last row clears the selection and turns Continue off.
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(40, viewport->height() - 4));
        EXPECT_TRUE(c.DriveList->selectedItems().isEmpty());
        EXPECT_FALSE(c.btContinue->isEnabled());
        // Enter now chooses nothing.
        QTest::keyClick(c.DriveList, Qt::Key_Return);
        EXPECT_TRUE(c.isVisible());
        EXPECT_FALSE(f.State().DeviceChosen);
        // The keyboard may select a row; Continue stays as the last click left it.
        QTest::keyClick(c.DriveList, Qt::Key_Up);
        // Up and then Space can select a row from the keyboard, yet Continue stays off.
        QTest::keyClick(c.DriveList, Qt::Key_Space);
        EXPECT_FALSE(c.btContinue->isEnabled());
        // A click on a row turns it on again.
        const QPoint row1 = c.DriveList->visualItemRect(c.DriveList->topLevelItem(1)).center();
        QTest::mouseClick(viewport, Qt::LeftButton, {}, row1);
        EXPECT_TRUE(c.btContinue->isEnabled());
        EXPECT_EQ(c.DriveList->selectedItems(), QList<QTreeWidgetItem*>{c.DriveList->topLevelItem(1)});
        // Double click on a row accepts it.
        QTest::mouseDClick(viewport, Qt::LeftButton, {}, row1);
    });
    ASSERT_TRUE(f.RunStartUp());
    EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ready);
    // Accepting row 1 gives SelectedDevice 2.
    EXPECT_EQ(f.State().SelectedDevice, 2);
}

// With zero disks the list is empty and Continue is off. Enter does nothing, and only Escape
// leaves.
TEST(StartUpGui, WithNoDiskOnlyLeavingIsPossible) {
    DesktopFixture f(sim::Machine{});
    f.script.Expect(QStringLiteral("TFmChoose"), [&f](QWidget*) {
        shell::TFmChoose& c = f.Program().Chooser();
        EXPECT_EQ(c.DriveList->topLevelItemCount(), 0);
        EXPECT_EQ(c.StatusText(), QStringLiteral("找到磁盘:        0"));
        EXPECT_FALSE(c.btContinue->isEnabled());
        QTest::keyClick(c.DriveList, Qt::Key_Return);
        EXPECT_TRUE(c.isVisible());
        // Enter requested no end.
        EXPECT_TRUE(f.ends.isEmpty());
        QTest::keyClick(c.DriveList, Qt::Key_Escape);
    });
    ASSERT_TRUE(f.RunStartUp());
    EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ended);
    EXPECT_FALSE(f.ends.isEmpty());
}

// The link's look is checked as drawn. A click must then start exactly one program through the
// fixture's launcher while the chooser stays up, and Continue still finishes start-up normally.
TEST(StartUpGui, TheDiskManagementLinkStartsTheDesktopsDiskUtilityAndKeepsTheChooserOpen) {
    DesktopFixture f(ThreeDisks());
    f.script.Expect(QStringLiteral("TFmChoose"), [&f](QWidget*) {
        shell::TFmChoose& c = f.Program().Chooser();
        EXPECT_EQ(c.lbDiskManagement->text(), QStringLiteral("打开磁盘管理控制台"));
        EXPECT_EQ(c.lbDiskManagement->TextColour(), QColor(0, 0, 255));
        EXPECT_TRUE(c.lbDiskManagement->font().underline());
        EXPECT_EQ(c.lbDiskManagement->cursor().shape(), Qt::PointingHandCursor);
        QTest::mouseClick(c.lbDiskManagement, Qt::LeftButton);
        ASSERT_EQ(f.launcher.started.size(), 1u);
        EXPECT_EQ(f.launcher.started[0].program, QStringLiteral("/usr/bin/gnome-disks"));
        EXPECT_TRUE(c.isVisible());
        ClickContinue(c);
    });
    ASSERT_TRUE(f.RunStartUp());
    EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ready);
}

// The third disk is marked in use, so opening it after Continue fails with a sharing violation.
// The error box shows the prefix followed by the system message for that code, and the program
// ends with the fatal status.
TEST(StartUpGui, ADiskHeldByAnotherProgramEndsWithTheOpenErrorBox) {
    sim::Machine m = ThreeDisks();
    m.disks[2].inUse = true;
    DesktopFixture f(std::move(m));
    // These are the handles counted before start-up. The end check compares against this number,
    // so only the program's own handles matter.
    const std::size_t othersHandles = f.Storage().OpenHandleCount();
    f.script.Expect(QStringLiteral("TFmChoose"), [&f](QWidget*) { ClickContinue(f.Program().Chooser()); });
    f.script.Expect(QStringLiteral("QMessageBox"), [&f](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), kOpenErrorPrefix + QString::fromStdU16String(f.Storage().FormatMessageW(
                                                      platform::kErrorSharingViolation)));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("错误"));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_TRUE(f.ends.isEmpty());  // the program ends only once the box is closed
        box->button(QMessageBox::Ok)->click();
    });
    ASSERT_TRUE(f.RunStartUp());
    EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ended);
    // There is exactly one end, and it carries the fatal status.
    EXPECT_EQ(f.ends, QList<int>{kExitFatal});
    EXPECT_FALSE(f.State().DeviceHandle.Valid());
    // The failed open left no handle of the program's own behind.
    EXPECT_EQ(f.Storage().OpenHandleCount(), othersHandles);
    EXPECT_TRUE(f.Program().Main().StatusPanel(1).isEmpty());
    EXPECT_TRUE(f.Program().Main().Log_Details->toPlainText().isEmpty());
}

// A query error on the second disk during enumeration raises a critical box before any chooser,
// and closing it ends with the fatal status.
TEST(StartUpGui, AFatalAnswerDuringTheEnumerationEndsBeforeTheChooser) {
    sim::Machine m = ThreeDisks();
    m.disks[1].deviceQueryError = 1117;
    DesktopFixture f(std::move(m));
    f.script.Expect(QStringLiteral("QMessageBox"), [](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(box->text().startsWith(QStringLiteral("访问设备时出错: "))) << box->text().toStdString();
        EXPECT_EQ(box->windowTitle(), QStringLiteral("错误"));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        box->button(QMessageBox::Ok)->click();
    });
    ASSERT_TRUE(f.RunStartUp());
    EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ended);
    EXPECT_EQ(f.ends, QList<int>{kExitFatal});
    EXPECT_EQ(f.chooserShows, 0);
    EXPECT_EQ(f.ExclusiveOpens(), 0);
}

// The program's own way of ending leaves the modal loops and the
// application's loop, with the fatal status after an error box.
TEST(StartUpGui, EndingLeavesEveryEventLoopWithTheExitStatus) {
    // Should the program fail to leave, the test ends the loop itself.
    QTimer guard;
    // The guard exits the application's loop with 99 after ten seconds, so a program that never
    // leaves fails the status checks instead of hanging. As a local, it stops when the test
    // returns.
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(10000);
    {
        DesktopFixture f(ThreeDisks());
        // With quitForReal set, the test expects exec to return the program's own exit status.
        f.quitForReal = true;
        f.script.Expect(QStringLiteral("TFmChoose"),
                        [&f](QWidget*) { QTest::keyClick(f.Program().Chooser().DriveList, Qt::Key_Escape); });
        // Start is posted to run inside exec, since the loop must already be running for the
        // program's ending to leave it.
        QTimer::singleShot(0, [&f] { f.Program().Start(); });
        EXPECT_EQ(QCoreApplication::exec(), kExitNormal);
        EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ended);
        EXPECT_FALSE(f.Program().Chooser().isVisible());
    }
    {
        sim::Machine m = ThreeDisks();
        m.disks[2].inUse = true;
        DesktopFixture f(std::move(m));
        f.quitForReal = true;
        f.script.Expect(QStringLiteral("TFmChoose"), [&f](QWidget*) { ClickContinue(f.Program().Chooser()); });
        f.script.Expect(QStringLiteral("QMessageBox"),
                        [](QWidget* w) { qobject_cast<QMessageBox*>(w)->button(QMessageBox::Ok)->click(); });
        QTimer::singleShot(0, [&f] { f.Program().Start(); });
        // Closing the open-error box ends the program with the fatal status, and exec returns that
        // status.
        EXPECT_EQ(QCoreApplication::exec(), kExitFatal);
        EXPECT_EQ(f.Program().Outcome(), StartUpOutcome::Ended);
    }
}

}  // namespace
}  // namespace cendrix
