// cendrix-cli format: the format page on a terminal. The question is asked
// on the terminal, the format log goes to stdout line by line, the progress
// is one live line on stderr, and Ctrl-C is the Stop button.
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "format/format_view.h"
#include "format/run_format.h"

namespace cendrix::cli {

namespace {

void WriteErr(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    WriteUtf8(stderr, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

// The columns a text takes on a terminal: CJK characters take two.
int Columns(const QString& text) {
    int columns = 0;
    for (const QChar c : text) columns += c.unicode() >= 0x1100 ? 2 : 1;
    return columns;
}

// Arms the terminal's Ctrl-C as a stop request (terminal.h) and disarms it
// again, at the latest when the command returns.
class InterruptToStop {
public:
    InterruptToStop() = default;
    InterruptToStop(const InterruptToStop&) = delete;
    InterruptToStop& operator=(const InterruptToStop&) = delete;
    ~InterruptToStop() { Disarm(); }

    void Arm() {
        if (armed_) return;
        ArmInterrupt();
        armed_ = true;
    }

    void Disarm() {
        if (!armed_) return;
        DisarmInterrupt();
        armed_ = false;
    }

private:
    bool armed_ = false;
};

struct FormatOptions {
    QString disk;
    bool quick = false;
    bool yes = false;
};

class TerminalFormatView final : public FormatView {
public:
    TerminalFormatView(AppState& state, const FormatOptions& options, bool liveLine)
        : state_(state), options_(options), liveLine_(liveLine) {}

    int ShowTaskMessage(const QString& title, const QString& instruction, const QString& content, int,
                        int) override {
        if (options_.yes) return kTaskResultYes;
        ClearLiveLine();
        QString text = content;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        WriteErr(title + QStringLiteral(": ") + instruction + QStringLiteral("\n") + text +
                 QStringLiteral("\n[y/N] "));
        char answer[256];
        if (std::fgets(answer, sizeof answer, stdin) == nullptr) {
            WriteErr(QStringLiteral("\n"));
            return kTaskResultCancel;
        }
        // A terminal echoes the answer and its line break; a pipe does not.
        if (!IsTerminal(stdin)) WriteErr(QStringLiteral("\n"));
        const QString given = QString::fromUtf8(answer).trimmed().toLower();
        return given == QLatin1String("y") || given == QLatin1String("yes") ? kTaskResultYes : kTaskResultCancel;
    }

    void SetActionsEnabled(bool) override {}
    void SetStopEnabled(bool enabled) override {
        // Ctrl-C stays a stop request from the moment the wipe starts until
        // the command returns, so that one pressed while the run finishes
        // does not cut off its closing lines.
        if (enabled) interrupts_.Arm();
    }
    void FocusStop() override {}
    void SetProgress(int) override {}
    void SetProgressState(ProgressState) override {}
    void SetPercentText(const QString& text) override { percent_ = text; }
    void SetPositionText(const QString& text) override { position_ = text; }
    void SetSpeedText(const QString& text) override { speed_ = text; }
    QString SpeedText() const override { return speed_; }

    void ProcessMessages() override {
        if (Interrupted() && !stopHandled_) {
            stopHandled_ = true;
            RequestStop(state_);
            ClearLiveLine();
            WriteErr(QStringLiteral("cendrix-cli: stopping after this block; Ctrl-C again ends the program at once\n"));
        }
        DrawLiveLine();
    }

    // Called before any other line goes to the terminal.
    void ClearLiveLine() {
        if (shownColumns_ == 0) return;
        WriteErr(QStringLiteral("\r") + QString(shownColumns_, QLatin1Char(' ')) + QStringLiteral("\r"));
        shownColumns_ = 0;
    }

private:
    void DrawLiveLine() {
        if (!liveLine_ || percent_.isEmpty()) return;  // nothing to show before the first block
        // A terminal needs no more than about ten pictures a second.
        const auto now = std::chrono::steady_clock::now();
        if (shownColumns_ > 0 && now - drawnAt_ < std::chrono::milliseconds(100)) return;
        drawnAt_ = now;
        const QString line = percent_ + QStringLiteral("   ") + position_ + QStringLiteral("   ") + speed_;
        const int columns = Columns(line);
        QString text = QStringLiteral("\r") + line;
        if (columns < shownColumns_) text += QString(shownColumns_ - columns, QLatin1Char(' '));
        WriteErr(text);
        shownColumns_ = std::max(columns, 1);
    }

    AppState& state_;
    const FormatOptions& options_;
    const bool liveLine_;
    InterruptToStop interrupts_;
    bool stopHandled_ = false;
    QString percent_, position_, speed_;
    int shownColumns_ = 0;
    std::chrono::steady_clock::time_point drawnAt_;
};

const char* const kFormatUsage =
    "usage: cendrix-cli [--machine FILE|demo] [--debug] format DISK [--quick] [--yes]\n"
    "\n"
    "Overwrites disk DISK, its number as \"cendrix-cli list\" prints it (the N of\n"
    "[N]), with zeros. Asks first; Ctrl-C stops after the current block, and a\n"
    "second Ctrl-C ends the program at once.\n"
    "\n"
    "options:\n"
    "  --quick                       only its first 10,240,000 bytes\n"
    "  --yes                         wipe without asking\n"
    "  -h, --help                    print this help\n"
    "  --machine FILE|demo, --debug  as before the command (see cendrix-cli --help)\n"
    "\n"
    "environment:\n"
    "  CENDRIX_CONFIRM_STDIN=1       read the confirmation from a stdin that is not a\n"
    "                                terminal (a pipe or a file)\n";

int RunFormatCommand(Session& session, const FormatOptions& options) {
    // The answer must come from a person: a pipe or a file on stdin answers
    // only where the caller says so explicitly.
    const bool stdinAnswers = IsTerminal(stdin) || qEnvironmentVariable("CENDRIX_CONFIRM_STDIN") == QLatin1String("1");
    if (!options.yes && !stdinAnswers) {
        PrintError(QStringLiteral("cendrix-cli format: stdin is not a terminal, so the confirmation cannot be "
                                  "asked; nothing was written (add --yes to wipe without asking)"));
        return kExitFailed;
    }

    const int opened = SelectAndOpenDisk(session, options.disk);
    if (opened != kExitOk) return opened;

    TerminalFormatView view(session.state, options, IsTerminal(stderr));
    session.view.SetFormatLogToStdout(true);
    session.view.SetBeforeLine([&view] { view.ClearLiveLine(); });
    FormatContext run{session.state, *session.storage, session.logs, session.clock, view};
    const FormatOutcome outcome = RunFormat(run, options.quick);
    view.ClearLiveLine();
    session.view.SetBeforeLine({});

    switch (outcome) {
        case FormatOutcome::Completed:
            return kExitOk;
        case FormatOutcome::Declined:
            PrintError(QStringLiteral("cendrix-cli format: not confirmed; nothing was written"));
            return kExitFailed;
        default:
            return kExitFailed;
    }
}

}  // namespace

Invocation ParseFormat(const QStringList& args, GlobalOptions& globals) {
    CommandLine line(QStringLiteral("format"), kFormatUsage);
    const QCommandLineOption quick(QStringLiteral("quick")), yes(QStringLiteral("yes"));
    line.parser.addOptions({quick, yes});
    if (const auto status = line.Parse(args, globals, {QStringLiteral("DISK")})) return EndWith(*status);
    const FormatOptions options{line.parser.positionalArguments().front(), line.parser.isSet(quick),
                                line.parser.isSet(yes)};
    return RunLater([options](Session& session) { return RunFormatCommand(session, options); });
}

}  // namespace cendrix::cli
