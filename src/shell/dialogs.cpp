/*
 * Builds and runs the program's modal dialogs. TaskMessageDialog lays out an optional icon, a
 * large instruction line and selectable content on a white body. Below that body it puts a
 * right-aligned row of buttons taken from the button flags, and each button stores its result code
 * and accepts. ShowTaskMessage creates that dialog on the stack, runs it with exec and reads
 * Result afterwards. ShowMessageBox and FatalError use a QMessageBox with a single OK button, and
 * FatalError then calls the supplied end callback.
 */
#include "shell/dialogs.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "core/project_links.h"
#include "shell/window_look.h"

namespace cendrix::shell {

namespace {

// Maps the icon kind to a standard style pixmap. None falls through to SP_CustomBase, which the
// constructor never asks for because it hides the icon label for None.
QStyle::StandardPixmap IconPixmap(TaskIconKind kind) {
    switch (kind) {
        case TaskIconKind::Information: return QStyle::SP_MessageBoxInformation;
        case TaskIconKind::Warning: return QStyle::SP_MessageBoxWarning;
        case TaskIconKind::Error: return QStyle::SP_MessageBoxCritical;
        case TaskIconKind::Question: return QStyle::SP_MessageBoxQuestion;
        case TaskIconKind::None: break;
    }
    return QStyle::SP_CustomBase;
}

}  // namespace

TaskMessageDialog::TaskMessageDialog(QWidget* owner, const QString& title, const QString& instruction,
                                     const QString& content, int icon, int buttons)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint),
      iconKind_(TaskMessageIconKind(icon)) {
    setObjectName(QStringLiteral("TaskMessage"));
    // An empty title falls back to kProductName.
    setWindowTitle(title.isEmpty() ? kProductName : title);
    setModal(true);

    // The upper part: icon, main instruction and content on white.
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("body"));
    FillWhite(body);

    auto* iconLabel = new QLabel(body);
    iconLabel->setObjectName(QStringLiteral("icon"));
    if (iconKind_ != TaskIconKind::None) {
        // The icon is drawn square at the style's message-box icon size.
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        iconLabel->setPixmap(style()->standardIcon(IconPixmap(iconKind_), nullptr, this).pixmap(size, size));
    } else {
        iconLabel->hide();
    }
    iconLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

    auto* instructionLabel = new QLabel(instruction, body);
    instructionLabel->setObjectName(QStringLiteral("instruction"));
    QFont big = instructionLabel->font();
    // pointSizeF is not positive when the font was given in pixels, and then a fixed 12 points is
    // used. Otherwise the size grows by 30 percent, so 9 pt becomes 11.7 pt.
    big.setPointSizeF(big.pointSizeF() > 0 ? big.pointSizeF() * 1.3 : 12);
    instructionLabel->setFont(big);
    SetTextColour(instructionLabel, QColor(0, 51, 153));
    instructionLabel->setWordWrap(true);
    // Plain text format shows any markup in the strings literally.
    instructionLabel->setTextFormat(Qt::PlainText);
    // Empty texts are hidden so the 12-pixel spacing between them leaves no gap.
    instructionLabel->setVisible(!instruction.isEmpty());

    auto* contentLabel = new QLabel(content, body);
    contentLabel->setObjectName(QStringLiteral("content"));
    contentLabel->setWordWrap(true);
    contentLabel->setTextFormat(Qt::PlainText);
    contentLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    contentLabel->setVisible(!content.isEmpty());

    auto* texts = new QVBoxLayout;
    texts->setSpacing(12);
    texts->addWidget(instructionLabel);
    texts->addWidget(contentLabel);
    texts->addStretch(1);
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(16, 16, 24, 20);
    bodyLayout->setSpacing(14);
    bodyLayout->addWidget(iconLabel, 0, Qt::AlignTop);
    bodyLayout->addLayout(texts, 1);

    // The lower part: the buttons, right-aligned, in their fixed order.
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 10, 12, 10);
    footer->addStretch(1);
    bool first = true;
    for (const TaskButton& button : TaskMessageButtons(buttons)) {
        auto* push = new QPushButton(button.caption, this);
        push->setObjectName(QStringLiteral("button%1").arg(button.result));
        push->setMinimumWidth(88);
        // The first button is the default one, as in the system's dialogs.
        if (first) {
            push->setDefault(true);
            push->setFocus();
            first = false;
        }
        // Each button's code is copied into its lambda. A click stores it in result_ before
        // accept, so closing with the title bar button leaves result_ at its initial
        // kTaskResultDismissed.
        const int result = button.result;
        connect(push, &QPushButton::clicked, this, [this, result] {
            result_ = result;
            accept();
        });
        footer->addWidget(push);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(body, 1);
    layout->addLayout(footer);
    // Wide enough for the longest line of the texts, within reason, so that
    // a device caption in the content stays on one line.
    int longest = 0;
    // The widest trimmed content line or the instruction, plus 8, is clamped to 300..640 for the
    // content label's minimum width. A 500-pixel line gives 508, a 700-pixel one 640 and a
    // 100-pixel one 300.
    for (const QString& line : content.split(QLatin1Char('\n'))) {
        longest = std::max(longest, contentLabel->fontMetrics().horizontalAdvance(line.trimmed()));
    }
    longest = std::max(longest, instructionLabel->fontMetrics().horizontalAdvance(instruction));
    contentLabel->setMinimumWidth(std::clamp(longest + 8, 300, 640));
    // SetFixedSize pins the dialog to its layout's size hint, so the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int ShowTaskMessage(QWidget* owner, const QString& title, const QString& instruction,
                    const QString& content, int icon, int buttons) {
    // A full QApplication is required, and nothing is shown once the application is closing down.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr ||
        QCoreApplication::closingDown()) {
        return kTaskNothingShown;
    }
    TaskMessageDialog dialog(owner, title, instruction, content, icon, buttons);
    // exec blocks until a button or the close button ends the dialog, and Result is read only
    // after that.
    dialog.exec();
    return dialog.Result();
}

void ShowMessageBox(QWidget* owner, QMessageBox::Icon icon, const QString& text,
                    const QString& caption) {
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.exec();
}

void FatalError(const QString& text, const QString& caption, const ProgramEnd& end) {
    // No owner is passed, and end runs only after the box has been closed.
    ShowMessageBox(nullptr, QMessageBox::Critical, text, caption);
    end(kExitFatal);
}

}  // namespace cendrix::shell
