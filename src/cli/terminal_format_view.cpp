/*
 * Drives a format run's view on a terminal. Questions are printed on stderr and answered from
 * stdin. The progress texts that the run sets are redrawn as one carriage-return line on stderr,
 * throttled to one draw per 100 ms. Ctrl-C becomes a single stop request. ProcessMessages is the
 * run's periodic hook: it checks the interrupt flag, then redraws.
 */
#include "cli/terminal_format_view.h"

#include <algorithm>
#include <cstdio>

#include "cli/terminal.h"
#include "format/run_format.h"

namespace cendrix::cli {

namespace {

// The columns a text takes on a terminal: CJK characters take two.
int Columns(const QString& text) {
    int columns = 0;
    // Each UTF-16 unit at or above U+1100 counts as two columns. For example, "ab" followed by two
    // such characters counts as 6.
    for (const QChar c : text) columns += c.unicode() >= 0x1100 ? 2 : 1;
    return columns;
}

}  // namespace

void WriteErr(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    WriteUtf8(stderr, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

void InterruptToStop::Arm() {
    if (armed_) return;
    ArmInterrupt();
    armed_ = true;
}

void InterruptToStop::Disarm() {
    if (!armed_) return;
    DisarmInterrupt();
    armed_ = false;
}

int TerminalFormatView::ShowTaskMessage(const QString& title, const QString& instruction, const QString& content,
                                        int, int) {
    // With --yes every question is answered Yes before anything is printed or read.
    if (yes_) return kTaskResultYes;
    ClearLiveLine();
    QString text = content;
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    WriteErr(title + QStringLiteral(": ") + instruction + QStringLiteral("\n") + text + QStringLiteral("\n[y/N] "));
    char answer[256];
    // End of input or a read error counts as Cancel. The extra line break keeps later output off
    // the prompt's line.
    if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
        WriteErr(QStringLiteral("\n"));
        return kTaskResultCancel;
    }
    // A terminal echoes the answer and its line break; a pipe does not.
    if (!IsTerminal(stdin)) WriteErr(QStringLiteral("\n"));
    const QString given = QString::fromUtf8(answer).trimmed().toLower();
    // Only "y" or "yes", in any case and with blanks around it, means Yes. Anything else, an empty
    // line included, is Cancel.
    return given == QLatin1String("y") || given == QLatin1String("yes") ? kTaskResultYes : kTaskResultCancel;
}

void TerminalFormatView::ProcessMessages() {
    // stopHandled_ makes the stop request and its notice happen only once for this view, since the
    // flag stays set until the next arming.
    if (Interrupted() && !stopHandled_) {
        stopHandled_ = true;
        RequestStop(state_);
        ClearLiveLine();
        WriteErr(QStringLiteral("cendrix-cli: stopping after this block; Ctrl-C again ends the program at once\n"));
    }
    DrawLiveLine();
}

void TerminalFormatView::ClearLiveLine() {
    if (shownColumns_ == 0) return;
    WriteErr(QStringLiteral("\r") + QString(shownColumns_, QLatin1Char(' ')) + QStringLiteral("\r"));
    shownColumns_ = 0;
}

void TerminalFormatView::DrawLiveLine() {
    if (!liveLine_ || percent_.isEmpty()) return;  // nothing to show before the first block
    // A terminal needs no more than about ten pictures a second.
    const auto now = std::chrono::steady_clock::now();
    // The first draw after a clear is never held back, because shownColumns_ is zero then.
    if (shownColumns_ > 0 && now - drawnAt_ < std::chrono::milliseconds(100)) return;
    drawnAt_ = now;
    const QString line = percent_ + QStringLiteral("   ") + position_ + QStringLiteral("   ") + speed_;
    const int columns = Columns(line);
    QString text = QStringLiteral("\r") + line;
    // A shorter line is padded with blanks so that no tail of the previous one stays visible: a
    // 40-column line after a 45-column one gets 5 spaces.
    if (columns < shownColumns_) text += QString(shownColumns_ - columns, QLatin1Char(' '));
    WriteErr(text);
    // At least 1 is stored, so a line that was drawn always counts as shown and ClearLiveLine will
    // erase it.
    shownColumns_ = std::max(columns, 1);
}

}  // namespace cendrix::cli
