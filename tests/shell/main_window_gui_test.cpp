// The main window once a disk is chosen: its pages and controls, how it
// resizes, the progress bar's two states, the footer link and the close.
#include <QCheckBox>
#include <QEnterEvent>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include "core/project_links.h"
#include "desktop_fixture.h"
#include "shell/link_label.h"

namespace cendrix {
namespace {

using namespace testing;

// Each test gets its own DesktopFixture over ThreeDisks(); SetUp asserts that StartWithLastDisk
// succeeds, so a failed start-up stops the test before any window check runs.
struct MainWindowGui : ::testing::Test {
    void SetUp() override { ASSERT_TRUE(f.StartWithLastDisk()); }
    shell::TFmMain& Main() { return f.Program().Main(); }

    DesktopFixture f{ThreeDisks()};
};

// Where a widget stands inside the window, in window coordinates.
QRect InWindow(QWidget* widget) {
    // mapTo walks up the parent chain to the top-level window, so rects of widgets on different
    // pages and group boxes can be compared; QRect::right() and bottom() are the last pixel
    // inside, that is left + width - 1.
    return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

TEST_F(MainWindowGui, HasItsPagesAndControlsInTheirFirstState) {
    shell::TFmMain& m = Main();
    // The resize test below measures growth from this exact starting size, and shrinks back to
    // this minimum.
    EXPECT_EQ(m.size(), QSize(768, 499));
    EXPECT_EQ(m.minimumSize(), QSize(750, 450));
    ASSERT_EQ(m.pages->count(), 3);
    EXPECT_EQ(m.pages->tabText(0), QStringLiteral("设备详细信息"));
    EXPECT_EQ(m.pages->tabText(1), QStringLiteral("低级格式化"));
    EXPECT_EQ(m.pages->tabText(2), QStringLiteral("S.M.A.R.T."));
    EXPECT_EQ(m.pages->currentIndex(), 0);
    EXPECT_TRUE(m.lbDiskName->font().bold());

    // All three memos share the read-only, no-wrap, always-scrolling setup; the object name is
    // streamed into each failure so the failing memo can be told apart.
    for (QPlainTextEdit* memo : {m.Log_Details, m.Log_BenchMark, m.Log_Smart}) {
        EXPECT_TRUE(memo->isReadOnly()) << memo->objectName().toStdString();
        EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::NoWrap) << memo->objectName().toStdString();
        EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn) << memo->objectName().toStdString();
    }
    // The reports' columns need a fixed-pitch font.
    for (QPlainTextEdit* report : {m.Log_Details, m.Log_Smart}) {
        EXPECT_TRUE(QFontInfo(report->font()).fixedPitch()) << report->objectName().toStdString();
        // Equal widths for four narrow and four wide letters show that the font actually used
        // draws as monospaced, not only that fixedPitch is reported.
        EXPECT_EQ(report->fontMetrics().horizontalAdvance(QStringLiteral("iiii")),
                  report->fontMetrics().horizontalAdvance(QStringLiteral("MMMM")));
    }

    EXPECT_EQ(m.cbQuickWipe->text(), QStringLiteral("执行快速擦除 (只删除分区和 MBR)"));
    EXPECT_FALSE(m.cbQuickWipe->isChecked());
    EXPECT_EQ(m.btStop->text(), QStringLiteral("停止"));
    EXPECT_FALSE(m.btStop->isEnabled());
    EXPECT_EQ(m.btRunBenchmarks->text(), QStringLiteral("格式化此设备"));
    EXPECT_TRUE(m.btRunBenchmarks->isEnabled());
    EXPECT_TRUE(m.btRunBenchmarks->isDefault());
    EXPECT_EQ(m.btGetSmart->text(), QStringLiteral("获取 SMART 数据"));
    EXPECT_TRUE(m.btGetSmart->isEnabled());
    EXPECT_TRUE(m.btGetSmart->isDefault());
    EXPECT_EQ(m.btRunBenchmarks->size(), QSize(169, 26));
    EXPECT_EQ(m.btStop->size(), QSize(94, 26));
    EXPECT_EQ(m.btGetSmart->size(), QSize(169, 26));
    // findChild returns the first QGroupBox it reaches under the window, so these checks rely on
    // the progress group being that one.
    auto* group = m.findChild<QGroupBox*>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->title(), QStringLiteral("当前任务进度"));
    EXPECT_EQ(m.pbCurrentTask->parentWidget(), group);
    EXPECT_EQ(m.pbCurrentTask->minimum(), 0);
    EXPECT_EQ(m.pbCurrentTask->maximum(), 100);
    EXPECT_FALSE(m.ProgressPaused());
    for (QLabel* label : {m.lbCurrentPercent, m.lbSpeed, m.lbCurrentPosition}) {
        EXPECT_TRUE(label->text().isEmpty());
        EXPECT_EQ(label->font().pointSize(), 16);
    }
}

TEST_F(MainWindowGui, ActionControlsAreSwitchedTogether) {
    shell::TFmMain& m = Main();
    // Turning the actions off also disables btStop, while turning them back on is checked only for
    // the three action controls, leaving btStop's state unasserted.
    m.SetActionsEnabled(false);
    EXPECT_FALSE(m.btRunBenchmarks->isEnabled());
    EXPECT_FALSE(m.btGetSmart->isEnabled());
    EXPECT_FALSE(m.cbQuickWipe->isEnabled());
    EXPECT_FALSE(m.btStop->isEnabled());
    m.SetActionsEnabled(true);
    EXPECT_TRUE(m.btRunBenchmarks->isEnabled());
    EXPECT_TRUE(m.btGetSmart->isEnabled());
    EXPECT_TRUE(m.cbQuickWipe->isEnabled());
}

TEST_F(MainWindowGui, ResizingKeepsTheControlsAnchoredAndGrowsTheMemos) {
    shell::TFmMain& m = Main();
    // Page 1 holds the format controls; the short wait lets the tab switch lay the page out so the
    // geometry read below is real.
    m.pages->setCurrentIndex(1);
    QTest::qWait(20);
    // farEdges gives the gap from the widget's right and bottom edges to the window's; an
    // unchanged gap after resizing means the widget is anchored to the bottom-right corner.
    auto farEdges = [&m](QWidget* w) {
        const QRect r = InWindow(w);
        return QPoint(m.width() - r.right(), m.height() - r.bottom());
    };
    const QPoint format = farEdges(m.btRunBenchmarks), stop = farEdges(m.btStop), quick = farEdges(m.cbQuickWipe);
    const QRect percent = InWindow(m.lbCurrentPercent), position = InWindow(m.lbCurrentPosition);
    const int percentToBottom = m.height() - percent.bottom();
    const int logHeight = m.Log_BenchMark->height(), logWidth = m.Log_BenchMark->width();
    const QSize before = m.size();

    // From 768x499 to 1100x760 the window grows by 332 by 261 pixels, so Log_BenchMark must grow
    // by exactly those amounts, while the percent and position labels keep their left edge and
    // their distance from the bottom.
    m.resize(1100, 760);
    QTest::qWait(20);
    EXPECT_EQ(farEdges(m.btRunBenchmarks), format);
    EXPECT_EQ(farEdges(m.btStop), stop);
    EXPECT_EQ(farEdges(m.cbQuickWipe), quick);
    EXPECT_EQ(InWindow(m.lbCurrentPercent).left(), percent.left());
    EXPECT_EQ(m.height() - InWindow(m.lbCurrentPercent).bottom(), percentToBottom);
    EXPECT_EQ(InWindow(m.lbCurrentPosition).left(), position.left());
    EXPECT_EQ(m.Log_BenchMark->height(), logHeight + (760 - before.height()));
    EXPECT_EQ(m.Log_BenchMark->width(), logWidth + (1100 - before.width()));

    // At the smallest size nothing overlaps.
    m.resize(m.minimumSize());
    QTest::qWait(20);
    // At the 750x450 minimum the memo still keeps at least 80 pixels of height.
    EXPECT_GE(m.Log_BenchMark->height(), 80);
    EXPECT_LE(InWindow(m.pbCurrentTask).bottom(), InWindow(m.cbQuickWipe).top());
    EXPECT_LE(InWindow(m.lbSpeed).right(), InWindow(m.cbQuickWipe).left());
    EXPECT_LE(InWindow(m.btStop).right(), InWindow(m.btRunBenchmarks).left());
    EXPECT_LE(InWindow(m.cbQuickWipe).bottom(), InWindow(m.btStop).top());
}

TEST_F(MainWindowGui, ThePausedProgressBarIsDrawnInAnotherColour) {
    shell::TFmMain& m = Main();
    m.pages->setCurrentIndex(1);
    // At 50 the bar is filled over its left half, so the pixel at a quarter of the width lies on
    // the chunk and the one at three quarters on the unfilled trough; grab() renders the widget
    // afresh for each sample.
    m.SetProgressPosition(50);
    QTest::qWait(20);
    auto chunkColour = [&m] {
        const QImage image = m.pbCurrentTask->grab().toImage();
        return image.pixelColor(image.width() / 4, image.height() / 2);
    };
    auto troughColour = [&m] {
        const QImage image = m.pbCurrentTask->grab().toImage();
        return image.pixelColor(image.width() * 3 / 4, image.height() / 2);
    };
    const QColor normal = chunkColour();
    // Pausing must change the chunk colour and unpausing must restore exactly the first colour,
    // with ProgressPaused reporting each state.
    m.SetProgressPaused(true);
    EXPECT_TRUE(m.ProgressPaused());
    const QColor paused = chunkColour();
    EXPECT_NE(normal, paused);
    // Both states are drawn as a filled bar over an unfilled rest.
    EXPECT_NE(paused, troughColour());
    m.SetProgressPaused(false);
    EXPECT_FALSE(m.ProgressPaused());
    EXPECT_EQ(chunkColour(), normal);
    EXPECT_NE(normal, troughColour());
}

TEST_F(MainWindowGui, FooterLinkChangesColourWithTheMouseAndOpensTheProjectPage) {
    shell::LinkLabel* link = Main().lbCopyright;
    const QColor grey(128, 128, 128), blue(0, 0, 255), red(255, 0, 0);
    // The label reports its current colour through TextColour: grey at rest, blue while the mouse
    // is over it, red while the left button is held.
    EXPECT_EQ(link->TextColour(), grey);
    EXPECT_TRUE(link->font().bold());
    EXPECT_EQ(link->cursor().shape(), Qt::PointingHandCursor);

    const QPointF inside(5, 5);
    // Hover is simulated by sending a QEnterEvent directly, because the offscreen platform moves
    // no real pointer.
    QEnterEvent enter(inside, inside, link->mapToGlobal(inside));
    QCoreApplication::sendEvent(link, &enter);
    EXPECT_EQ(link->TextColour(), blue);
    // A right press and release changes nothing and opens nothing.
    QTest::mousePress(link, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(link->TextColour(), blue);
    QTest::mouseRelease(link, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(link->TextColour(), blue);
    EXPECT_TRUE(f.launcher.urls.isEmpty());
    // The page opens on the left release, not the press: f.launcher records each URL and stays
    // empty until then.
    QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(link->TextColour(), red);
    EXPECT_TRUE(f.launcher.urls.isEmpty());
    QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(link->TextColour(), grey);
    EXPECT_EQ(f.launcher.urls, QList<QUrl>{QUrl(kProjectWebPage)});
    QEvent leave(QEvent::Leave);
    // Entering again and then leaving returns the colour to grey without a second URL, so only a
    // left release opens the page.
    QCoreApplication::sendEvent(link, &enter);
    QCoreApplication::sendEvent(link, &leave);
    EXPECT_EQ(link->TextColour(), grey);
    EXPECT_EQ(f.launcher.urls.size(), 1);
}

TEST_F(MainWindowGui, ClosingTheWindowClosesTheDiskOnce) {
    ASSERT_TRUE(f.State().DeviceHandle.Valid());
    // The handle is read before closing, because closing invalidates DeviceHandle.
    const platform::Handle handle = f.State().DeviceHandle.Get();
    // Counts only the simulated storage's Close requests that carry this handle, so closes of
    // other handles do not count.
    auto closesOfHandle = [this, handle] {
        int n = 0;
        for (const sim::Request& r : f.Storage().RequestsOf(sim::Request::Kind::Close)) n += r.handle == handle;
        return n;
    };
    EXPECT_EQ(closesOfHandle(), 0);
    // close() returning true means the window accepted the close; the handle must then be closed
    // exactly once and no handle left open.
    EXPECT_TRUE(Main().close());
    EXPECT_FALSE(Main().isVisible());
    EXPECT_FALSE(f.State().DeviceHandle.Valid());
    EXPECT_EQ(closesOfHandle(), 1);
    EXPECT_EQ(f.Storage().OpenHandleCount(), 0u);
    // Closing the main window ends the program, whatever other window is open.
    EXPECT_EQ(f.ends, QList<int>{shell::kExitNormal});
}

}  // namespace
}  // namespace cendrix
