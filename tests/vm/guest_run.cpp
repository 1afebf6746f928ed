/*
 * Runs one guest test by writing the command list into the work directory, building the run-guest
 * tool's arguments from the disk descriptions and programs, then waiting up to ten minutes for the
 * tool to finish. Afterwards it reads the results and console logs from work/guest. Exit status 77
 * becomes a skip and any other nonzero status an error. On success it also reads the timing
 * key=value lines and splits the results log into per-command output, stderr text and exit code.
 */
#include "guest_run.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace cendrix::testing {

namespace {

// An unopenable file yields an empty string, so missing logs read as empty; carriage returns are
// dropped so CRLF text splits cleanly on newlines.
QString ReadText(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).remove(QLatin1Char('\r'));
}

// Splits the guest's report into its commands' outputs.
std::map<int, GuestCommand> ParseResults(const QString& results) {
    // A BEGIN line opens a numbered command and routes the lines after it into its out, STDERR
    // switches them to err, and END records rc and closes it; lines outside a BEGIN…END block are
    // dropped. For example, "@@@ BEGIN 3", "hi", "@@@ END 3 rc=1" gives commands[3] with out
    // "hi\n" and exitCode 1.
    std::map<int, GuestCommand> commands;
    static const QRegularExpression begin(QStringLiteral("^@@@ BEGIN (\\d+)$"));
    static const QRegularExpression stderrMark(QStringLiteral("^@@@ STDERR (\\d+)$"));
    static const QRegularExpression end(QStringLiteral("^@@@ END (\\d+) rc=(\\d+)$"));
    GuestCommand* current = nullptr;
    QString* sink = nullptr;
    for (const QString& line : results.split(QLatin1Char('\n'))) {
        if (const auto m = begin.match(line); m.hasMatch()) {
            // A repeated BEGIN number reuses the same entry and appends to its text.
            current = &commands[m.captured(1).toInt()];
            sink = &current->out;
        } else if (const auto m = stderrMark.match(line); m.hasMatch() && current != nullptr) {
            sink = &current->err;
        } else if (const auto m = end.match(line); m.hasMatch() && current != nullptr) {
            current->exitCode = m.captured(2).toInt();
            current = nullptr;
            sink = nullptr;
        } else if (sink != nullptr) {
            *sink += line + QLatin1Char('\n');
        }
    }
    return commands;
}

}  // namespace

GuestRun RunGuest(const std::vector<GuestDisk>& disks, const QStringList& programs,
                  const QStringList& commands, const QString& work) {
    GuestRun run;
    const QString commandFile = work + QStringLiteral("/commands");
    {
        QFile file(commandFile);
        if (!file.open(QIODevice::WriteOnly)) {
            run.error = QStringLiteral("cannot write ") + commandFile;
            return run;
        }
        // Writes one command per line, ending with a newline.
        file.write((commands.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
    }
    QStringList args = {QStringLiteral("--cli"), QStringLiteral(CENDRIX_CLI_PATH), QStringLiteral("--commands"),
                        commandFile, QStringLiteral("--work"), work + QStringLiteral("/guest")};
    for (const GuestDisk& disk : disks) {
        switch (disk.kind) {
            case GuestDisk::Kind::Sata:
            case GuestDisk::Kind::Pata:
                args << QStringLiteral("--disk")
                     << (disk.kind == GuestDisk::Kind::Sata ? QStringLiteral("sata") : QStringLiteral("pata"))
                     << disk.image << disk.model << disk.serial << disk.firmware;
                break;
            case GuestDisk::Kind::Nvme:
                args << QStringLiteral("--disk") << QStringLiteral("nvme") << disk.image << disk.serial;
                break;
        }
        // Zero or negative limits add no option.
        if (disk.writeBytesPerSecond > 0) {
            args << QStringLiteral("--write-limit") << QString::number(disk.writeBytesPerSecond);
        }
        if (!disk.errorRules.isEmpty()) args << QStringLiteral("--errors") << disk.errorRules;
    }
    for (const QString& program : programs) args << QStringLiteral("--program") << program;
    QProcess process;
    process.start(QStringLiteral(CENDRIX_RUN_GUEST), args);
    if (!process.waitForStarted() || !process.waitForFinished(600000)) {
        process.kill();
        run.error = QStringLiteral("run-guest did not run to its end: ") + process.errorString();
        return run;
    }
    const QString err = QString::fromUtf8(process.readAllStandardError());
    // A crash maps to -1 so it cannot be mistaken for 0 or 77.
    const int status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // The logs are read before the status is checked, so skipped and failed runs still carry them.
    run.results = ReadText(work + QStringLiteral("/guest/results.log"));
    run.console = ReadText(work + QStringLiteral("/guest/console.log"));
    if (status == 77) {
        run.skipReason = err.trimmed();
        return run;
    }
    if (status != 0) {
        run.error = QStringLiteral("run-guest ended with %1: %2").arg(status).arg(err.trimmed());
        return run;
    }
    for (const QString& line : ReadText(work + QStringLiteral("/guest/timing")).split(QLatin1Char('\n'))) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // Lines with no '=' or a leading '=' are skipped; the value is everything after the first
        // '='.
        if (equals > 0) run.timing.insert(line.left(equals), line.mid(equals + 1));
    }
    run.commands = ParseResults(run.results);
    return run;
}

}  // namespace cendrix::testing
