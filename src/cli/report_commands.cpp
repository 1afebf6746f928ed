// `info DISK` and `smart DISK`: the desktop program's two reports on one
// disk, printed line by line to stdout.
#include "cli/commands.h"
#include "info/device_details.h"
#include "smart/smart_report.h"

namespace cendrix::cli {

namespace {

const char* const kInfoUsage =
    "usage: cendrix-cli [--machine FILE|demo] [--debug] info DISK\n"
    "\n"
    "The device details report of disk DISK, its number as \"cendrix-cli list\"\n"
    "prints it (the N of [N]).\n"
    "\n"
    "options:\n"
    "  -h, --help                    print this help\n"
    "  --machine FILE|demo, --debug  as before the command (see cendrix-cli --help)\n";

const char* const kSmartUsage =
    "usage: cendrix-cli [--machine FILE|demo] [--debug] smart DISK\n"
    "\n"
    "One S.M.A.R.T. report of disk DISK, its number as \"cendrix-cli list\" prints\n"
    "it (the N of [N]).\n"
    "\n"
    "options:\n"
    "  -h, --help                    print this help\n"
    "  --machine FILE|demo, --debug  as before the command (see cendrix-cli --help)\n";

int RunInfo(Session& session, const QString& disk) {
    if (const int status = SelectAndOpenDisk(session, disk); status != kExitOk) return status;
    WriteDeviceDetails(session.state, *session.storage, session.logs);
    return kExitOk;
}

int RunSmart(Session& session, const QString& disk) {
    if (const int status = SelectAndOpenDisk(session, disk); status != kExitOk) return status;
    // The desktop program has read the IDENTIFY data before any report; it
    // tells whether SMART was on, which the report must leave as it found it.
    IdentifySelectedDevice(session.state, *session.storage);
    SmartReport(session.state, *session.storage, session.logs);
    return kExitOk;
}

// Both reports take one argument, the disk, passed on as it was given:
// SelectAndOpenDisk alone decides which texts name a disk.
Invocation ParseReport(const QString& command, const char* usage, int (*run)(Session&, const QString&),
                       const QStringList& args, GlobalOptions& globals) {
    CommandLine line(command, usage);
    if (const auto status = line.Parse(args, globals, {QStringLiteral("DISK")})) return EndWith(*status);
    return RunLater([run, disk = line.parser.positionalArguments().front()](Session& session) {
        return run(session, disk);
    });
}

}  // namespace

Invocation ParseInfo(const QStringList& args, GlobalOptions& globals) {
    return ParseReport(QStringLiteral("info"), kInfoUsage, RunInfo, args, globals);
}

Invocation ParseSmart(const QStringList& args, GlobalOptions& globals) {
    return ParseReport(QStringLiteral("smart"), kSmartUsage, RunSmart, args, globals);
}

}  // namespace cendrix::cli
