/*
 * Writes lines to the terminal and carries out the steps that several commands share: enumerating
 * disks and selecting one by its number. Write sends text as UTF-8 with a trailing line break.
 * TerminalView sends each pane to stdout or stderr through PrintLine and PrintError. Enumerate
 * runs the device enumeration and adds warnings about refused disks and incomplete volume lists.
 * SelectAndOpenDisk parses the number first, then enumerates, maps the number to a chooser entry
 * and opens it. It turns each failure into an ExitStatus after printing the reason, so a bad
 * argument ends the run before any enumeration.
 */
#include "cli/cli_session.h"

#include <cstdio>

#include "cli/terminal.h"
#include "app/elevation.h"
#include "core/text_format.h"
#include "discovery/chooser_rules.h"
#include "discovery/disk_choice.h"
#include "discovery/enumeration.h"
#include "platform/drive_path.h"

namespace cendrix::cli {

namespace {

// The line break is added to the encoded bytes, so the text and its break go to WriteUtf8 in one
// call.
void Write(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    WriteUtf8(stream, bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

void PrintError(const QString& text) { Write(stderr, text); }

// Every character in Qt's Other_Control category becomes U+FFFD. That covers line feed, carriage
// return, tab and escape. The string is taken by value, so the caller's copy is left as it was.
QString OneLine(QString text) {
    for (QChar& c : text) {
        if (c.category() == QChar::Other_Control) c = QChar::ReplacementCharacter;
    }
    return text;
}
void PrintLine(const QString& text) { Write(stdout, text); }

void TerminalView::AppendLine(Pane pane, const QString& line) {
    // The hook runs for every pane, stderr ones included, so a live progress line is cleared
    // whichever stream gets the line.
    if (beforeLine_) beforeLine_();
    switch (pane) {
        case Pane::Details:
        case Pane::Smart:
            PrintLine(line);
            break;
        case Pane::Debug:
            PrintError(line);
            break;
        // formatToStdout_ starts false, so the format log goes to stderr unless
        // SetFormatLogToStdout(true) was called.
        case Pane::Format:
            if (formatToStdout_) PrintLine(line);
            else PrintError(line);
            break;
    }
}

bool Enumerate(Session& session) {
    const Result<EnumerationSummary, QString> result = EnumerateDevices(session.state, *session.storage, session.logs);
    if (!result) {
        PrintError(QStringLiteral("错误: ") + result.Error());
        return false;
    }
    // The rights check runs only on the platform's disks, and only when enumeration found none; a
    // simulated machine never gets here.
    if (session.realDisks && session.state.DeviceCount == 0) {
        // The programs' restart with rights is the desktop program's; a
        // terminal runs with its console's rights, so the user must ask.
        const DiskSurvey access = ProbeDiskAccess(*session.storage);
        // Nothing is printed when at least one disk opened or none refused. Both cases mean the
        // empty list is not a rights problem.
        if (access.opened == 0 && access.refused > 0) {
            const QString line = QStringLiteral("cendrix-cli: no disk could be opened (") + access.refusal +
                                 QLatin1Char(')');
            // With the rights already, something else refuses (a policy, a
            // sandbox): the system's words above are all there is to say.
            PrintError(OneLine(RunsWithRights() ? line : line + QStringLiteral(": ") + QString::fromUtf8(RightsAdvice())));
        }
    }
    // An incomplete volume list is only a warning: enumeration still counts as a success.
    if (result->volumesIncomplete) {
        PrintError(QStringLiteral("cendrix-cli: the volume list is incomplete: the system's list of "
                                  "mounted volumes could not be read whole, so disks may show fewer "
                                  "partitions than they have"));
    }
    return true;
}

std::optional<std::uint32_t> ParseDiskNumber(const QString& text) {
    // Only the digits list prints: a sign, a blank or a leading zero could
    // make a typing slip name a disk, and these commands may destroy it.
    const auto number = platform::ParseCanonicalDecimal(text.toStdU16String(), 255);
    if (!number) return std::nullopt;
    return static_cast<std::uint32_t>(*number);
}

int SelectAndOpenDisk(Session& session, const QString& diskArgument, DiskAccess access) {
    const std::optional<std::uint32_t> parsed = ParseDiskNumber(diskArgument);
    if (!parsed) {
        PrintError(OneLine(QStringLiteral("cendrix-cli: DISK must be a disk number from 0 to 255, not \"%1\"")
                               .arg(diskArgument)));
        return kExitUsage;
    }
    const std::uint32_t number = *parsed;
    if (!Enumerate(session)) return kExitFatal;
    AppState& state = session.state;
    // An entry below 1 is taken to mean that enumeration found no disk with this number.
    const std::int64_t entry = EntryOfDiskNumber(state, number);
    if (entry < 1) {
        PrintError(QStringLiteral("cendrix-cli: there is no disk %1; \"cendrix-cli list\" shows the disks found")
                       .arg(number));
        return kExitUsage;
    }
    const Result<void, DiskChoiceError> open = ChooseAndOpenDisk(state, *session.storage, session.logs.Locale(),
                                                                 entry, access);
    if (!open) {
        // Only TooSmall gets its own caption and status 3; the other kinds fall through to the
        // generic error and status 4.
        switch (open.Error().kind) {
            case DiskChoiceError::Kind::TooSmall:
                PrintError(kSmallDiskCaption + QStringLiteral(": ") + open.Error().text);
                return kExitTooSmall;
            case DiskChoiceError::Kind::NoSuchEntry:
            case DiskChoiceError::Kind::OpenFailed:
                break;
        }
        PrintError(QStringLiteral("错误: ") + open.Error().text);
        return kExitOpenFailed;
    }
    return kExitOk;
}

}  // namespace cendrix::cli
