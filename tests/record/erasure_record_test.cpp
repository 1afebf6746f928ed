// The record's JSON: every outcome against a reviewed golden file, the
// exact compact bytes, the overall result for each way a run can end, and
// texts from outside that must come out as valid JSON.
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>
#include <functional>
#include <gtest/gtest.h>

#include "record/record_capture.h"
#include "record_fixture.h"

namespace cendrix::testing {
namespace {

// 976773168 sectors × 512 = 500,107,862,016 bytes, the size used for every full wipe and
// verification below.
constexpr std::int64_t kDiskBytes = 976773168LL * 512;

// A completed wipe followed by a full verification that came out clean.
ErasureRecordInputs Verified() {
    ErasureRecordInputs in = SataDisk();
    in.request = ErasureRequest{false, VerifySettings{VerifyMode::Full, 0}};
    in.result.outcome = FormatOutcome::Completed;
    in.result.wipe = Wipe(FormatOutcome::Completed, kDiskBytes);
    in.result.verify = CleanVerify(kDiskBytes);
    in.result.verifyStarted = At(1000);
    in.result.verifyEnded = At(1900);
    return in;
}

// A completed wipe with no verification requested, the plain written case.
ErasureRecordInputs Written() {
    ErasureRecordInputs in = SataDisk();
    in.request = ErasureRequest{false, std::nullopt};
    in.result.outcome = FormatOutcome::Completed;
    in.result.wipe = Wipe(FormatOutcome::Completed, kDiskBytes);
    return in;
}

// Sets the request's first flag and uses a 10,240,000-byte wipe, with no SMART data after the run.
// Operator and organisation are empty, which the compact test shows come out as null. The result
// is still written.
ErasureRecordInputs Quick() {
    ErasureRecordInputs in = SataDisk();
    in.request = ErasureRequest{true, std::nullopt};
    in.result.outcome = FormatOutcome::Completed;
    in.result.wipe = Wipe(FormatOutcome::Completed, 10240000, true);
    in.smartAfter.reset();  // the disk did not answer after the run
    in.context.operatorName.clear();
    in.context.organisation.clear();
    return in;
}

// A sampled verification with seed 42 is requested, but the run was cancelled, so there is a
// request and no report. The record shows the verification as not-run.
ErasureRecordInputs Cancelled() {
    ErasureRecordInputs in = SataDisk();
    in.request = ErasureRequest{false, VerifySettings{VerifyMode::Sample, 42}};
    in.result.outcome = FormatOutcome::Cancelled;
    in.result.wipe = Wipe(FormatOutcome::Cancelled, kDiskBytes);
    return in;
}

// Wipe completed with errors, with one failed 65,536-byte block. The verification is a dirty
// sampled one, with two non-zero ranges and the same block unreadable; the 64-bit test builds on
// this case.
ErasureRecordInputs Dirty() {
    ErasureRecordInputs in = SataDisk();
    const VerifySettings settings{VerifyMode::Sample, 18446744073709551557ULL};  // beyond 2^53
    in.request = ErasureRequest{false, settings};
    in.result.outcome = FormatOutcome::CompletedWithErrors;
    in.result.wipe = Wipe(FormatOutcome::CompletedWithErrors, kDiskBytes);
    // Bytes written drop by exactly the one failed block's 65,536 bytes, keeping the totals
    // consistent with the failed range.
    in.result.wipe->bytesWritten -= 65536;
    in.result.wipe->failedBlockCount = 1;
    // 123456789 × 512 = 63,209,875,968, the offset the 64-bit test expects as a string.
    in.result.wipe->failedBlocks = {{123456789 * 512LL, 65536, 23}};
    VerifyReport v = CleanVerify(kDiskBytes, settings);
    v.outcome = VerifyOutcome::Dirty;
    v.nonZeroCount = 2;
    // One non-zero range near the start and one covering the disk's last 1024 bytes, so ranges at
    // both ends of the extent are written.
    v.nonZero = {{4096, 512}, {kDiskBytes - 1024, 1024}};
    v.unreadableCount = 1;
    v.unreadable = {{123456789 * 512LL, 65536, 23}};
    in.result.verify = v;
    in.result.verifyStarted = At(1000);
    in.result.verifyEnded = At(1100);
    return in;
}

// A verification with no wipe set, so the record carries no method and no run, and the result
// rests on the verification alone.
ErasureRecordInputs VerifyAlone() {
    ErasureRecordInputs in = SataDisk();
    in.identify.reset();  // a USB bridge that does not pass IDENTIFY through
    in.device.IdentifyData.BusType = 7;
    in.device.IdentifyData.RemovableMedia = true;
    in.smartBefore.reset();
    in.smartAfter.reset();
    in.result.verify = CleanVerify(kDiskBytes, VerifySettings{VerifyMode::Sample, 7});
    in.result.verifyStarted = At(0);
    in.result.verifyEnded = At(300);
    return in;
}

// Each case is one golden file. name is both the test name and the file name, make builds the
// inputs, and result is what both RecordResult and the JSON's result field must give.
struct GoldenCase {
    const char* name;
    std::function<ErasureRecordInputs()> make;
    const char* result;
};

const GoldenCase kGolden[] = {
    {"verified", Verified, "verified"},
    {"written", Written, "written"},
    {"quick", Quick, "written"},
    {"cancelled", Cancelled, "incomplete"},
    {"dirty", Dirty, "incomplete"},
    {"verify_alone", VerifyAlone, "verified"},
};

// The record as an indented document, with the host as this machine names
// it masked, so that the golden files hold on any machine.
QByteArray Masked(const QByteArray& json) {
    // Parses and rebuilds rather than replacing text, so only the two host fields change.
    // QJsonObject keeps its keys sorted, so the indented output has a stable order.
    QJsonObject root = Parse(json);
    QJsonObject host = root.value(QStringLiteral("host")).toObject();
    // Fails the test when the record carries no host name, which the masking below would otherwise
    // hide.
    EXPECT_FALSE(host.value(QStringLiteral("name")).toString().isEmpty());
    host[QStringLiteral("name")] = QStringLiteral("<host>");
    host[QStringLiteral("operatingSystem")] = QStringLiteral("<operating system>");
    root[QStringLiteral("host")] = host;
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

class Golden : public ::testing::TestWithParam<GoldenCase> {};

TEST_P(Golden, RecordMatchesTheReviewedFile) {
    const GoldenCase& c = GetParam();
    ErasureRecordInputs in = c.make();
    // The host as the programs fill it in.
    const RecordContext machine = ThisMachine(QStringLiteral("4.50"), in.context.operatorName, in.context.organisation);
    in.context = machine;
    const QByteArray json = ErasureRecordJson(in);
    EXPECT_EQ(RecordResult(in), QString::fromLatin1(c.result));
    EXPECT_EQ(Parse(json).value(QStringLiteral("result")).toString(), QString::fromLatin1(c.result));

    // CENDRIX_RECORD_GOLDEN is pasted in as a string literal naming the folder, joined here with
    // the case name, for example dirty.json.
    const QString path = QStringLiteral(CENDRIX_RECORD_GOLDEN "/%1.json").arg(QString::fromLatin1(c.name));
    const QByteArray actual = Masked(json);
    // With CENDRIX_UPDATE_GOLDEN set, the file is rewritten before it is read back, so the
    // comparison below cannot fail in that run.
    if (qEnvironmentVariableIsSet("CENDRIX_UPDATE_GOLDEN")) {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(actual);
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString()
                                                << " is missing (CENDRIX_UPDATE_GOLDEN=1 writes it)";
    EXPECT_EQ(actual.toStdString(), file.readAll().toStdString()) << path.toStdString();
}

// Test names come from the case names, which gtest allows only as letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Record, Golden, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

TEST(ErasureRecordJson, IsCompactUtf8InQtsKeyOrder) {
    ErasureRecordInputs in;
    // The last two context fields are left empty, giving a null operator and organisation.
    in.context = {QStringLiteral("Cendrix"), QStringLiteral("4.50"), QStringLiteral("h"), QStringLiteral("os"), {}, {}};
    in.device.DevicePath = QStringLiteral("\\\\.\\PhysicalDrive0");
    // 8 sectors of 512 bytes make the 4096 bytes the record reports.
    in.device.IdentifyData = {QStringLiteral("磁盘"), QStringLiteral("1"), QStringLiteral("S"), 8, 512, 11, 0, false, 0};
    VerifyReport v = CleanVerify(4096);
    in.result.verify = v;
    // Started carries a −03:30 offset and ended is in UTC; the expected text keeps each offset as
    // given instead of converting both to one zone.
    in.result.verifyStarted = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone(-(3 * 3600 + 30 * 60)));
    in.result.verifyEnded = QDateTime(QDate(2024, 1, 2), QTime(3, 4, 6), QTimeZone::utc());
    // Keys are sorted at every level. The non-ASCII model is written as raw UTF-8, not as escapes,
    // 64-bit figures are strings, and with no wipe both method and run are null.
    const QByteArray expected =
        R"({"device":{"bus":"SATA","bytes":"4096","firmware":"1","identifySha256":null,"mediaType":null,)"
        R"("model":"磁盘","number":0,"path":"\\\\.\\PhysicalDrive0","removable":false,"sectorSize":"512",)"
        R"("sectors":"8","serial":"S"},"host":{"name":"h","operatingSystem":"os"},"method":null,)"
        R"("people":{"operator":null,"organisation":null},"result":"verified","run":null,)"
        R"("schema":"cendrix-erasure-record/1","smart":{"after":null,"before":null},)"
        R"("tool":{"name":"Cendrix","version":"4.50"},"verification":{"bytesChecked":"4096",)"
        R"("bytesPlanned":"4096","cacheFlushed":true,"ended":"2024-01-02T03:04:06+00:00","extent":"4096",)"
        R"("mode":"full","nonZeroCount":"0","nonZeroRanges":[],"outcome":"clean","seed":null,)"
        R"("started":"2024-01-02T03:04:05-03:30","unreadableCount":"0","unreadableRanges":[]}})";
    EXPECT_EQ(ErasureRecordJson(in).toStdString(), expected.toStdString());
    EXPECT_EQ(ErasureRecordJson(in), ErasureRecordJson(in)) << "the same inputs give the same bytes";
    // RecordSha256 gives 64 lowercase hex characters, the same as Qt's SHA-256 of the exact bytes.
    EXPECT_EQ(RecordSha256(expected).size(), 64);
    EXPECT_EQ(RecordSha256(expected), QString::fromLatin1(QCryptographicHash::hash(expected, QCryptographicHash::Sha256).toHex()));
}

TEST(ErasureRecordJson, LocalTimesCarryTheirOffset) {
    ErasureRecordInputs in = Written();
    // One local time and one UTC time, so each form of QDateTime must be written with a numeric
    // offset.
    in.result.wipe->started = QDateTime::currentDateTime();
    in.result.wipe->ended = QDateTime::currentDateTimeUtc();
    const QJsonObject run = Parse(ErasureRecordJson(in)).value(QStringLiteral("run")).toObject();
    // The pattern allows only ±hh:mm after the seconds, so a trailing Z or a missing offset fails.
    const QRegularExpression iso(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d$)"));
    for (const char* key : {"started", "ended"}) {
        const QString text = run.value(QLatin1String(key)).toString();
        EXPECT_TRUE(iso.match(text).hasMatch()) << key << ": " << text.toStdString();
        // Parsing the text back must give the same second, which shows the written offset is the
        // real one.
        EXPECT_EQ(QDateTime::fromString(text, Qt::ISODate).toSecsSinceEpoch(),
                  (std::string_view(key) == "started" ? in.result.wipe->started : in.result.wipe->ended).toSecsSinceEpoch());
    }
    EXPECT_TRUE(run.value(QStringLiteral("ended")).toString().endsWith(QStringLiteral("+00:00")));
}

TEST(ErasureRecordJson, SixtyFourBitValuesAreExactDecimalStrings) {
    ErasureRecordInputs in = Dirty();
    // 2^53 + 1 = 9,007,199,254,740,993 is the first integer a double cannot hold.
    in.device.IdentifyData.LBA = (std::int64_t{1} << 53) + 1;  // a double would round it
    in.device.IdentifyData.SectorSize = 512;
    in.smartBefore->push_back({241, QStringLiteral("Total LBAs Written"), 99, 99, 0xFFFFFFFFFFFFULL});
    const QJsonObject root = Parse(ErasureRecordJson(in));
    const QJsonObject device = root.value(QStringLiteral("device")).toObject();
    EXPECT_EQ(device.value(QStringLiteral("sectors")).toString(), QStringLiteral("9007199254740993"));
    // 9,007,199,254,740,993 × 512 = 2^62 + 512 = 4,611,686,018,427,388,416.
    EXPECT_EQ(device.value(QStringLiteral("bytes")).toString(), QStringLiteral("4611686018427388416"));
    EXPECT_TRUE(root.value(QStringLiteral("method")).toObject().value(QStringLiteral("extent")).isString());
    EXPECT_EQ(root.value(QStringLiteral("verification")).toObject().value(QStringLiteral("seed")).toString(),
              QStringLiteral("18446744073709551557"));
    const QJsonArray before = root.value(QStringLiteral("smart")).toObject().value(QStringLiteral("before")).toArray();
    // 0xFFFFFFFFFFFF = 2^48 − 1 = 281,474,976,710,655, the raw value of the SMART row pushed
    // above.
    EXPECT_EQ(before.last().toObject().value(QStringLiteral("raw")).toString(), QStringLiteral("281474976710655"));
    const QJsonObject block =
        root.value(QStringLiteral("run")).toObject().value(QStringLiteral("failedBlocks")).toArray().first().toObject();
    EXPECT_EQ(block.value(QStringLiteral("offset")).toString(), QStringLiteral("63209875968"));
    EXPECT_EQ(block.value(QStringLiteral("code")).toInt(), 23);

    // A size that does not fit in 64 bits is left out rather than wrapped.
    in.device.IdentifyData.LBA = (std::int64_t{1} << 55) + 1;
    // (2^55 + 1) × 512 = 2^64 + 512 is past the 64-bit limit, so bytes becomes null while the
    // sector count itself still fits.
    const QJsonObject huge = Parse(ErasureRecordJson(in)).value(QStringLiteral("device")).toObject();
    EXPECT_EQ(huge.value(QStringLiteral("sectors")).toString(), QStringLiteral("36028797018963969"));
    EXPECT_TRUE(huge.value(QStringLiteral("bytes")).isNull());
}

TEST(ErasureRecordJson, AverageSpeedIsWholeBytesPerSecond) {
    struct Case {
        std::int64_t bytes, ms;
        const char* expected;  // null: no speed
    };
    // Speed is bytes × 1000 / ms, truncated: 1000 bytes in 3 ms is 333,333.3, written as 333333,
    // and 500,107,862,016 bytes in 1,000,000 ms is 500,107,862. Zero ms gives no speed. The
    // largest int64 in 1 ms, whose true speed is 1000 times too large, is expected capped at the
    // largest int64.
    for (const Case& c : {Case{1000, 3, "333333"}, Case{kDiskBytes, 1000000, "500107862"}, Case{5, 0, nullptr},
                          Case{std::numeric_limits<std::int64_t>::max(), 1, "9223372036854775807"},
                          Case{std::numeric_limits<std::int64_t>::max(), 1000, "9223372036854775807"}}) {
        ErasureRecordInputs in = Written();
        in.result.wipe->bytesWritten = c.bytes;
        in.result.wipe->elapsedMs = c.ms;
        const QJsonValue speed =
            Parse(ErasureRecordJson(in)).value(QStringLiteral("run")).toObject().value(QStringLiteral("averageBytesPerSecond"));
        if (c.expected == nullptr) {
            EXPECT_TRUE(speed.isNull()) << c.bytes;
        } else {
            EXPECT_EQ(speed.toString(), QString::fromLatin1(c.expected)) << c.bytes << " in " << c.ms;
        }
    }
}

TEST(RecordResult, ReadsEveryWayARunEnds) {
    struct Case {
        const char* what;
        FormatOutcome outcome;
        bool wipe;
        std::optional<VerifyOutcome> asked;  // the verification's outcome, when one ran
        bool verifyAsked;
        const char* expected;
    };
    // Written needs a completed wipe with no verification asked, and verified needs a completed
    // wipe with a clean verification. Failed blocks, a missing report or any other outcome give
    // incomplete.
    const Case cases[] = {
        {"completed, not verified", FormatOutcome::Completed, true, std::nullopt, false, "written"},
        {"completed, clean", FormatOutcome::Completed, true, VerifyOutcome::Clean, true, "verified"},
        {"completed, dirty", FormatOutcome::Completed, true, VerifyOutcome::Dirty, true, "incomplete"},
        {"completed, verification cancelled", FormatOutcome::Completed, true, VerifyOutcome::Cancelled, true, "incomplete"},
        {"completed, verification aborted", FormatOutcome::Completed, true, VerifyOutcome::Aborted, true, "incomplete"},
        {"completed, no read buffer", FormatOutcome::Completed, true, VerifyOutcome::NoBuffer, true, "incomplete"},
        {"completed, verification asked but missing", FormatOutcome::Completed, true, std::nullopt, true, "incomplete"},
        {"failed blocks, clean read-back", FormatOutcome::CompletedWithErrors, true, VerifyOutcome::Clean, true,
         "incomplete"},
        {"failed blocks, not verified", FormatOutcome::CompletedWithErrors, true, std::nullopt, false, "incomplete"},
        {"cancelled", FormatOutcome::Cancelled, true, std::nullopt, true, "incomplete"},
        {"aborted", FormatOutcome::Aborted, true, std::nullopt, false, "incomplete"},
        {"no buffer", FormatOutcome::NoBuffer, true, std::nullopt, false, "incomplete"},
        {"lock failed", FormatOutcome::LockFailed, false, std::nullopt, false, "incomplete"},
        {"declined", FormatOutcome::Declined, false, std::nullopt, true, "incomplete"},
    };
    for (const Case& c : cases) {
        ErasureRecordInputs in = SataDisk();
        // A verification request carries default settings, since only whether one was asked
        // matters to the result.
        in.request = ErasureRequest{false, c.verifyAsked ? std::optional<VerifySettings>(VerifySettings{}) : std::nullopt};
        in.result.outcome = c.outcome;
        if (c.wipe) in.result.wipe = Wipe(c.outcome, kDiskBytes);
        // The report starts as a clean one, and only its outcome is replaced.
        if (c.asked) {
            in.result.verify = CleanVerify(kDiskBytes);
            in.result.verify->outcome = *c.asked;
        }
        EXPECT_EQ(RecordResult(in), QString::fromLatin1(c.expected)) << c.what;
        const QJsonObject root = Parse(ErasureRecordJson(in));
        EXPECT_EQ(root.value(QStringLiteral("result")).toString(), QString::fromLatin1(c.expected)) << c.what;
        // A verification asked for but never run is in the record as such.
        if (c.verifyAsked && !c.asked) {
            EXPECT_EQ(root.value(QStringLiteral("verification")).toObject().value(QStringLiteral("outcome")).toString(),
                      QStringLiteral("not-run"))
                << c.what;
        }
        // With no verification asked, the record's verification is null, whatever happened to the
        // wipe.
        if (!c.verifyAsked) {
            EXPECT_TRUE(root.value(QStringLiteral("verification")).isNull()) << c.what;
        }
    }
}

TEST(RecordResult, AVerificationAloneIsVerifiedOnlyWhenClean) {
    // With no wipe, the verification's own outcome decides, and only Clean gives verified.
    for (const auto& [outcome, expected] : {std::pair{VerifyOutcome::Clean, "verified"},
                                            std::pair{VerifyOutcome::Dirty, "incomplete"},
                                            std::pair{VerifyOutcome::Cancelled, "incomplete"},
                                            std::pair{VerifyOutcome::Aborted, "incomplete"},
                                            std::pair{VerifyOutcome::NoBuffer, "incomplete"}}) {
        ErasureRecordInputs in = VerifyAlone();
        in.result.verify->outcome = outcome;
        EXPECT_EQ(RecordResult(in), QString::fromLatin1(expected));
        const QJsonObject root = Parse(ErasureRecordJson(in));
        // No wipe means method and run are both null, whatever the verification found.
        EXPECT_TRUE(root.value(QStringLiteral("method")).isNull());
        EXPECT_TRUE(root.value(QStringLiteral("run")).isNull());
    }
}

TEST(ErasureRecordJson, TextsFromOutsideComeOutAsValidJson) {
    // Two unpaired surrogates around a plain letter.
    const QChar lone[] = {QChar(0xD800), QChar(u'x'), QChar(0xDC00)};
    const QString emoji = QString::fromUtf8("\xF0\x9F\x92\xBE");
    struct Case {
        QString in;
        QString out;
    };
    // The cases cover quotes and a backslash, control bytes including NUL, and unpaired surrogates
    // at the start, middle and end. Two end cases place the surrogate next to `emoji`, which must
    // stay intact, and one case holds characters that pass through unchanged. Unpaired surrogates
    // come back as U+FFFD; everything else comes back as it went in.
    const Case cases[] = {
        {QStringLiteral("WDC \"Blue\" \\ 1TB"), QStringLiteral("WDC \"Blue\" \\ 1TB")},
        {QString::fromLatin1("A\0B\x01\x1f\x7f\t\n\r", 9), QString::fromLatin1("A\0B\x01\x1f\x7f\t\n\r", 9)},
        {QString(lone, 3), QStringLiteral("\uFFFDx\uFFFD")},
        {emoji + QChar(0xDBFF), emoji + QChar(0xFFFD)},
        {QString(QChar(0xDC00)) + emoji, QString(QChar(0xFFFD)) + emoji},
        {QStringLiteral("\u202Eevil\u2028"), QStringLiteral("\u202Eevil\u2028")},
    };
    for (const Case& c : cases) {
        ErasureRecordInputs in = Written();
        in.device.IdentifyData.Model = c.in;
        in.device.IdentifyData.SN = c.in;
        in.device.IdentifyData.FW = c.in;
        in.device.DevicePath = c.in;
        in.context.operatorName = c.in;
        const QByteArray json = ErasureRecordJson(in);
        // The stateless strict decoder sets its error flag on any invalid UTF-8 sequence in the
        // output.
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)strict.decode(json);
        EXPECT_FALSE(strict.hasError()) << "not UTF-8: " << json.toStdString();
        // Every byte at or above 0x20 means control characters, NUL included, were written
        // escaped, and the compact form holds no raw newline.
        for (const char byte : json) EXPECT_GE(static_cast<unsigned char>(byte), 0x20) << "a raw control byte";
        const QJsonObject root = Parse(json);
        const QJsonObject device = root.value(QStringLiteral("device")).toObject();
        for (const char* key : {"model", "serial", "firmware", "path"}) {
            EXPECT_EQ(device.value(QLatin1String(key)).toString(), c.out) << key << " of " << json.toStdString();
        }
        // The operator name leaves by the same path, through the people object.
        EXPECT_EQ(root.value(QStringLiteral("people")).toObject().value(QStringLiteral("operator")).toString(), c.out);
    }
}

}  // namespace
}  // namespace cendrix::testing
