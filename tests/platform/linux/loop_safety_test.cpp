// What must never reach a real disk, tried on loop devices the tests make:
// a simulated machine whose image names a block device, and a format on a
// machine whose mount points are too many or too long for a small list.
// Needs root; skipped with the reason otherwise.
#include <gtest/gtest.h>

#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "cli/cli_runner.h"
#include "loop_disks.h"
#include "loop_fixture.h"

namespace cendrix::testing {
namespace {

constexpr qint64 kMiB = 1 << 20;
constexpr qint64 kQuickExtent = 10240000;

struct LoopSafety : LoopFixture {
    void SetUp() override {
        if (const QString reason = PartitionToolsSkipReason(); !reason.isEmpty()) GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(dir.isValid());
    }
};

// A manifest that names a loop device as an image, directly or through a
// symbolic link, is refused by name, also while a file system on the
// device is mounted; the device's bytes stay as they were.
TEST_F(LoopSafety, AManifestImageThatIsABlockDeviceIsRefusedAndNothingIsWritten) {
    const QString image = Path("real.img");
    auto loop = PartitionedDisk(image, 32, "label: dos\n,,L\n", 1);
    ASSERT_TRUE(loop);
    auto mount = Mount(loop->PartitionNode(1), Path("mounted"));
    ASSERT_TRUE(mount);
    ASSERT_TRUE(RunTool(QStringLiteral("sync"), {}).Ok());
    const QByteArray before = Sha256(image);
    ASSERT_FALSE(before.isEmpty());
    ASSERT_TRUE(QFile::link(loop->Node(), Path("link.img")));

    for (const QString& named : {loop->Node(), Path("link.img"), loop->PartitionNode(1)}) {
        QFile manifest(Path("machine.json"));
        ASSERT_TRUE(manifest.open(QIODevice::WriteOnly | QIODevice::Truncate));
        manifest.write(R"({"disks": [{"number": 0, "size": )" + QByteArray::number(32 * kMiB) + R"(, "image": ")" +
                       named.toUtf8() + R"("}]})");
        manifest.close();
        const CliRun run = RunCli({QStringLiteral("--machine"), manifest.fileName(), QStringLiteral("format"),
                                   QStringLiteral("0"), QStringLiteral("--quick"), QStringLiteral("--yes")});
        EXPECT_EQ(run.exitCode, 2) << named.toStdString() << "\n" << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(run.err, QStringLiteral("cendrix-cli: ") + manifest.fileName() + QStringLiteral(": disks[0].image: ") +
                               named + QStringLiteral(" is not a regular file\n"));
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    EXPECT_TRUE(mount->Mounted());
    ASSERT_TRUE(RunTool(QStringLiteral("sync"), {}).Ok());
    EXPECT_EQ(Sha256(image), before);
}

// Hundreds of long mount points of one disk's partition: more than fit a
// 1,024-character drive list and more than 128 drives. In a mount namespace
// of its own (so the machine's mount table is never touched), list shows
// the disk's volumes and format unmounts every one before it writes.
TEST_F(LoopSafety, ManyLongMountPointsAreAllSeenAndUnmountedBeforeTheWipe) {
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty()) {
        GTEST_SKIP() << "this test needs unshare (Debian package util-linux)";
    }
    const QString image = Path("many.img");
    // Both partitions lie inside the quick extent; the second stays unmounted.
    auto loop = PartitionedDisk(image, 64, "label: dos\n2048,8192,L\n10240,8192,L\n", 2);
    ASSERT_TRUE(loop);
    const qint64 size = 64 * kMiB;
    ASSERT_EQ(ReadBytes(image, kQuickExtent, size - kQuickExtent), QByteArray(size - kQuickExtent, 0x5A));

    constexpr int kBindMounts = 140;
    const QString longName = QString(200, QLatin1Char('v'));
    const QString script = QStringLiteral(R"sh(set -u
part="$1"; base="$2"; cli="$3"; disk="$4"; name="$5"; count="$6"
dev=$(cat "/sys/class/block/${part##*/}/dev") || exit 89
mounts() { awk -v d="$dev" '$3 == d' /proc/self/mountinfo | wc -l; }
mkdir -p "$base/m" && mount -o noatime "$part" "$base/m" || exit 90
i=0
while [ "$i" -lt "$count" ]; do
  mkdir -p "$base/b/$name-$i" && mount --bind "$base/m" "$base/b/$name-$i" || exit 91
  i=$((i + 1))
done
echo "mounted $(mounts)"
CENDRIX_ALLOW_DISKS="$disk" "$cli" list >"$base/list.out" 2>"$base/list.err"; echo "list $?"
CENDRIX_ALLOW_DISKS="$disk" "$cli" --debug format 0 --quick --yes >"$base/format.out" 2>"$base/format.err"
echo "format $?"
echo "left $(mounts)"
)sh");
    const ToolRun run = RunTool(QStringLiteral("unshare"),
                                {QStringLiteral("--mount"), QStringLiteral("--propagation"), QStringLiteral("private"),
                                 QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"),
                                 loop->PartitionNode(1), dir.path(), QStringLiteral(CENDRIX_CLI_PATH), loop->Name(),
                                 longName, QString::number(kBindMounts)});
    ASSERT_TRUE(run.Ok()) << run.out.toStdString() << run.err.toStdString();
    // The partition was mounted at every mount point, the list found them
    // all, and after the format none was left.
    EXPECT_EQ(run.out, QStringLiteral("mounted %1\nlist 0\nformat 0\nleft 0\n").arg(kBindMounts + 1))
        << run.err.toStdString();

    auto read = [&](const char* name) {
        QFile file(Path(QString::fromLatin1(name)));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    const QString list = read("list.out");
    EXPECT_TRUE(list.startsWith(QStringLiteral("[0]  "))) << list.left(300).toStdString();
    EXPECT_TRUE(list.contains(Path("m") + QLatin1Char(' ')) || list.contains(Path("m") + QLatin1Char(')')))
        << list.left(300).toStdString();
    for (int i : {0, kBindMounts / 2, kBindMounts - 1}) {
        EXPECT_TRUE(list.contains(Path("b/") + longName + QStringLiteral("-%1").arg(i)))
            << "mount point " << i << " missing from the list";
    }
    EXPECT_FALSE(read("list.err").contains(QStringLiteral("incomplete"))) << read("list.err").toStdString();

    const QString format = read("format.out");
    EXPECT_EQ(format.count(QStringLiteral("正在卸载卷...")), kBindMounts + 1);
    EXPECT_LT(format.lastIndexOf(QStringLiteral("正在卸载卷...")), format.indexOf(QStringLiteral("正在格式化...")));
    EXPECT_TRUE(format.contains(QStringLiteral("低级格式化完成."))) << format.right(600).toStdString();

    EXPECT_EQ(ReadBytes(image, 0, kQuickExtent), QByteArray(kQuickExtent, '\0'));
    EXPECT_EQ(ReadBytes(image, kQuickExtent, size - kQuickExtent), QByteArray(size - kQuickExtent, 0x5A));
}

}  // namespace
}  // namespace cendrix::testing
