// cendrix-cli verify, and format with --verify and --report: the exit
// status says whether every checked byte is zero, the log names what is
// not, a sample is repeatable from its seed, and nothing is written where
// only reading was asked for.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace cendrix::testing {
namespace {

// 70000 sectors of 512 bytes, 35,840,000 bytes, which is the total a clean whole-disk verification
// reports.
constexpr std::int64_t kSize = 70000 * 512;

// Each test owns a temporary folder holding its manifest and disk image, so runs never share
// files.
struct VerifyCommand : ::testing::Test {
    QTemporaryDir dir;

    // A disk of zeros but for `dirt` (offset, bytes); `extra` adds keys to
    // it. Its volume C: refuses to be locked unless `lockable`: a
    // verification alone must not try.
    QString Machine(const std::vector<std::pair<std::int64_t, QByteArray>>& dirt = {},
                    const QByteArray& extra = {}, bool lockable = false) {
        // The image is made by resize, which fills the new length with zeros, so only the dirt
        // entries create nonzero bytes.
        QFile image(Image());
        EXPECT_TRUE(image.open(QIODevice::WriteOnly));
        EXPECT_TRUE(image.resize(kSize));
        for (const auto& [offset, bytes] : dirt) {
            image.seek(offset);
            image.write(bytes);
        }
        image.close();
        const QString path = dir.filePath(QStringLiteral("machine.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        // The extra keys are spliced in just before the disk entry's closing brace, so they must
        // begin with a comma.
        file.write(R"({"disks": [{"number": 0, "size": )" + QByteArray::number(kSize) +
                   R"(, "bus": 11, "product": "TEST DISK", "revision": "1.0", "serial": "X1")" + extra +
                   R"(}], "volumes": [{"name": "C:", "deviceNumber": 0)" +
                   (lockable ? QByteArray() : QByteArray(R"(, "lock": "refuse")")) + "}]}");
        return path;
    }
    // The tests read this file before and after runs to show that verify leaves it unchanged and
    // format rewrites it.
    QString Image() const { return dir.filePath(QStringLiteral("disk0.img")); }
    QByteArray ImageBytes() const {
        QFile image(Image());
        return image.open(QIODevice::ReadOnly) ? image.readAll() : QByteArray();
    }
};

// The log's texts without their timestamps.
QStringList Texts(const QString& out) {
    QStringList texts;
    // SkipEmptyParts drops empty output lines. An empty log entry still carries its timestamp, so
    // it survives and becomes an empty text.
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The first triple blank ends the timestamp, so blanks inside the text, such as the padded
        // offsets, are kept. A line without one is taken whole.
        const qsizetype gap = line.indexOf(QStringLiteral("   "));
        texts << (gap < 0 ? line : line.mid(gap + 3));
    }
    return texts;
}

TEST_F(VerifyCommand, AZeroDiskIsCleanAndNothingIsWrittenOrLocked) {
    // Zeros written to the last sector leave the disk all zero, so the run must still call it
    // clean and count every byte.
    const QString machine = Machine({{kSize - 512, QByteArray(512, '\0')}});
    const QByteArray before = ImageBytes();
    const CliRun run = RunCli({"--machine", machine, "verify", "0"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Texts(run.out), (QStringList{QStringLiteral("正在校验..."),
                                           QStringLiteral("校验完成: 已校验 35,840,000 字节, 全部为零.")}));
    EXPECT_EQ(ImageBytes(), before);
}

TEST_F(VerifyCommand, FindsEveryByteWrittenBehindItsBack) {
    // Three separate dirty runs: 3 bytes at 12,345, a 70,000-byte run that must come out as one
    // finding, and the last byte at kSize - 1 = 35,839,999.
    const QString machine = Machine({{12345, "abc"}, {kSize - 1, "z"}, {20000000, QByteArray(70000, 'q')}});
    const CliRun run = RunCli({"--machine", machine, "verify", "0"});
    // Status 1 means nonzero data was found, against 0 for a clean disk and 2 for bad options.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(Texts(run.out).join(QLatin1Char('\n')).toStdString(),
              QStringList({QStringLiteral("正在校验..."),
                           QStringLiteral("校验发现非零数据, 偏移                 12,345, 长度 3"),
                           QStringLiteral("校验发现非零数据, 偏移                 20,000,000, 长度 70,000"),
                           QStringLiteral("校验发现非零数据, 偏移                 35,839,999, 长度 1"),
                           QStringLiteral("校验结束: 3 处非零, 0 处无法读取.")})
                  .join(QLatin1Char('\n'))
                  .toStdString());
}

TEST_F(VerifyCommand, ASampleIsRepeatableFromTheSeedItLogs) {
    // Dirt everywhere: every sample finds some, so the lines name the samples.
    std::vector<std::pair<std::int64_t, QByteArray>> dirt;
    // One x at offset 7 of every 4096-byte block, 35,840,000 / 4096 = 8750 bytes in all.
    for (std::int64_t at = 0; at < kSize; at += 4096) dirt.emplace_back(at + 7, "x");
    const QString machine = Machine(dirt);
    const CliRun first = RunCli({"--machine", machine, "verify", "0", "--sample"});
    EXPECT_EQ(first.exitCode, 1);
    const QStringList texts = Texts(first.out);
    ASSERT_GE(texts.size(), 3);
    // texts[1] is the line right after 正在校验..., the one naming the seed that was drawn.
    const QRegularExpressionMatch seed =
        QRegularExpression(QStringLiteral("^抽样校验, 种子 (\\d+)$")).match(texts[1]);
    ASSERT_TRUE(seed.hasMatch()) << texts[1].toStdString();
    // Giving the logged seed back must reproduce every log text, the seed line included.
    const CliRun again = RunCli({"--machine", machine, "verify", "0", "--sample", "--seed", seed.captured(1)});
    EXPECT_EQ(Texts(again.out), texts);
    // Another seed picks other bytes.
    const QString other = seed.captured(1) == QLatin1String("1") ? QStringLiteral("2") : QStringLiteral("1");
    const CliRun different = RunCli({"--machine", machine, "verify", "0", "--sample", "--seed", other});
    // Only the lines after the seed line are compared, because the seed line itself differs by
    // construction.
    EXPECT_NE(Texts(different.out).mid(2), texts.mid(2));
}

TEST_F(VerifyCommand, RefusesWrongOptionsBeforeOpeningAnything) {
    const QString machine = Machine({{100, "keep"}});
    const QByteArray before = ImageBytes();
    // Each case is a rejected combination: a seed without --sample; a seed that is negative, equal
    // to 2^64, written with a leading zero or not a number; a report with an unaccepted extension,
    // in a missing folder or given twice; no disk number; and format given --sample or --seed,
    // with or without --verify, or a .doc report.
    const QStringList cases[] = {
        {"verify", "0", "--seed", "7"},
        {"verify", "0", "--sample", "--seed", "-1"},
        {"verify", "0", "--sample", "--seed", "18446744073709551616"},
        {"verify", "0", "--sample", "--seed", "07"},
        {"verify", "0", "--sample", "--seed", "x"},
        {"verify", "0", "--report", "r.txt"},
        {"verify", "0", "--report", "/nonexistent/folder/r.json"},
        {"verify", "0", "--report", dir.filePath("r.json"), "--report", dir.filePath("r.json")},
        {"verify"},
        {"format", "0", "--yes", "--sample"},
        {"format", "0", "--yes", "--seed", "1"},
        {"format", "0", "--yes", "--verify", "--seed", "1"},
        {"format", "0", "--yes", "--report", "r.doc"},
    };
    for (const QStringList& args : cases) {
        const CliRun run = RunCli(QStringList{"--machine", machine} + args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString() << ": " << run.err.toStdString();
        EXPECT_EQ(run.out, QString()) << args.join(' ').toStdString();
        // Exactly one newline on standard error, so each refusal is a single message line.
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
    }
    // The earlier dirt is still there and no report file exists, so the refusal came before
    // anything was written or created.
    EXPECT_EQ(ImageBytes(), before);
    EXPECT_FALSE(QFile::exists(dir.filePath("r.json")));
}

TEST_F(VerifyCommand, FormatWithVerifyEndsWellOnlyWhenEveryByteReadsBackAsZero) {
    // The cases add no fault, a dropped 2-byte write at 4096 that leaves part of old! as one
    // nonzero run, or a read error at 8192. A quick format verifies 10,240,000 bytes here, less
    // than the 35,840,000-byte disk.
    const struct {
        QByteArray disk;
        int status;
        QString last;
    } cases[] = {
        {{}, 0, QStringLiteral("校验完成: 已校验 10,240,000 字节, 全部为零.")},
        {R"(, "dropWrites": [{"offset": 4096, "length": 2}])", 1, QStringLiteral("校验结束: 1 处非零, 0 处无法读取.")},
        {R"(, "readErrors": [{"offset": 8192, "length": 1, "code": 23}])", 1,
         QStringLiteral("校验结束: 0 处非零, 1 处无法读取.")},
    };
    for (const auto& c : cases) {
        // Formatting gets a lockable C:, unlike the verify-only runs.
        const CliRun run = RunCli({"--machine", Machine({{4096, "old!"}}, c.disk, true), "format", "0", "--quick", "--yes",
                                   "--verify"});
        EXPECT_EQ(run.exitCode, c.status) << c.disk.toStdString();
        const QStringList texts = Texts(run.out);
        const qsizetype at = texts.indexOf(c.last);
        EXPECT_GT(at, 0) << run.out.toStdString();
        // Whatever the verdict, it is followed by an empty log entry and then the reminder.
        EXPECT_EQ(texts.mid(at + 1), (QStringList{QString(), QStringLiteral("请记住创建新分区.")}));
    }
}

TEST_F(VerifyCommand, FormatWritesTheRecordsItWasAskedFor) {
    const QString json = dir.filePath(QStringLiteral("record.json"));
    // An upper-case .PDF extension is accepted, and --report can be repeated and written as
    // --report=path.
    const QString pdf = dir.filePath(QStringLiteral("record.PDF"));
    const CliRun run = RunCli({"--machine", Machine({}, {}, true), "format", "0", "--quick", "--yes", "--verify", "--report", json,
                               "--report=" + pdf, "--operator", "王芳"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile file(json);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QJsonObject record = QJsonDocument::fromJson(bytes).object();
    EXPECT_EQ(record.value(QStringLiteral("schema")).toString(), QStringLiteral("cendrix-erasure-record/1"));
    EXPECT_EQ(record.value(QStringLiteral("result")).toString(), QStringLiteral("verified"));
    EXPECT_TRUE(bytes.contains("TEST DISK"));
    EXPECT_TRUE(bytes.contains("王芳"));
    QFile page(pdf);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // A PDF file begins with the %PDF- signature.
    EXPECT_TRUE(page.read(5) == "%PDF-");

    // Without --verify the record says the disk was written, not verified.
    const CliRun written = RunCli({"--machine", Machine({}, {}, true), "format", "0", "--quick", "--yes", "--report", json});
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("result")).toString(),
              QStringLiteral("written"));
}

}  // namespace
}  // namespace cendrix::testing
