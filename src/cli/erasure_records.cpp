/*
 * Checks before a run that the requested records can be produced, and after it builds one JSON
 * record from the machine's context, the captured disk state, the request and the result. That
 * JSON is then handed to the writer once for each --report path.
 */
#include "cli/erasure_records.h"

#include <QDir>
#include <QGuiApplication>

#include "record/erasure_record.h"

namespace cendrix::cli {

std::optional<QString> CheckRecordsCanBeWritten(const ErasureOptions& options) {
    if (!options.WantsPdf()) return std::nullopt;
    // main() starts Qt's graphical side whenever the command line asks for
    // a PDF; without it there are no fonts to draw with.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr || !ChineseFontAvailable()) {
        return QStringLiteral("no installed font has the Chinese characters the PDF record needs; install one "
                              "(on Debian: fonts-wqy-microhei or fonts-noto-cjk) or ask for a .json record");
    }
    return std::nullopt;
}

bool WriteRecords(Session& session, const ErasureOptions& options, const RecordCapture& capture,
                  const std::optional<ErasureRequest>& request, const ErasureResult& result) {
    // With no --report the function returns true, so a run that asked for no record is never
    // failed here.
    if (options.Reports().isEmpty()) return true;
    const RecordContext context =
        ThisMachine(QStringLiteral(CENDRIX_VERSION), options.OperatorName(), options.Organisation());
    // The record is built once, and the same bytes are passed for every path, whatever its
    // extension.
    const QByteArray json = ErasureRecordJson(MakeRecordInputs(context, session.state, capture, request, result));
    // One failed path does not stop the others: each path is tried, and a failure only clears
    // `all` after its own error line is printed.
    bool all = true;
    for (const QString& path : options.Reports()) {
        const Result<void, QString> written = WriteErasureRecord(json, path);
        if (!written) {
            PrintError(OneLine(QStringLiteral("cendrix-cli: the record %1 could not be written: %2")
                                   .arg(QDir::toNativeSeparators(path), written.Error())));
            all = false;
        }
    }
    return all;
}

}  // namespace cendrix::cli
