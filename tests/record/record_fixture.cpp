/*
 * Builds the inputs that the record tests share, and reads records back. SataDisk fills a device,
 * its IDENTIFY block and two S.M.A.R.T. tables. Wipe and CleanVerify derive a wipe summary and a
 * clean verification from an outcome and an extent, timed from At's fixed instants. Parse opens
 * JSON bytes, and EnsureGui makes one offscreen QGuiApplication. PdfText writes a PDF to a
 * temporary file and reads it with pdftotext and pdfinfo through Run, which tells a missing tool
 * apart from a failing one.
 */
#include "record_fixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>

namespace cendrix::testing {

QDateTime At(int seconds) {
    // Offsets from one fixed instant keep timestamps the same on every run: At(100) is 100 seconds
    // after At(0).
    return QDateTime(QDate(2024, 5, 6), QTime(9, 30, 0), QTimeZone(8 * 3600)).addSecs(seconds);
}

ErasureRecordInputs SataDisk() {
    ErasureRecordInputs in;
    in.context = {QStringLiteral("Cendrix"), QStringLiteral("4.50"), QStringLiteral("bench-7"),
                  QStringLiteral("Debian GNU/Linux 12 (bookworm)"), QStringLiteral("王小明"),
                  QStringLiteral("示例数据中心")};
    in.device.DevicePath = QStringLiteral("\\\\.\\PhysicalDrive1");
    in.device.DeviceNumber = 1;
    TIdentifyDeviceData& id = in.device.IdentifyData;
    id.Model = QStringLiteral("Samsung SSD 870 EVO 500GB");
    id.SN = QStringLiteral("S6PXNM0T123456A");
    id.FW = QStringLiteral("SVT02B6Q");
    id.LBA = 976773168;
    id.SectorSize = 512;
    id.BusType = 11;
    std::array<std::uint8_t, 512> identify{};
    for (std::size_t i = 0; i < identify.size(); ++i) identify[i] = static_cast<std::uint8_t>(i * 7);
    // Word 217 spans bytes 434 and 435, low byte first, so these two lines set it to 1.
    identify[434] = 1;  // word 217: not rotating
    identify[435] = 0;
    in.identify = identify;
    in.smartBefore = std::vector<SmartAttribute>{
        {5, QStringLiteral("Reallocated Sectors Count"), 100, 100, 0},
        {9, QStringLiteral("Power-On Hours"), 98, 98, 4123},
        {194, QStringLiteral("Temperature"), 67, 52, 33},
    };
    in.smartAfter = std::vector<SmartAttribute>{
        {5, QStringLiteral("Reallocated Sectors Count"), 100, 100, 0},
        {9, QStringLiteral("Power-On Hours"), 98, 98, 4124},
        {194, QStringLiteral("Temperature"), 62, 52, 38},
    };
    return in;
}

WipeSummary Wipe(FormatOutcome outcome, std::int64_t extent, bool quick) {
    WipeSummary w;
    w.quick = quick;
    w.extent = extent;
    w.outcome = outcome;
    w.started = At(0);
    // Only the two completed outcomes reach the whole extent; any other stops at a quarter. For
    // example, Wipe(Cancelled, 10240000) reaches 2,560,000 bytes in 250,000 ms.
    const bool whole = outcome == FormatOutcome::Completed || outcome == FormatOutcome::CompletedWithErrors;
    w.bytesReached = whole ? extent : extent / 4;
    w.bytesWritten = w.bytesReached;
    w.elapsedMs = whole ? 1000000 : 250000;
    w.ended = w.started.addMSecs(w.elapsedMs);
    return w;
}

VerifyReport CleanVerify(std::int64_t extent, VerifySettings settings) {
    VerifyReport r;
    r.outcome = VerifyOutcome::Clean;
    r.settings = settings;
    r.extent = extent;
    // Full mode plans every byte and any other mode a tenth, so 500,107,862,016 bytes plan
    // 50,010,786,201.
    r.bytesPlanned = settings.mode == VerifyMode::Full ? extent : extent / 10;
    r.bytesChecked = r.bytesPlanned;
    r.flushed = true;
    return r;
}

QJsonObject Parse(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    // EXPECT rather than ASSERT: bad input marks the test failed and still returns, yielding an
    // empty object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_TRUE(doc.isObject());
    return doc.object();
}

void EnsureGui() {
    if (QCoreApplication::instance() != nullptr) return;
    // The platform is read when the application is constructed, so it is set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv, so they are static; the static pointer
    // keeps the application alive until the program ends.
    static int argc = 1;
    static char name[] = "record_tests";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = std::make_unique<QGuiApplication>(argc, argv);
}

namespace {

std::optional<QString> Run(const QString& program, const QStringList& arguments) {
    // nullopt means the tool is not on PATH, and callers skip. A 30 s timeout or a nonzero exit
    // adds a failure and returns an empty string instead.
    if (QStandardPaths::findExecutable(program).isEmpty()) return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << process.readAllStandardError().toStdString();
        return QString();
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

}  // namespace

std::optional<QString> PdfText(const QByteArray& pdf, int* pages) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.pdf"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size()) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        return QString();
    }
    // Closing flushes the bytes before pdftotext opens the file; the path "-" sends its text to
    // standard output.
    file.close();
    const std::optional<QString> text =
        Run(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (text && pages != nullptr) {
        const std::optional<QString> info = Run(QStringLiteral("pdfinfo"), {path});
        // pages becomes -1 when pdfinfo is missing or prints no Pages line.
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
                .match(info.value_or(QString()));
        *pages = m.hasMatch() ? m.captured(1).toInt() : -1;
    }
    return text;
}

}  // namespace cendrix::testing
