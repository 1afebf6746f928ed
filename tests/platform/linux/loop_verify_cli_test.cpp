// cendrix-cli format --verify and verify on a loop device, through the real
// backend limited by the allow-list to the device the test made: a wiped
// disk reads back clean, and bytes written behind the program's back (to
// the device, past its cache) are found exactly. Needs root; skipped with
// the reason otherwise.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "cli/cli_runner.h"
#include "loop_disks.h"

namespace cendrix::testing {
namespace {

constexpr qint64 kSize = 48 << 20;

QStringList LogTexts(const QString& out) {
    QStringList texts;
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype blanks = line.indexOf(QStringLiteral("   "));
        texts << (blanks < 0 ? line : line.mid(blanks + 3));
    }
    return texts;
}

TEST(LoopVerifyCli, AWipedDiskReadsBackCleanAndBytesWrittenBehindItsBackAreFound) {
    if (const QString reason = LoopSkipReason(); !reason.isEmpty()) GTEST_SKIP() << reason.toStdString();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = dir.filePath(QStringLiteral("verify.img"));
    ASSERT_TRUE(CreateImage(image, kSize, 0x5A));
    QString error;
    auto loop = LoopDevice::Attach(image, 512, false, &error);
    ASSERT_TRUE(loop) << error.toStdString();
    QProcessEnvironment env;
    env.insert(QStringLiteral("CENDRIX_ALLOW_DISKS"), loop->Name());

    const CliRun wiped = RunCli({"format", "0", "--yes", "--verify"}, {}, env);
    ASSERT_EQ(wiped.exitCode, 0) << wiped.out.toStdString() << wiped.err.toStdString();
    EXPECT_TRUE(LogTexts(wiped.out).contains(QStringLiteral("校验完成: 已校验 50,331,648 字节, 全部为零.")))
        << wiped.out.toStdString();

    // A few bytes through the device node, with direct I/O so that they are
    // on the medium, not only in a cache the program might read instead.
    const struct {
        qint64 offset;
        QByteArray bytes;
    } dirt[] = {{1000, "abc"}, {25165823, "z"}, {kSize - 4096, QByteArray(4096, 'q')}};
    for (const auto& d : dirt) {
        const ToolRun written = RunTool(
            QStringLiteral("dd"),
            {QStringLiteral("of=") + loop->Node(), QStringLiteral("bs=1"), QStringLiteral("seek=%1").arg(d.offset),
             QStringLiteral("conv=notrunc,fsync"), QStringLiteral("status=none")},
            d.bytes);
        ASSERT_TRUE(written.Ok()) << written.err.toStdString();
    }
    const CliRun verified = RunCli({"verify", "0"}, {}, env);
    EXPECT_EQ(verified.exitCode, 1);
    EXPECT_EQ(LogTexts(verified.out).join(QLatin1Char('\n')).toStdString(),
              QStringList({QStringLiteral("正在校验..."),
                           QStringLiteral("校验发现非零数据, 偏移                 1000, 长度 3"),
                           QStringLiteral("校验发现非零数据, 偏移                 25,165,823, 长度 1"),
                           QStringLiteral("校验发现非零数据, 偏移                 50,327,552, 长度 4096"),
                           QStringLiteral("校验结束: 3 处非零, 0 处无法读取.")})
                  .join(QLatin1Char('\n'))
                  .toStdString());
    // The verification wrote nothing: the bytes are still there.
    EXPECT_EQ(ReadBytes(image, 1000, 3), QByteArray("abc"));
}

}  // namespace
}  // namespace cendrix::testing
