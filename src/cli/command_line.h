// Reading cendrix-cli's arguments: one QCommandLineParser for the program
// and one for each command. Every wrong argument ends the program with one
// line on stderr and status 2 before a backend is chosen, so a typing slip
// never opens a disk.
#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

#include "cli/cli_session.h"

namespace cendrix::cli {

// How the program runs rather than what it does. Taken before the command
// and among its arguments alike, as they always have been.
struct GlobalOptions {
    QString machine;
    bool debug = false;
};

// What a command line comes to: the command to run once the session has its
// backend, or, when `run` is empty, the status to end with at once (the
// usage or the error already printed).
struct Invocation {
    std::function<int(Session&)> run;
    int status = kExitOk;
};

inline Invocation EndWith(int status) { return {nullptr, status}; }
// A command whose arguments are all valid.
inline Invocation RunLater(std::function<int(Session&)> run) { return {std::move(run), kExitOk}; }

// One parser, for the program (`command` empty) or one command: it takes
// -h/--help, --machine and --debug; the caller adds its own options.
class CommandLine {
public:
    CommandLine(QString command, const char* usage);

    // Parses `args`, whose first element names the program or the command.
    // The positional arguments must be `positionals` (their names, for the
    // error), and may go on beyond them when `takesRest`. Returns the status
    // to end with now (--help or an error, printed), or nothing to go on.
    std::optional<int> Parse(const QStringList& args, GlobalOptions& globals,
                             const QStringList& positionals = {}, bool takesRest = false);

    // Reports a wrong argument in the shape all of them share and returns
    // the status for it.
    int Fail(const QString& problem) const;

    QCommandLineParser parser;

private:
    QString name_;  // "cendrix-cli" or "cendrix-cli COMMAND"
    const char* usage_;
    QCommandLineOption help_, machine_, debug_;
};

}  // namespace cendrix::cli
