// The page texts read back from the JSON bytes: long lists are cut to the
// limits with a count of what is left out, texts from outside are made
// printable, and the fixed texts name every character the font must have.
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "record/record_page.h"
#include "record_fixture.h"

namespace cendrix::testing {
namespace {

// The sample disk's sector count times its sector size: 976,773,168 × 512 = 500,107,862,016 bytes.
constexpr std::int64_t kDiskBytes = 976773168LL * 512;

// A run with every list longer than any page: 300 attributes, 5,000 failed
// blocks of which the record keeps the first 1,000, 100 listed ranges of
// each kind out of more.
ErasureRecordInputs Crowded() {
    ErasureRecordInputs in = SataDisk();
    in.request = ErasureRequest{false, VerifySettings{VerifyMode::Full, 0}};
    in.result.outcome = FormatOutcome::CompletedWithErrors;
    in.result.wipe = Wipe(FormatOutcome::CompletedWithErrors, kDiskBytes);
    // The run's count is 5,000 while only kRecordedFailedBlocks entries are listed, so the page
    // must count from failedBlockCount, not from the list.
    in.result.wipe->failedBlockCount = 5000;
    for (std::size_t i = 0; i < kRecordedFailedBlocks; ++i) {
        // Offsets step by 1 MiB, so the second block's offset prints as 1,048,576.
        in.result.wipe->failedBlocks.push_back({static_cast<std::int64_t>(i) * 1048576, 65536, 1117});
    }
    VerifyReport v = CleanVerify(kDiskBytes);
    // Marked dirty with counts of 250 and 180, both above the kListedRanges entries added below.
    v.outcome = VerifyOutcome::Dirty;
    v.nonZeroCount = 250;
    v.unreadableCount = 180;
    for (std::size_t i = 0; i < kListedRanges; ++i) {
        v.nonZero.push_back({static_cast<std::int64_t>(i) * 4096, 512});
        v.unreadable.push_back({static_cast<std::int64_t>(i) * 8192, 512, 23});
    }
    in.result.verify = v;
    in.smartBefore->clear();
    in.smartAfter->clear();
    for (int id = 1; id <= 300; ++id) {
        in.smartBefore->push_back({id, QStringLiteral("Vendor Specific %1").arg(id), 100, 100, 0});
        in.smartAfter->push_back({id, QStringLiteral("Vendor Specific %1").arg(id), 99, 98, 7});
    }
    in.device.IdentifyData.Model = QString(400, QLatin1Char('M'));
    return in;
}

// Gathers the notes of every section in page order, so counts across all sections can be checked
// at once.
QStringList AllNotes(const RecordPage& page) {
    QStringList notes;
    for (const PageSection& s : page.sections) notes += s.notes;
    return notes;
}

// Returns the first item with that label under a section with that heading, or nullptr when none
// matches.
const PageItem* FindItem(const RecordPage& page, const QString& heading, const QString& label) {
    for (const PageSection& s : page.sections) {
        if (s.heading != heading) continue;
        for (const PageItem& item : s.items) {
            if (item.label == label) return &item;
        }
    }
    return nullptr;
}

TEST(RecordPage, LongListsAreCutWithACountOfWhatIsLeftOut) {
    const QByteArray json = ErasureRecordJson(Crowded());
    // With 12 rows and 3 listed entries allowed, 300 − 12 = 288 attributes are left out.
    const Result<RecordPage, QString> page = BuildRecordPage(json, PageLimits{12, 3});
    ASSERT_TRUE(page) << page.Error().toStdString();
    EXPECT_EQ(page->smartRows.size(), 12u);
    EXPECT_TRUE(page->smartNote.contains(QStringLiteral("共 300 项属性，另有 288 项未在此列出")))
        << page->smartNote.toStdString();
    const QStringList notes = AllNotes(page.Value());
    // Three listed of each kind and one line for the rest, whose count is
    // the run's own (5000), not the 1000 the record lists.
    EXPECT_EQ(notes.size(), 3 * 4);
    // Each rest count subtracts the 3 shown from the run's count: 5000 − 3 = 4997, 250 − 3 = 247
    // and 180 − 3 = 177.
    EXPECT_TRUE(notes.contains(QStringLiteral("写入失败的块  另有 4997 处未在此列出（见 JSON 记录）")))
        << notes.join(u'\n').toStdString();
    EXPECT_TRUE(notes.contains(QStringLiteral("非零区域  另有 247 处未在此列出（见 JSON 记录）")));
    EXPECT_TRUE(notes.contains(QStringLiteral("无法读取区域  另有 177 处未在此列出（见 JSON 记录）")));
    // Entries 0, 1 and 2 are listed, so this is the second block, at 1 × 1,048,576.
    EXPECT_TRUE(notes.contains(QStringLiteral("写入失败的块  偏移 1,048,576，长度 65,536，错误码 1117")));
    EXPECT_EQ(FindItem(page.Value(), QStringLiteral("擦除过程"), QStringLiteral("写入失败的块"))->value,
              QStringLiteral("共 5000 处"));

    // With zero limits nothing is listed: no S.M.A.R.T. rows, and one rest line per kind, three
    // notes in all.
    const Result<RecordPage, QString> bare = BuildRecordPage(json, PageLimits{0, 0});
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->smartRows.empty());
    EXPECT_TRUE(bare->smartNote.contains(QStringLiteral("另有 300 项")));
    EXPECT_EQ(AllNotes(bare.Value()).size(), 3);
}

TEST(RecordPage, ShowsTheRecordsOwnValues) {
    ErasureRecordInputs in = SataDisk();
    // A quick wipe with no verification requested, cancelled a quarter of the way.
    in.request = ErasureRequest{true, std::nullopt};
    in.result.outcome = FormatOutcome::Cancelled;
    in.result.wipe = Wipe(FormatOutcome::Cancelled, 10240000, true);
    const Result<RecordPage, QString> page = BuildRecordPage(ErasureRecordJson(in), PageLimits{});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title, QStringLiteral("数据擦除报告"));
    EXPECT_EQ(page->result, QStringLiteral("incomplete"));
    EXPECT_EQ(page->resultText, QStringLiteral("未完成：擦除已取消"));
    EXPECT_EQ(FindItem(page.Value(), QStringLiteral("擦除方法"), QStringLiteral("级别"))->value,
              QStringLiteral("无：快速擦除只清除分区表"));
    // Capacity shows the bytes with separators and decimal gigabytes: 500,107,862,016 / 10⁹ rounds
    // to 500.1.
    EXPECT_EQ(FindItem(page.Value(), QStringLiteral("设备"), QStringLiteral("容量"))->value,
              QStringLiteral("500,107,862,016 字节（500.1 GB）"));
    // The medium comes from the IDENTIFY word that SataDisk sets to 1.
    EXPECT_EQ(FindItem(page.Value(), QStringLiteral("设备"), QStringLiteral("介质"))->value, QStringLiteral("固态"));
    EXPECT_EQ(FindItem(page.Value(), QStringLiteral("校验"), QStringLiteral("校验"))->value, QStringLiteral("未要求校验"));
    ASSERT_EQ(page->smartRows.size(), 3u);
    // Row 2 is attribute 194, the third in SataDisk's tables, with its three numbers in table
    // order.
    EXPECT_EQ(page->smartRows[2].before, (QStringList{QStringLiteral("67"), QStringLiteral("52"), QStringLiteral("33")}));
    EXPECT_EQ(page->smartRows[2].after, (QStringList{QStringLiteral("62"), QStringLiteral("52"), QStringLiteral("38")}));
    EXPECT_EQ(page->operatorName, QStringLiteral("王小明"));
    // The page's hash must equal the hash of a second JSON built from the same inputs, which holds
    // only if ErasureRecordJson gives the same bytes each time.
    EXPECT_EQ(page->sha256, RecordSha256(ErasureRecordJson(in)));
}

TEST(RecordPage, ControlCharactersArePrintedAsEscapes) {
    ErasureRecordInputs in = SataDisk();
    in.device.IdentifyData.Model = QString::fromLatin1("A\0B\x1f\x7f", 5) + QStringLiteral("\u202Ex\u2028");
    const Result<RecordPage, QString> page = BuildRecordPage(ErasureRecordJson(in), PageLimits{});
    ASSERT_TRUE(page);
    EXPECT_EQ(FindItem(page.Value(), QStringLiteral("设备"), QStringLiteral("型号"))->value,
              QStringLiteral("A\\x00B\\x1F\\x7F\\u202Ex\\u2028"));
}

TEST(RecordPage, RefusesWhatIsNotARecord) {
    // Each of the four inputs fails a different check: not JSON, not an object, a foreign schema,
    // no schema.
    for (const QByteArray& bytes : {QByteArray("not json"), QByteArray("[1,2]"), QByteArray("{\"schema\":\"other/1\"}"),
                                    QByteArray("{}")}) {
        const Result<RecordPage, QString> page = BuildRecordPage(bytes, PageLimits{});
        EXPECT_FALSE(page) << bytes.toStdString();
    }
    // A record with keys missing or of the wrong type still prints, with
    // dashes.
    const Result<RecordPage, QString> sparse =
        BuildRecordPage(R"({"schema":"cendrix-erasure-record/1","device":{"model":5},"result":"verified"})", PageLimits{});
    ASSERT_TRUE(sparse);
    // A number where the model's string belongs shows as a dash instead of failing the page.
    EXPECT_EQ(FindItem(sparse.Value(), QStringLiteral("设备"), QStringLiteral("型号"))->value, QStringLiteral("—"));
}

TEST(RecordPage, FixedTextsHoldEveryCharacterThePageSourcesPrint) {
    // The font check asks for PageFixedTexts(); a text added to the page's
    // sources with a character missing there could print as a box.
    const QString fixed = PageFixedTexts();
    for (const char* file : {"record_page.cpp", "record_pdf.cpp"}) {
        // CENDRIX_RECORD_SOURCES is a directory given by the build; the sources are read as UTF-8.
        QFile source(QStringLiteral(CENDRIX_RECORD_SOURCES "/") + QLatin1String(file));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << file;
        const QString text = QString::fromUtf8(source.readAll());
        // toUcs4 joins surrogate pairs, so each code point above ASCII is checked whole.
        for (const char32_t c : text.toUcs4()) {
            if (c < 0x80) continue;
            EXPECT_TRUE(fixed.contains(QString::fromUcs4(&c, 1)))
                << file << ": U+" << std::hex << static_cast<unsigned>(c) << " is not in PageFixedTexts()";
        }
    }
}

}  // namespace
}  // namespace cendrix::testing
