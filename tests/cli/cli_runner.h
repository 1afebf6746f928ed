// Runs the cendrix-cli built beside the tests and collects its output.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace cendrix::testing {

struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
};

CliRun RunCli(const QStringList& args, const QByteArray& stdinText = {},
              const QProcessEnvironment& extra = {});

// The same with arguments of any bytes, e.g. ones that are not UTF-8, which
// QProcess cannot pass (POSIX shells only).
CliRun RunCliWithBytes(const QList<QByteArray>& args, const QProcessEnvironment& extra = {});

}  // namespace cendrix::testing
