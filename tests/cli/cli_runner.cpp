/*
 * Starts cendrix-cli, directly or through /bin/sh when arguments must carry arbitrary bytes, and
 * feeds it stdin. It waits for the run to end and returns the exit code and decoded stdout and
 * stderr in a CliRun. Both public entry points go through the one Run helper.
 */
#include "cli/cli_runner.h"

#include <QProcess>

namespace cendrix::testing {

namespace {

CliRun Run(const QString& program, const QStringList& args, const QByteArray& stdinText,
           const QProcessEnvironment& extra) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Dropped so that a machine set in the surrounding environment never reaches the CLI; only
    // `extra` can set it.
    env.remove(QStringLiteral("CENDRIX_MACHINE"));
    for (const QString& key : extra.keys()) env.insert(key, extra.value(key));
    process.setProcessEnvironment(env);
    process.start(program, args);
    CliRun run;
    if (!process.waitForStarted()) {
        run.err = QStringLiteral("cendrix-cli did not start: ") + process.errorString();
        // exitCode keeps its default of -1 here, and out stays empty.
        return run;
    }
    process.write(stdinText);
    process.closeWriteChannel();
    process.waitForFinished(120000);
    // A run ended by a signal or a crash also reports -1.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

}  // namespace

CliRun RunCli(const QStringList& args, const QByteArray& stdinText, const QProcessEnvironment& extra) {
    return Run(QStringLiteral(CENDRIX_CLI_PATH), args, stdinText, extra);
}

CliRun RunCliWithBytes(const QList<QByteArray>& args, const QProcessEnvironment& extra) {
    // QProcess encodes every argument as UTF-8, so each one goes to the
    // shell as octal escapes and printf makes its bytes; exec then hands
    // them on unchanged (all but trailing line breaks, which $(...) drops).
    QStringList shellArgs{QStringLiteral("-c"),
                          QStringLiteral("program=$1; shift; for a; do set -- \"$@\" \"$(printf \"$a\")\"; shift; done; "
                                         "exec \"$program\" \"$@\""),
                          QStringLiteral("sh"), QStringLiteral(CENDRIX_CLI_PATH)};
    for (const QByteArray& arg : args) {
        QString escaped;
        // Each byte becomes a three-digit octal escape, e.g. 255 gives \377 and a line break gives
        // \012, so the shell text itself is plain ASCII.
        for (const char byte : arg) escaped += QStringLiteral("\\%1").arg(static_cast<unsigned char>(byte), 3, 8, QLatin1Char('0'));
        shellArgs << escaped;
    }
    return Run(QStringLiteral("/bin/sh"), shellArgs, {}, extra);
}

}  // namespace cendrix::testing
