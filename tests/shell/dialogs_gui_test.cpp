// The question dialog, the error box that ends the program, and the fonts.
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QtTest/QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include "core/project_links.h"
#include "modal_script.h"
#include "shell/dialogs.h"
#include "shell/fonts.h"

namespace cendrix {
namespace {

using namespace testing;
using shell::ShowTaskMessage;
using shell::TaskMessageDialog;

// findChildren does not return buttons in on-screen order, so they are sorted by x position to
// compare captions as the user sees them; std::sort is not stable, so two buttons at the same x
// could come back in either order.
QList<QPushButton*> ButtonsLeftToRight(QWidget* dialog) {
    QList<QPushButton*> buttons = dialog->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    return buttons;
}

// Flags 0x3F set all six button bits, so every button the dialog knows must appear, with the full
// title, instruction, content and warning icon.
TEST(ShowTaskMessageGui, ShowsTitleInstructionContentIconAndTheButtonsInTheirOrder) {
    ModalScript script;
    script.Expect(QStringLiteral("TaskMessage"), [](QWidget* w) {
        auto* dialog = qobject_cast<TaskMessageDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("警告"));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("instruction"))->text(),
                  QStringLiteral("所选设备上的所有数据都将丢失"));
        EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("content"))->text(), QStringLiteral("line 1\r\n\r\nline 2"));
        EXPECT_EQ(dialog->IconKind(), TaskIconKind::Warning);
        auto* icon = dialog->findChild<QLabel*>(QStringLiteral("icon"));
        EXPECT_FALSE(icon->isHidden());
        EXPECT_FALSE(icon->pixmap().isNull());
        QStringList captions;
        for (QPushButton* b : ButtonsLeftToRight(dialog)) captions.append(b->text());
        // The expected order is fixed by the dialog, not by the bits: Yes (0x02) and No (0x04)
        // come before OK (0x01), and Abort (0x20) before Retry (0x10).
        EXPECT_EQ(captions, (QStringList{QStringLiteral("&Yes"), QStringLiteral("&No"), QStringLiteral("OK"),
                                         QStringLiteral("取消"), QStringLiteral("&Abort"), QStringLiteral("&Retry")}));
        // Rejecting ends the modal loop so that ShowTaskMessage returns and the test can finish.
        dialog->reject();
    });
    ShowTaskMessage(nullptr, QStringLiteral("警告"), QStringLiteral("所选设备上的所有数据都将丢失"),
                    QStringLiteral("line 1\r\n\r\nline 2"), kTaskIconWarning, 0x3F);
}

// Each row maps the flags, the caption to click and the code returned. For example, 0x0A is 0x02 |
// 0x08, which shows Yes and 取消, and clicking them answers 6 and 2 respectively.
TEST(ShowTaskMessageGui, AnswersWithTheCodeOfTheButtonPressed) {
    const struct {
        int flags;
        const char* caption;
        int result;
    } cases[] = {
        {0x01, "OK", 1},     {0x02, "&Yes", 6},    {0x04, "&No", 7},     {0x08, "取消", 2},
        {0x10, "&Retry", 4}, {0x20, "&Abort", 3},  {0x0A, "&Yes", 6},    {0x0A, "取消", 2},
        {0x3F, "&No", 7},    {0x3F, "&Abort", 3},
    };
    for (const auto& c : cases) {
        // A fresh script on each pass, so each expectation is used up by the dialog of its own
        // row.
        ModalScript script;
        const QString caption = QString::fromUtf8(c.caption);
        // The caption is captured by reference; that holds because ShowTaskMessage runs and
        // returns inside this same loop pass.
        script.Expect(QStringLiteral("TaskMessage"), [&caption](QWidget* w) {
            for (QPushButton* b : w->findChildren<QPushButton*>()) {
                if (b->text() == caption) {
                    QTest::mouseClick(b, Qt::LeftButton);
                    return;
                }
            }
            // Reached only when no button carries the caption, which is recorded as a test
            // failure.
            ADD_FAILURE() << "no button " << caption.toStdString();
        });
        EXPECT_EQ(ShowTaskMessage(nullptr, QStringLiteral("t"), QStringLiteral("i"), QStringLiteral("c"), 84, c.flags),
                  c.result)
            << c.flags << " " << c.caption;
    }
}

// With Yes and 取消 shown (0x0A), neither the close box nor Escape may count as Yes; both must
// answer kTaskResultCancel.
TEST(ShowTaskMessageGui, ClosingWithoutAButtonIsNeverYes) {
    const std::function<void(QWidget*)> dismissals[] = {
        [](QWidget* w) { w->close(); },
        [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); },
    };
    for (const auto& dismiss : dismissals) {
        ModalScript script;
        script.Expect(QStringLiteral("TaskMessage"), dismiss);
        EXPECT_EQ(ShowTaskMessage(nullptr, QStringLiteral("警告"), QString(), QStringLiteral("c"), 84, 0x0A),
                  kTaskResultCancel);
    }
}

// Flags 0x0C show No and 取消, with No first, so Return must answer kTaskResultNo; the icon value 7
// is one the dialog does not know, so it shows no icon.
TEST(ShowTaskMessageGui, EnterPressesTheFirstButtonAndAnUnknownIconShowsNone) {
    ModalScript script;
    script.Expect(QStringLiteral("TaskMessage"), [](QWidget* w) {
        auto* dialog = qobject_cast<TaskMessageDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->IconKind(), TaskIconKind::None);
        EXPECT_TRUE(dialog->findChild<QLabel*>(QStringLiteral("icon"))->isHidden());
        // No title: the application's title stands in.
        EXPECT_EQ(dialog->windowTitle(), kProductName);
        QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(ShowTaskMessage(nullptr, QString(), QStringLiteral("i"), QStringLiteral("c"), 7, 0x0C), kTaskResultNo);
}

TEST(FatalErrorGui, ShowsTheErrorBoxThenEndsTheProgram) {
    QList<int> ends;
    ModalScript script;
    // The box is checked while it is still open, before the end callback could have run.
    script.Expect(QStringLiteral("QMessageBox"), [&ends](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("错误打开设备:               x"));
        EXPECT_EQ(box->windowTitle(), QStringLiteral("错误"));
        EXPECT_EQ(box->icon(), QMessageBox::Critical);
        EXPECT_EQ(box->buttons().size(), 1);
        // Still empty here, which proves the error box is shown before the program is asked to
        // end.
        EXPECT_TRUE(ends.isEmpty());
        box->button(QMessageBox::Ok)->click();
    });
    // A recording callback stands where the real exit would go, so the test process keeps running.
    shell::FatalError(QStringLiteral("错误打开设备:               x"), QStringLiteral("错误"),
                        [&ends](int status) { ends.append(status); });
    EXPECT_EQ(ends, QList<int>{shell::kExitFatal});
}

// The installed list is matched without regard to case ("calibri" counts as Calibri). A family
// already named Calibri, in any case, keeps both its spelling and its size.
TEST(Fonts, CalibriIsTakenTwoPointsLargerOnlyWhenInstalledAndNotAlreadyChosen) {
    const QStringList withCalibri{QStringLiteral("DejaVu Sans"), QStringLiteral("calibri")};
    const QStringList without{QStringLiteral("DejaVu Sans")};
    struct Case {
        const char* family;
        QStringList installed;
        const char* expectedFamily;
        qreal expectedSize;
    } cases[] = {
        {"DejaVu Sans", withCalibri, "Calibri", 11},
        {"DejaVu Sans", without, "DejaVu Sans", 9},
        {"Calibri", withCalibri, "Calibri", 9},
        {"CALIBRI", withCalibri, "CALIBRI", 9},
        {"cAlIbRi", without, "cAlIbRi", 9},
    };
    for (const Case& c : cases) {
        QFont font(QString::fromLatin1(c.family));
        // Starts at 9 points, so a switch to Calibri shows as 9 + 2 = 11.
        font.setPointSizeF(9);
        shell::SetCalibriFont(font, c.installed);
        EXPECT_EQ(font.family(), QString::fromLatin1(c.expectedFamily)) << c.family;
        EXPECT_EQ(font.pointSizeF(), c.expectedSize) << c.family;
    }
}

TEST(Fonts, IconTitleFontIsTheDesktopsGeneralFontAndReportsUseAFixedPitch) {
    QFont font(QStringLiteral("Some Other Face"), 31);
    // The whole font is replaced, so the family and the 31-point size given above are both
    // discarded.
    shell::SetIconTitleFont(font);
    EXPECT_EQ(font, QFontDatabase::systemFont(QFontDatabase::GeneralFont));
    const QFont report = shell::ReportFont();
    // QFontInfo reports the font actually resolved, not just the one that was asked for.
    EXPECT_TRUE(QFontInfo(report).fixedPitch());
    EXPECT_EQ(report.pointSize(), 9);
}

}  // namespace
}  // namespace cendrix
