/*
 * Adapts the main window to the FormatView interface that the run control drives. Each call is
 * passed straight to TFmMain or one of its widgets, so the page keeps no state beyond the window
 * reference. Reading SpeedText returns whatever the label currently shows.
 */
#include "shell/format_page.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>

#include "shell/dialogs.h"
#include "shell/fm_main.h"

namespace cendrix::shell {

int FormatPage::ShowTaskMessage(const QString& title, const QString& instruction, const QString& content,
                                int icon, int buttons) {
    // The main window is passed as the dialog's owner, and the answer code from the dialog is
    // returned unchanged.
    return shell::ShowTaskMessage(&main_, title, instruction, content, icon, buttons);
}


void FormatPage::SetActionsEnabled(bool enabled) { main_.SetActionsEnabled(enabled); }

// Stop is switched on its own, because SetActionsEnabled leaves btStop alone.
void FormatPage::SetStopEnabled(bool enabled) { main_.btStop->setEnabled(enabled); }

void FormatPage::FocusStop() { main_.btStop->setFocus(Qt::OtherFocusReason); }

void FormatPage::SetProgress(int percent) { main_.SetProgressPosition(percent); }

// Only Paused selects the paused colour; every other state draws as normal.
void FormatPage::SetProgressState(ProgressState state) { main_.SetProgressPaused(state == ProgressState::Paused); }

void FormatPage::SetPercentText(const QString& text) { main_.lbCurrentPercent->setText(text); }

void FormatPage::SetPositionText(const QString& text) { main_.lbCurrentPosition->setText(text); }

void FormatPage::SetSpeedText(const QString& text) { main_.lbSpeed->setText(text); }

QString FormatPage::SpeedText() const { return main_.lbSpeed->text(); }

void FormatPage::ProcessMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

}  // namespace cendrix::shell
