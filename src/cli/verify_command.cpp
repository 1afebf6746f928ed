// cendrix-cli verify: the verification alone, over a whole disk erased
// earlier (by this program or another tool). The disk is opened for reading
// only, shared, with no volume locked: nothing is written.
#include <QString>

#include "cli/commands.h"
#include "cli/erasure_options.h"
#include "cli/erasure_records.h"
#include "cli/terminal.h"
#include "cli/terminal_format_view.h"
#include "core/app_state.h"
#include "core/clock.h"

namespace cendrix::cli {

namespace {

const char* const kVerifyUsage =
    "usage: cendrix-cli [--machine FILE|demo] [--debug] verify DISK [--sample [--seed N]]\n"
    "                   [--report FILE.json|FILE.pdf]... [--operator NAME] [--organisation NAME]\n"
    "\n"
    "Reads disk DISK, its number as \"cendrix-cli list\" prints it (the N of [N]),\n"
    "from start to end and checks that every byte is zero; prints the ranges that\n"
    "are not, or cannot be read. Opens the disk for reading only and writes\n"
    "nothing. Ends with status 0 only when every checked byte was read and is\n"
    "zero. Ctrl-C stops after the current block.\n"
    "\n"
    "options:\n"
    "  --sample                      check a seeded sample (at least 10 %) instead of\n"
    "                                every byte\n"
    "  --seed N                      the sample's seed (0 to 2^64-1); random if not given,\n"
    "                                and logged, so that a check can be repeated\n"
    "  --report FILE                 write the record of the check to FILE: .json or .pdf;\n"
    "                                may be repeated\n"
    "  --operator NAME               who ran the check, for the record\n"
    "  --organisation NAME           for whom, for the record\n"
    "  -h, --help                    print this help\n"
    "  --machine FILE|demo, --debug  as before the command (see cendrix-cli --help)\n";

struct VerifyOptions {
    QString disk;
    ErasureOptions erasure{false};
};

// Checks the report options before the disk is opened, so a report that cannot be written ends
// with the usage status before the disk is touched; a failed open status from SelectAndOpenDisk is
// passed on unchanged.
int RunVerifyCommand(Session& session, const VerifyOptions& options) {
    if (const auto problem = CheckRecordsCanBeWritten(options.erasure)) {
        PrintError(QStringLiteral("cendrix-cli verify: ") + *problem);
        return kExitUsage;
    }
    const int opened = SelectAndOpenDisk(session, options.disk, DiskAccess::SharedRead);
    if (opened != kExitOk) return opened;
    RecordCapture capture;
    // The before-state is captured only when at least one report is asked for; otherwise capture
    // stays default-built.
    if (!options.erasure.Reports().isEmpty()) capture = CaptureBefore(session.state, *session.storage);

    TerminalFormatView view(session.state, true, IsTerminal(stderr));
    session.view.SetFormatLogToStdout(true);
    // The callback holds view by reference, so it is reset below, before view goes out of scope at
    // the end of this function.
    session.view.SetBeforeLine([&view] { view.ClearLiveLine(); });
    FormatContext run{session.state, *session.storage, session.logs, session.clock, view};
    view.SetStopEnabled(true);
    const TIdentifyDeviceData& disk = session.state.Selected().IdentifyData;
    ErasureResult result;
    result.verifyStarted = session.clock.LocalNow();
    // The whole disk in bytes: 976773168 sectors of 512 bytes give 500107862016. The start and end
    // times bracket just this call.
    result.verify = VerifyDevice(run, disk.LBA * disk.SectorSize, options.erasure.Settings());
    result.verifyEnded = session.clock.LocalNow();
    view.ClearLiveLine();
    session.view.SetBeforeLine({});

    const bool written = WriteRecords(session, options.erasure, capture, std::nullopt, result);
    // && binds before ?:, so status 0 needs both the records written and a Clean outcome;
    // result.verify was filled by the call above.
    return written && result.verify->outcome == VerifyOutcome::Clean ? kExitOk : kExitFailed;
}

}  // namespace

Invocation ParseVerify(const QStringList& args, GlobalOptions& globals) {
    CommandLine line(QStringLiteral("verify"), kVerifyUsage);
    VerifyOptions options;
    options.erasure.AddTo(line.parser);
    // Each early EndWith returns a status from parsing or from reading the erasure options, and no
    // command is scheduled.
    if (const auto status = line.Parse(args, globals, {QStringLiteral("DISK")})) return EndWith(*status);
    if (const auto problem = options.erasure.Read(line.parser)) return EndWith(line.Fail(*problem));
    // front() needs a nonempty positional list; the names passed to Parse above hold DISK.
    options.disk = line.parser.positionalArguments().front();
    // options is copied into the lambda, so it stays valid when the command runs later with the
    // session.
    return RunLater([options](Session& session) { return RunVerifyCommand(session, options); });
}

}  // namespace cendrix::cli
