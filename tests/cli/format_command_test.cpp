/*
 * Runs cendrix-cli's format command on a one-disk machine whose image starts full of a fixed
 * non-zero byte, then reads the image back, where zeros show exactly which bytes were written.
 * Machine writes the image and the manifest afresh on each call, so looping tests call it once per
 * case to start clean. Zeroed compares every byte, and Texts strips the log's timestamps so that
 * lines compare whole. The cases cover confirmation, partial failures, SIGINT and strict parsing
 * of the disk number.
 */
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>

#include "cli/cli_runner.h"

namespace cendrix::testing {
namespace {

// 70,000 sectors of 512 bytes, or 35,840,000 bytes, which the log shows as 35.84 MB.
constexpr std::int64_t kSize = 70000 * 512;  // just above the smallest disk the chooser takes
constexpr char kOld = '\x5A';

// One disk whose image is full of old bytes, with C: on it; `extra` adds
// keys to the disk, `volume` to C:.
struct FormatCommand : ::testing::Test {
    QTemporaryDir dir;

    QString Machine(const QByteArray& extra = {}, const QByteArray& volume = {}) {
        QFile image(dir.filePath(QStringLiteral("disk0.img")));
        EXPECT_TRUE(image.open(QIODevice::WriteOnly));
        const QByteArray chunk(1 << 20, kOld);
        // Written in 1 MiB pieces, the last one cut to what remains: 34 full pieces make
        // 35,651,584 bytes, and a final 188,416 complete kSize.
        for (std::int64_t at = 0; at < kSize; at += chunk.size()) image.write(chunk.constData(), std::min<std::int64_t>(chunk.size(), kSize - at));
        image.close();
        const QString path = dir.filePath(QStringLiteral("machine.json"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"disks": [{"number": 0, "size": )" + QByteArray::number(kSize) +
                   R"(, "bus": 11, "product": "TEST DISK", "revision": "1.0", "serial": "X1")" + extra +
                   R"(}], "volumes": [{"name": "C:", "deviceNumber": 0)" + volume + "}]}");
        return path;
    }

    // Whether the image holds zeros over [from, to) and its old bytes elsewhere.
    ::testing::AssertionResult Zeroed(std::int64_t from, std::int64_t to) {
        QFile image(dir.filePath(QStringLiteral("disk0.img")));
        if (!image.open(QIODevice::ReadOnly)) return ::testing::AssertionFailure() << "no image";
        const QByteArray bytes = image.readAll();
        if (bytes.size() != kSize) return ::testing::AssertionFailure() << "image of " << bytes.size() << " bytes";
        for (std::int64_t i = 0; i < kSize; ++i) {
            if (bytes.constData()[i] != (i >= from && i < to ? '\0' : kOld)) {
                return ::testing::AssertionFailure() << "byte " << i << " differs (zeros expected from " << from
                                                     << " to " << to << ")";
            }
        }
        return ::testing::AssertionSuccess();
    }
    ::testing::AssertionResult ZeroedUpTo(std::int64_t to) { return Zeroed(0, to); }
};

// The format log's texts: each stdout line without its timestamp and the
// three blanks after it.
QStringList Texts(const QString& out) {
    QStringList texts;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The timestamp ends at the line's first run of three spaces. A line without one is kept
        // whole but marked, so it fails any exact comparison.
        const qsizetype gap = line.indexOf(QStringLiteral("   "));
        // A log line holding only a timestamp keeps its three spaces, survives SkipEmptyParts and
        // yields an empty text, as the log's blank line is expected to.
        texts << (gap < 0 ? QStringLiteral("<no timestamp> ") + line : line.mid(gap + 3));
    }
    return texts;
}

QProcessEnvironment Env(const char* key, const char* value) {
    QProcessEnvironment env;
    env.insert(QString::fromUtf8(key), QString::fromUtf8(value));
    return env;
}

TEST_F(FormatCommand, WithYesWipesTheWholeDiskAndPrintsTheLogAsItGoes) {
    // --yes skips the question and no --quick is given, so the whole image must end up zero.
    const CliRun run = RunCli({"--machine", Machine(), "format", "0", "--yes"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList texts = Texts(run.out);
    ASSERT_EQ(texts.size(), 10) << run.out.toStdString();
    EXPECT_EQ(texts[0], QStringLiteral(" "));
    EXPECT_EQ(texts[1], QString(49, QLatin1Char('=')));
    EXPECT_EQ(texts[2], QStringLiteral("低级格式化:            [0]  TEST DISK    1.0    [35.84 MB]    (70000 512-字节扇区)"));
    EXPECT_EQ(texts[3], QStringLiteral("设备容量:            70,000 扇区"));
    EXPECT_EQ(texts[4], QStringLiteral("正在锁定设备... "));
    EXPECT_EQ(texts[5], QStringLiteral("正在格式化..."));
    // Only the shape of the speed line is fixed, since its value depends on the machine running
    // the test.
    EXPECT_TRUE(texts[6].contains(QRegularExpression(QStringLiteral("^平均速度:          \\d+\\.\\d MB/s$")))) << texts[6].toStdString();
    EXPECT_EQ(texts.mid(7), (QStringList{QStringLiteral("低级格式化完成."), QString(), QStringLiteral("请记住创建新分区.")}));
    // stderr is no terminal here: no live progress line, nothing at all.
    EXPECT_EQ(run.err, QString());
    EXPECT_TRUE(ZeroedUpTo(kSize));
}

TEST_F(FormatCommand, AsksOnStdinAndGoesOnOnlyForYes) {
    struct {
        QByteArray answer;
        int exitCode;
    } const cases[] = {{"n\n", 1}, {"\n", 1}, {"", 1}, {"yess\n", 1}, {"y\n", 0}, {" YES \n", 0}};
    for (const auto& c : cases) {
        // With CENDRIX_CONFIRM_STDIN set, the piped answer decides; --quick keeps each accepted
        // run short.
        const CliRun run = RunCli({"--machine", Machine(), "format", "0", "--quick"}, c.answer,
                                  Env("CENDRIX_CONFIRM_STDIN", "1"));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.answer.toStdString() << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(QStringLiteral("你是否绝对确定要不可逆地销毁此设备上的所有数据?\n\n[0]  TEST DISK")));
        EXPECT_TRUE(run.err.contains(QStringLiteral("[y/N] ")));
        if (c.exitCode == 0) {
            EXPECT_TRUE(Texts(run.out).contains(QStringLiteral("低级格式化完成.")));
            // A quick format zeros only the first 10,240,000 bytes, that is 20,000 sectors of 512.
            EXPECT_TRUE(ZeroedUpTo(10240000));
        } else {
            // Declined: not a line of the format log, not a byte written.
            EXPECT_EQ(run.out, QString());
            EXPECT_TRUE(run.err.contains(QStringLiteral("nothing was written")));
            EXPECT_TRUE(ZeroedUpTo(0));
        }
    }
}

TEST_F(FormatCommand, RefusesToRunWithoutATerminalToAskOn) {
    // Without --yes or CENDRIX_CONFIRM_STDIN, the piped "y" is not taken as an answer. The run
    // ends with status 1 and an error pointing to --yes, before any write.
    const CliRun run = RunCli({"--machine", Machine(), "format", "0"}, "y\n");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QStringLiteral("--yes"))) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_TRUE(ZeroedUpTo(0));
}

TEST_F(FormatCommand, EndsWithStatus1UnlessEveryBlockWasWritten) {
    struct {
        QByteArray disk, volume;
        QString line;
        std::int64_t zeroFrom, zeroTo;
    } const cases[] = {
        // Nothing written at all.
        {{}, R"(, "lock": "refuse")", QStringLiteral("无法锁定设备. 请确保您在此设备上没有打开的文件, 然后重试. "), 0, 0},
        // The first block, refused, keeps its old bytes; the rest is zero.
        {R"(, "writeErrors": [{"offset": 0, "length": 512, "code": 1117}])", {},
         QStringLiteral("低级格式化结束, 但有 1 个块写入失败, 65,536 字节未被擦除."), 65536, kSize},
        {R"(, "removeAfterBytes": 131072)", {}, QStringLiteral("操作在偏移处终止                       131,072    LBA 256"), 0, 131072},
    };
    // zeroFrom and zeroTo give the one zeroed range each case must leave. A refused lock writes
    // nothing. The 512 refused bytes at offset 0 cost the whole first 65,536-byte block while the
    // rest is zeroed. A disk gone after 131,072 bytes stops at LBA 256, which is 131,072 / 512.
    for (const auto& c : cases) {
        const CliRun run = RunCli({"--machine", Machine(c.disk, c.volume), "format", "0", "--yes"});
        EXPECT_EQ(run.exitCode, 1) << c.line.toStdString();
        EXPECT_TRUE(Texts(run.out).contains(c.line)) << run.out.toStdString();
        EXPECT_TRUE(Zeroed(c.zeroFrom, c.zeroTo)) << c.line.toStdString();
    }
}

TEST_F(FormatCommand, TheFirstCtrlCStopsTheRunAfterItsCurrentBlock) {
    // Uses its own QProcess because RunCli returns only once the run is over, and the signal must
    // arrive during it. The environment is cleaned as Run does.
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("CENDRIX_MACHINE"));
    process.setProcessEnvironment(env);
    // A slow disk: the run is still going when the signal comes.
    process.start(QStringLiteral(CENDRIX_CLI_PATH),
                  {"--machine", Machine(R"(, "writeDelayMs": 40)"), "format", "0", "--yes"});
    ASSERT_TRUE(process.waitForStarted());
    QByteArray out;
    while (!out.contains("正在格式化...") && process.waitForReadyRead(10000)) out += process.readAllStandardOutput();
    // The loop above stops at the formatting line, once writing has begun, or after 10 s without
    // output, in which case this check fails.
    ASSERT_TRUE(out.contains("正在格式化...")) << out.toStdString();
    // Let a few blocks go by; a signal that comes before the first block is
    // handled as well (the run then ends at offset 0).
    QThread::msleep(200);
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    // The program ends the run itself: the next checks require a normal exit with status 1, not a
    // death by signal.
    ASSERT_TRUE(process.waitForFinished(30000));
    out += process.readAllStandardOutput();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);

    const QStringList texts = Texts(QString::fromUtf8(out));
    ASSERT_EQ(texts.size(), 10) << out.toStdString();
    const QRegularExpressionMatch cancelled =
        QRegularExpression(QStringLiteral("^操作在偏移处被取消                     ([\\d,]+)    LBA ([\\d,]+)$")).match(texts[7]);
    ASSERT_TRUE(cancelled.hasMatch()) << texts[7].toStdString();
    const std::int64_t offset = cancelled.captured(1).remove(QLatin1Char(',')).toLongLong();
    EXPECT_GE(offset, 0);
    EXPECT_LT(offset, kSize);
    // The LBA is the offset counted in 512-byte sectors, e.g. an offset of 1,048,576 gives LBA
    // 2,048.
    EXPECT_EQ(cancelled.captured(2).remove(QLatin1Char(',')).toLongLong(), offset / 512);
    EXPECT_EQ(texts.mid(8), (QStringList{QString(), QStringLiteral("请记住创建新分区.")}));
    // Zeros end exactly at the reported offset, so the log tells precisely how far the wipe got.
    EXPECT_TRUE(ZeroedUpTo(offset));
}

TEST_F(FormatCommand, RefusesBadArguments) {
    const QString machine = Machine();
    for (const QStringList& args : {QStringList{"format"}, QStringList{"format", "0", "--fast"},
                                    QStringList{"format", "0", "1"}}) {
        const CliRun run = RunCli(QStringList{"--machine", machine} + args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_EQ(run.out, QString());
    }
    EXPECT_TRUE(ZeroedUpTo(0));
}

// A destructive command takes the disk number exactly as list prints it
// ("0"): anything that merely converts to 0 is refused in one line, before
// any disk is opened.
TEST_F(FormatCommand, TakesOnlyTheDiskNumberListPrints) {
    const QString machine = Machine();
    // Covers spaces, signs, leading zeros, other bases and notations, and an empty value. 256 and
    // 4294967296 wrap to 0 when cut to 8 or 32 bits. The rest are non-ASCII zeros, a word, a line
    // break and an escape sequence.
    const char* const loose[] = {" 0", "0 ", "+0", "-0", "00", "000", "0x0", "0.0", "1e0", "", "256",
                                 "4294967296", "\u0660", "０", "zero", "0\n", "\x1b[2J0"};
    for (const char* disk : loose) {
        for (const char* command : {"format", "info", "smart"}) {
            QStringList args{"--machine", machine, command, QString::fromUtf8(disk)};
            // format also gets --quick --yes, so a wrongly accepted number would really write and
            // ZeroedUpTo(0) below would fail.
            if (QLatin1String(command) == QLatin1String("format")) args << "--quick" << "--yes";
            const CliRun run = RunCli(args);
            EXPECT_EQ(run.exitCode, 2) << command << " \"" << disk << "\"";
            EXPECT_EQ(run.out, QString()) << command << " \"" << disk << "\"";
            EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
            // The case with \x1b[2J must not echo its escape byte into the error line.
            EXPECT_FALSE(run.err.contains(QChar(0x1B))) << "an escape sequence reached the terminal";
            EXPECT_TRUE(run.err.startsWith(QStringLiteral("cendrix-cli"))) << run.err.toStdString();
        }
    }
    EXPECT_TRUE(ZeroedUpTo(0));
    // The number as list prints it is taken.
    const CliRun run = RunCli({"--machine", machine, "format", "0", "--quick", "--yes"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(ZeroedUpTo(10240000));
}

}  // namespace
}  // namespace cendrix::testing
