// cendrix-cli format: the format page on a terminal. The question is asked
// on the terminal, the format log goes to stdout line by line, the progress
// is one live line on stderr, and Ctrl-C is the Stop button. Asked for, a
// verification follows the wipe and the run's record is written.
#include <QString>

#include "cli/commands.h"
#include "cli/erasure_options.h"
#include "cli/erasure_records.h"
#include "cli/terminal.h"
#include "cli/terminal_format_view.h"
#include "format/run_format.h"

namespace cendrix::cli {

namespace {

struct FormatOptions {
    QString disk;
    bool quick = false;
    bool yes = false;
    ErasureOptions erasure{true};
};

const char* const kFormatUsage =
    "usage: cendrix-cli [--machine FILE|demo] [--debug] format DISK [--quick] [--yes]\n"
    "                   [--verify [--sample [--seed N]]] [--report FILE.json|FILE.pdf]...\n"
    "                   [--operator NAME] [--organisation NAME]\n"
    "\n"
    "Overwrites disk DISK, its number as \"cendrix-cli list\" prints it (the N of\n"
    "[N]), with zeros. Asks first; Ctrl-C stops after the current block, and a\n"
    "second Ctrl-C ends the program at once. Ends with status 0 only when every\n"
    "block was written and, with --verify, every byte read back as zero.\n"
    "\n"
    "options:\n"
    "  --quick                       only its first 10,240,000 bytes\n"
    "  --yes                         wipe without asking\n"
    "  --verify                      then read back what was written and check that\n"
    "                                every byte is zero\n"
    "  --sample                      check a seeded sample (at least 10 %) instead of\n"
    "                                every byte\n"
    "  --seed N                      the sample's seed (0 to 2^64-1); random if not given,\n"
    "                                and logged, so that a check can be repeated\n"
    "  --report FILE                 write the erasure record to FILE: .json (the record)\n"
    "                                or .pdf (a printable page of it); may be repeated\n"
    "  --operator NAME               who ran the erasure, for the record\n"
    "  --organisation NAME           for whom, for the record\n"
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

    if (const auto problem = CheckRecordsCanBeWritten(options.erasure)) {
        PrintError(QStringLiteral("cendrix-cli format: ") + *problem);
        return kExitUsage;
    }

    const int opened = SelectAndOpenDisk(session, options.disk);
    if (opened != kExitOk) return opened;

    // The specified run sends the disk nothing beyond the wipe; what a
    // verification or a record adds is read only when one was asked for.
    const bool recorded = options.erasure.Verify() || !options.erasure.Reports().isEmpty();
    RecordCapture capture;
    if (recorded) capture = CaptureBefore(session.state, *session.storage);

    TerminalFormatView view(session.state, options.yes, IsTerminal(stderr));
    session.view.SetFormatLogToStdout(true);
    session.view.SetBeforeLine([&view] { view.ClearLiveLine(); });
    FormatContext run{session.state, *session.storage, session.logs, session.clock, view};
    ErasureRequest request{options.quick, {}};
    if (options.erasure.Verify()) request.verify = options.erasure.Settings();
    const ErasureResult result = RunErasure(run, request);
    view.ClearLiveLine();
    session.view.SetBeforeLine({});

    if (result.outcome == FormatOutcome::Declined) {
        PrintError(QStringLiteral("cendrix-cli format: not confirmed; nothing was written"));
        return kExitFailed;
    }
    if (recorded) CaptureAfter(capture, session.state, *session.storage);
    const bool written = WriteRecords(session, options.erasure, capture, request, result);
    return written && ErasureSucceeded(request, result) ? kExitOk : kExitFailed;
}

}  // namespace

Invocation ParseFormat(const QStringList& args, GlobalOptions& globals) {
    CommandLine line(QStringLiteral("format"), kFormatUsage);
    const QCommandLineOption quick(QStringLiteral("quick")), yes(QStringLiteral("yes"));
    line.parser.addOptions({quick, yes});
    FormatOptions options;
    options.erasure.AddTo(line.parser);
    if (const auto status = line.Parse(args, globals, {QStringLiteral("DISK")})) return EndWith(*status);
    if (const auto problem = options.erasure.Read(line.parser)) return EndWith(line.Fail(*problem));
    options.disk = line.parser.positionalArguments().front();
    options.quick = line.parser.isSet(quick);
    options.yes = line.parser.isSet(yes);
    return RunLater([options](Session& session) { return RunFormatCommand(session, options); });
}

}  // namespace cendrix::cli
