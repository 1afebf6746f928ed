// The printed page and the files: the PDF read back with pdftotext holds
// the title, the disk, the verdict and the SHA-256 of the JSON bytes it was
// drawn from, on one page however long the lists; files are written by
// their extension.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "record_fixture.h"

namespace cendrix::testing {
namespace {

// 500,107,862,016 bytes, the whole sample disk.
constexpr std::int64_t kDiskBytes = 976773168LL * 512;

ErasureRecordInputs VerifiedRun() {
    ErasureRecordInputs in = SataDisk();
    // Sample verification with a fixed seed; the first test expects that seed on the page.
    in.request = ErasureRequest{false, VerifySettings{VerifyMode::Sample, 20240506}};
    in.result.outcome = FormatOutcome::Completed;
    in.result.wipe = Wipe(FormatOutcome::Completed, kDiskBytes);
    in.result.verify = CleanVerify(kDiskBytes, VerifySettings{VerifyMode::Sample, 20240506});
    in.result.verifyStarted = At(1000);
    // Verification lasts 100 seconds, from At(1000) to At(1100).
    in.result.verifyEnded = At(1100);
    return in;
}

// pdftotext breaks nothing inside a line, but may space out CJK runs.
QString Squeezed(QString text) { return text.remove(u' ').remove(u'\n'); }

// Each test starts with the offscreen GUI. Without a font holding the page's Chinese characters,
// it checks that the PDF is refused with a message about the font, then skips.
class RecordPdf : public ::testing::Test {
protected:
    void SetUp() override {
        // EnsureGui comes first: without an application, ChineseFontAvailable reports false, as
        // RecordPdfWithoutGui shows.
        EnsureGui();
        if (!ChineseFontAvailable()) {
            // Without the font the page is refused, never drawn with boxes.
            const Result<QByteArray, QString> pdf = ErasureRecordPdf(ErasureRecordJson(VerifiedRun()));
            ASSERT_FALSE(pdf);
            EXPECT_TRUE(pdf.Error().contains(QStringLiteral("字体")));
            GTEST_SKIP() << "no installed font has the page's Chinese characters (Debian: fonts-wqy-microhei)";
        }
    }

    // The page's text, or a skip when poppler's tools are missing.
    std::optional<QString> Text(const QByteArray& pdf, int* pages) {
        // nullopt means pdftotext is absent. A failed run gives an empty string, so the test goes
        // on and its checks fail.
        std::optional<QString> text = PdfText(pdf, pages);
        return text;
    }
};

// Skips the rest of the test when the text is nullopt. It must sit in the test body, since
// GTEST_SKIP returns from the enclosing function.
#define REQUIRE_PDFTOTEXT(text)                                                                        \
    if (!(text)) GTEST_SKIP() << "pdftotext is not installed (Debian: poppler-utils); the page is not read back"

TEST_F(RecordPdf, PageHoldsTitleDiskVerdictAndTheJsonsHash) {
    const QByteArray json = ErasureRecordJson(VerifiedRun());
    QElapsedTimer timer;
    timer.start();
    const Result<QByteArray, QString> pdf = ErasureRecordPdf(json);
    // Only drawing is timed; the figure is printed for reference and not checked.
    const qint64 ms = timer.elapsed();
    ASSERT_TRUE(pdf) << pdf.Error().toStdString();
    std::cout << "[ record ] one page drawn in " << ms << " ms, " << pdf->size() << " bytes\n";
    EXPECT_TRUE(pdf->startsWith("%PDF-"));
    // The example page of docs/screenshots/erasure-record.png comes from here.
    if (const QString sample = qEnvironmentVariable("CENDRIX_RECORD_SAMPLE_PDF"); !sample.isEmpty()) {
        // When the variable is set, the same JSON is also written as a PDF to that path.
        ASSERT_TRUE(WriteErasureRecord(json, sample));
    }
    int pages = 0;
    const std::optional<QString> text = Text(pdf.Value(), &pages);
    REQUIRE_PDFTOTEXT(text);
    EXPECT_EQ(pages, 1);
    // Spaces and newlines are removed before searching, so the model and phrases are matched
    // without their spaces.
    const QString flat = Squeezed(*text);
    // Each expected string must appear somewhere on the page, including the SHA-256 of the exact
    // JSON bytes.
    for (const QString& expected :
         {QStringLiteral("数据擦除报告"), QStringLiteral("SamsungSSD870EVO500GB"), QStringLiteral("S6PXNM0T123456A"),
          QStringLiteral("SVT02B6Q"), QStringLiteral("已验证"), QStringLiteral("20240506"), QStringLiteral("王小明"),
          QStringLiteral("示例数据中心"), QStringLiteral("核验人"), QStringLiteral("Reallocated"), RecordSha256(json)}) {
        EXPECT_TRUE(flat.contains(expected)) << expected.toStdString() << " is not on the page:\n" << text->toStdString();
    }
}

TEST_F(RecordPdf, IsDrawnFromTheJsonBytes) {
    // The page shows what the bytes say, so a record changed after it was
    // made prints its change and a different hash.
    QByteArray json = ErasureRecordJson(VerifiedRun());
    // The edits are made on the bytes after the record was built, so the page can show them only
    // if it reads the bytes.
    json.replace("S6PXNM0T123456A", "CHANGED0SERIAL9");
    json.replace("\"result\":\"verified\"", "\"result\":\"incomplete\"");
    const Result<QByteArray, QString> pdf = ErasureRecordPdf(json);
    ASSERT_TRUE(pdf) << pdf.Error().toStdString();
    int pages = 0;
    const std::optional<QString> text = Text(pdf.Value(), &pages);
    REQUIRE_PDFTOTEXT(text);
    const QString flat = Squeezed(*text);
    EXPECT_TRUE(flat.contains(QStringLiteral("CHANGED0SERIAL9")));
    EXPECT_FALSE(flat.contains(QStringLiteral("S6PXNM0T123456A")));
    EXPECT_TRUE(flat.contains(QStringLiteral("未完成")));
    // The hash is taken over the edited bytes, so the page's hash follows the change.
    EXPECT_TRUE(flat.contains(RecordSha256(json)));

    // A foreign schema is refused before anything is drawn.
    EXPECT_FALSE(ErasureRecordPdf("{\"schema\":\"something-else/1\"}"));
}

TEST_F(RecordPdf, CrowdedRecordStillFitsOnePage) {
    ErasureRecordInputs in = VerifiedRun();
    in.result.outcome = FormatOutcome::CompletedWithErrors;
    // The wipe summary's own outcome is changed too, since VerifiedRun built it as Completed.
    in.result.wipe->outcome = FormatOutcome::CompletedWithErrors;
    in.result.wipe->failedBlockCount = 5000;
    for (std::size_t i = 0; i < kRecordedFailedBlocks; ++i) {
        in.result.wipe->failedBlocks.push_back({static_cast<std::int64_t>(i) * 1048576, 65536, 1117});
    }
    in.result.verify->outcome = VerifyOutcome::Dirty;
    in.result.verify->nonZeroCount = 250;
    // Only the nonzero list grows; the unreadable list stays as CleanVerify left it.
    for (std::size_t i = 0; i < kListedRanges; ++i) in.result.verify->nonZero.push_back({static_cast<std::int64_t>(i) * 4096, 512});
    // 255 attributes are appended to the three that SataDisk gives, so the page counts 258.
    for (int id = 1; id <= 255; ++id) in.smartBefore->push_back({id, QStringLiteral("Attribute %1").arg(id), 100, 100, 0});
    in.device.IdentifyData.Model = QString(500, QLatin1Char('M'));
    // A distinct serial checks that fields after the overlong model still print.
    in.device.IdentifyData.SN = QStringLiteral("SERIAL-END");
    const QByteArray json = ErasureRecordJson(in);
    const Result<QByteArray, QString> pdf = ErasureRecordPdf(json);
    ASSERT_TRUE(pdf) << pdf.Error().toStdString();
    int pages = 0;
    const std::optional<QString> text = Text(pdf.Value(), &pages);
    REQUIRE_PDFTOTEXT(text);
    EXPECT_EQ(pages, 1);
    const QString flat = Squeezed(*text);
    // What is left out is counted on the page, and the foot is still there.
    EXPECT_TRUE(flat.contains(QStringLiteral("另有"))) << text->toStdString();
    // The failed-block total is the run's 5,000, not the number of listed entries.
    EXPECT_TRUE(flat.contains(QStringLiteral("共5000处")));
    EXPECT_TRUE(flat.contains(QStringLiteral("共258项属性")));
    EXPECT_TRUE(flat.contains(QStringLiteral("SERIAL-END")));
    EXPECT_TRUE(flat.contains(QStringLiteral("…"))) << "the long model is cut visibly";
    EXPECT_TRUE(flat.contains(RecordSha256(json)));
}

TEST_F(RecordPdf, WritesEachFileByItsExtension) {
    QTemporaryDir dir;
    const QByteArray json = ErasureRecordJson(VerifiedRun());
    // The upper-case extension checks that the extension is matched without regard to case.
    const QString jsonPath = dir.filePath(QStringLiteral("record.JSON"));
    ASSERT_TRUE(WriteErasureRecord(json, jsonPath));
    QFile written(jsonPath);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), json) << "the file is the record's bytes, nothing added";

    const QString pdfPath = dir.filePath(QStringLiteral("record.pdf"));
    ASSERT_TRUE(WriteErasureRecord(json, pdfPath));
    QFile pdf(pdfPath);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));

    // An extension other than .json or .pdf is refused, and no file is created.
    const Result<void, QString> text = WriteErasureRecord(json, dir.filePath(QStringLiteral("record.txt")));
    ASSERT_FALSE(text);
    EXPECT_TRUE(text.Error().contains(QStringLiteral(".json 或 .pdf")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("record.txt"))));

    // A missing directory fails with the write error.
    const Result<void, QString> missing = WriteErasureRecord(json, dir.filePath(QStringLiteral("no/such/record.json")));
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.Error().startsWith(QStringLiteral("无法写入文件")));

    // A page that cannot be made leaves the file as it was.
    ASSERT_FALSE(WriteErasureRecord("{}", pdfPath));
    // The earlier PDF at the same path is read again from its start and must still be a PDF.
    ASSERT_TRUE(pdf.seek(0));
    EXPECT_TRUE(pdf.readAll().startsWith("%PDF-"));
}

TEST(RecordPdfWithoutGui, IsRefused) {
    // Runs only in a process where no application exists yet; any earlier EnsureGui in the same
    // process makes it skip.
    if (QCoreApplication::instance() != nullptr) {
        GTEST_SKIP() << "another test of this process made the application; ctest runs this one alone";
    }
    // Without an application the font check reports no font, and the PDF is refused with a message
    // about the graphical environment.
    EXPECT_FALSE(ChineseFontAvailable());
    const Result<QByteArray, QString> pdf = ErasureRecordPdf(ErasureRecordJson(SataDisk()));
    ASSERT_FALSE(pdf);
    EXPECT_TRUE(pdf.Error().contains(QStringLiteral("图形环境")));
}

}  // namespace
}  // namespace cendrix::testing
