// The format page on a terminal: the question asked on stdin, the progress
// as one live line on stderr, and Ctrl-C as the Stop button. The commands
// that wipe or verify a disk run on it.
#pragma once

#include <QString>
#include <chrono>

#include "core/app_state.h"
#include "format/format_view.h"

namespace cendrix::cli {

// Writes text to stderr as it is (no line break added).
void WriteErr(const QString& text);

// Arms the terminal's Ctrl-C as a stop request (terminal.h) and disarms it
// again, at the latest when the command returns.
class InterruptToStop {
public:
    InterruptToStop() = default;
    InterruptToStop(const InterruptToStop&) = delete;
    InterruptToStop& operator=(const InterruptToStop&) = delete;
    ~InterruptToStop() { Disarm(); }

    void Arm();
    void Disarm();

private:
    bool armed_ = false;
};

class TerminalFormatView final : public FormatView {
public:
    // `yes`: every question is answered Yes without asking; `liveLine`:
    // the progress is drawn on stderr (a terminal).
    TerminalFormatView(AppState& state, bool yes, bool liveLine) : state_(state), yes_(yes), liveLine_(liveLine) {}

    int ShowTaskMessage(const QString& title, const QString& instruction, const QString& content, int icon,
                        int buttons) override;
    void SetActionsEnabled(bool) override {}
    // Ctrl-C stays a stop request from the moment the run starts until the
    // command returns, so that one pressed while the run finishes does not
    // cut off its closing lines.
    void SetStopEnabled(bool enabled) override {
        if (enabled) interrupts_.Arm();
    }
    void FocusStop() override {}
    void SetProgress(int) override {}
    void SetProgressState(ProgressState) override {}
    void SetPercentText(const QString& text) override { percent_ = text; }
    void SetPositionText(const QString& text) override { position_ = text; }
    void SetSpeedText(const QString& text) override { speed_ = text; }
    QString SpeedText() const override { return speed_; }
    void ProcessMessages() override;

    // Called before any other line goes to the terminal.
    void ClearLiveLine();

private:
    void DrawLiveLine();

    AppState& state_;
    const bool yes_;
    const bool liveLine_;
    InterruptToStop interrupts_;
    bool stopHandled_ = false;
    QString percent_, position_, speed_;
    int shownColumns_ = 0;
    std::chrono::steady_clock::time_point drawnAt_;
};

}  // namespace cendrix::cli
