/*
 * Builds one argument parser for the program or for a command, and reads the options that all of
 * them share. The constructor registers -h/--help, --machine and --debug. Parse checks, in order:
 * parse errors, help, machine, debug, and then the number of positional arguments. Fail prints
 * each problem as one line in a shared shape and returns status 2.
 */
#include "cli/command_line.h"

#include <cstdio>

namespace cendrix::cli {

// For example, the command "format" gives the name "cendrix-cli format"; an empty command gives
// "cendrix-cli".
CommandLine::CommandLine(QString command, const char* usage)
    : name_(command.isEmpty() ? QStringLiteral("cendrix-cli") : QStringLiteral("cendrix-cli ") + command),
      usage_(usage),
      help_(QStringList{QStringLiteral("h"), QStringLiteral("help")}),
      machine_(QStringLiteral("machine"), {}, QStringLiteral("FILE|demo")),
      debug_(QStringLiteral("debug")) {
    parser.addOptions({help_, machine_, debug_});
}

std::optional<int> CommandLine::Parse(const QStringList& args, GlobalOptions& globals,
                                      const QStringList& positionals, bool takesRest) {
    if (!parser.parse(args)) return Fail(parser.errorText());
    // Help is checked before the other checks, so --help with a missing DISK still prints the
    // usage and ends with status 0.
    if (parser.isSet(help_)) {
        std::fputs(usage_, stdout);
        return kExitOk;
    }
    if (parser.isSet(machine_)) {
        globals.machine = parser.value(machine_);
        // An empty name means the real disks; given on purpose it is most
        // likely an unset variable in a script that meant a simulated one.
        if (globals.machine.isEmpty()) return Fail(QStringLiteral("--machine needs a manifest path or \"demo\"."));
    }
    // The OR keeps a --debug given before the command even when the command's own parser sees
    // none.
    globals.debug = globals.debug || parser.isSet(debug_);
    const QStringList given = parser.positionalArguments();
    // For example, with positionals {"DISK"} and nothing given, the error reads "Missing DISK.".
    if (given.size() < positionals.size()) return Fail(QStringLiteral("Missing %1.").arg(positionals[given.size()]));
    if (given.size() > positionals.size() && !takesRest) {
        return Fail(QStringLiteral("Unexpected argument '%1'.").arg(given[positionals.size()]));
    }
    return std::nullopt;
}

int CommandLine::Fail(const QString& problem) const {
    PrintError(OneLine(name_ + QStringLiteral(": ") + problem + QStringLiteral(" (see ") + name_ +
                       QStringLiteral(" --help)")));
    return kExitUsage;
}

}  // namespace cendrix::cli
