// cendrix-cli: the disk engine of Cendrix from a terminal.
#include <QCoreApplication>
#include <QGuiApplication>
#include <memory>
#include <QStringList>
#include <map>

#include "cli/cli_session.h"
#include "cli/commands.h"
#include "cli/erasure_options.h"
#include "cli/terminal.h"
#include "machine/backend_choice.h"

namespace {

using namespace cendrix::cli;

const char* const kUsage =
    "usage: cendrix-cli [--machine FILE|demo] [--debug] COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  list [--json]                 the disks found, one line each\n"
    "  info DISK                     the device details report of disk DISK (the N of [N]\n"
    "                                in the list)\n"
    "  smart DISK                    one S.M.A.R.T. report of disk DISK\n"
    "  format DISK [--quick] [--yes] overwrite disk DISK (its number in list) with zeros: the\n"
    "                                whole disk, or with --quick its first 10,240,000 bytes;\n"
    "                                asks first unless --yes; Ctrl-C stops after the current block;\n"
    "                                --verify reads it back, --report writes the erasure record\n"
    "  verify DISK [--sample]        read disk DISK back and check that every byte is zero;\n"
    "                                opens it for reading only\n"
    "\n"
    "options:\n"
    "  --machine FILE|demo           work on a simulated machine (a manifest, or the demo)\n"
    "                                instead of the real disks; CENDRIX_MACHINE does the same\n"
    "  --debug                       write the debug log to stderr\n"
    "  -h, --help                    print this help; \"cendrix-cli COMMAND --help\" prints\n"
    "                                the command's own\n"
    "  --version                     print the program's version\n"
    "\n"
    "environment:\n"
    "  CENDRIX_CONFIRM_STDIN=1       let format read its confirmation from a stdin that is not\n"
    "                                a terminal (a pipe or a file)\n";

using ParseCommand = Invocation (*)(const QStringList&, GlobalOptions&);

// The table is built once, on the first call, and shared after that. A command name must match a
// key exactly, case included, to be found.
const std::map<QString, ParseCommand>& Commands() {
    static const std::map<QString, ParseCommand> commands{
        {QStringLiteral("list"), ParseList},
        {QStringLiteral("info"), ParseInfo},
        {QStringLiteral("smart"), ParseSmart},
        {QStringLiteral("format"), ParseFormat},
        {QStringLiteral("verify"), ParseVerify},
    };
    return commands;
}

Invocation ParseProgram(const QStringList& args, GlobalOptions& globals) {
    // The empty command name marks the program-level parser, whose help is kUsage.
    CommandLine line({}, kUsage);
    // Whatever follows the command's name is the command's to read, its
    // own --help included.
    line.parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption version(QStringLiteral("version"));
    line.parser.addOption(version);
    // A status from Parse ends the program with that status before any command is looked up.
    if (const auto status = line.Parse(args, globals, {}, true)) return EndWith(*status);
    if (line.parser.isSet(version)) {
        PrintLine(QStringLiteral("cendrix-cli " CENDRIX_VERSION));
        return EndWith(kExitOk);
    }
    // Because of the positional mode set above, this list holds the command name followed by all
    // of its own arguments: "--debug format 2 --yes" gives [format, 2, --yes].
    const QStringList command = line.parser.positionalArguments();
    if (command.isEmpty()) return EndWith(line.Fail(QStringLiteral("Missing COMMAND.")));
    const auto found = Commands().find(command.front());
    if (found == Commands().end()) {
        return EndWith(line.Fail(QStringLiteral("Unknown command '%1'.").arg(command.front())));
    }
    // The whole list, command name included, goes to the command's own parser, together with the
    // global options read so far.
    return found->second(command, globals);
}

}  // namespace

int main(int argc, char** argv) {
    PrepareTerminal();
    QStringList given;
    // argv is copied before any application object exists, because the kind of application to
    // create depends on it.
    for (int i = 1; i < argc; ++i) given << QString::fromLocal8Bit(argv[i]);
    // A PDF record is drawn with Qt's graphical side, which must exist before
    // the arguments are read properly; it never shows a window.
    std::unique_ptr<QCoreApplication> app;
    // Either kind of application is held through the base type, so that it lives until main
    // returns and the command runs inside it.
    if (CommandLineAsksForPdf(given)) {
        PrepareDrawingWithoutDisplay();
        app = std::make_unique<QGuiApplication>(argc, argv);
    } else {
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    GlobalOptions globals;
    const Invocation invocation = ParseProgram(QCoreApplication::arguments(), globals);
    // An invocation without a run (help, version or a usage error) ends here, before any backend
    // is chosen, so no disk is touched.
    if (!invocation.run) return invocation.status;

    // globals.machine, filled by the parse, picks the real disks or a simulated machine. A failure
    // to set one up ends the program as a usage error.
    auto backend = cendrix::machine::ChooseBackend(globals.machine);
    if (!backend) {
        PrintError(QStringLiteral("cendrix-cli: ") + backend.Error());
        return kExitUsage;
    }
    // The session is filled only once the backend exists. The command's return value becomes the
    // program's exit status.
    Session session;
    session.storage = std::move(backend->storage);
    session.realDisks = backend->realDisks;
    session.state.DebugMode = globals.debug;
    return invocation.run(session);
}
