// Everything one run of cendrix-cli works with, and the steps that several
// commands share: choosing the backend, enumerating, selecting and opening
// a disk.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "core/app_state.h"
#include "core/clock.h"
#include "core/logs.h"
#include "discovery/disk_choice.h"
#include "platform/storage_api.h"

namespace cendrix::cli {

// Exit statuses of cendrix-cli.
enum ExitStatus : int {
    kExitOk = 0,
    kExitFailed = 1,      // declined, cancelled, aborted or incomplete work
    kExitUsage = 2,       // bad arguments, unknown disk, unusable manifest
    kExitTooSmall = 3,    // the disk is below 65535 sectors
    kExitOpenFailed = 4,  // the disk could not be opened for reading and writing
    kExitFatal = 5,       // the system answered in a way that ends the program
};

// Writes the panes to the terminal: reports on stdout, the debug log (in
// debug mode) on stderr, the format log on stdout or stderr.
class TerminalView final : public LogView {
public:
    void AppendLine(Pane pane, const QString& line) override;
    void SetFormatLogToStdout(bool toStdout) { formatToStdout_ = toStdout; }
    // Called before a line is printed, e.g. to clear a live progress line.
    void SetBeforeLine(std::function<void()> hook) { beforeLine_ = std::move(hook); }

private:
    bool formatToStdout_ = false;
    std::function<void()> beforeLine_;
};

struct Session {
    std::unique_ptr<platform::StorageApi> storage;
    bool realDisks = false;  // the platform's disks: rights may be missing
    AppState state;
    SystemClock clock;
    TerminalView view;
    Logs logs{view, clock, state};
};

// Prints to stderr with a trailing line break.
void PrintError(const QString& text);
// `text` with its control characters replaced by U+FFFD: a line break or an
// escape sequence inside an argument must not turn one error line into
// several, or into commands to the terminal.
QString OneLine(QString text);
// Prints to stdout with a trailing line break.
void PrintLine(const QString& text);

// Runs the enumeration; on a fatal answer prints it and returns false. On
// the real disks, when none was found although some are there and refuse
// to open, says on stderr that the program needs the rights to open them.
[[nodiscard]] bool Enumerate(Session& session);

// A disk number exactly as list prints it: 0 to 255 in plain decimal
// digits, without sign, blanks or leading zeros; empty for anything else.
[[nodiscard]] std::optional<std::uint32_t> ParseDiskNumber(const QString& text);

// Takes disk number `diskArgument` as the selected entry the way the chooser
// would, then opens it as the desktop program does (or, with SharedRead,
// for reading only). Returns kExitOk or the status to end with (the reason
// already printed).
[[nodiscard]] int SelectAndOpenDisk(Session& session, const QString& diskArgument,
                                    DiskAccess access = DiskAccess::ExclusiveReadWrite);

}  // namespace cendrix::cli
