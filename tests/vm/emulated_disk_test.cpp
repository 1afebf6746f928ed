// cendrix-cli on emulated disks: a small emulated PC boots a Debian kernel,
// runs the program against its disks and reports back. The reports read two
// ATA drives (one on an AHCI port, one on the board's IDE channel) and,
// before its wipe, QEMU's NVMe controller; the wipes run on that NVMe disk,
// whose writes fail at one sector, and on two SATA disks that the kernel
// removes while the wipe runs. One boot serves every test of the suite.
// Skipped with the reason where the emulator or the guest kernel is
// missing.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

#include "core/text_format.h"
#include "guest_run.h"
#include "loop_disks.h"
#include "smart/smart_catalogue.h"

namespace cendrix::testing {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

// A disk of the guest and what the tests expect the programs to show of it.
struct Drive {
    GuestDisk disk;
    qint64 bytes;
    QString bus;        // the list's bus column
    int busType;
    QString capacity;   // FormatCapacity of the image's size
};

// What the emulated drives say of themselves: models longer than the 16
// characters of a SCSI INQUIRY, so that the full IDENTIFY text shows. Disk 0
// is a SATA drive, whose S.M.A.R.T. report reads the data as it is; disk 1
// is on the ATA bus, where the report switches SMART on for the read.
const Drive kDrives[] = {
    {{GuestDisk::Kind::Sata, QString(), QStringLiteral("CENDRIX EMULATED SATA DISK 2000"),
      QStringLiteral("CDX-0123456789AB"), QStringLiteral("CX1.2.3"), 0, QString()},
     100 * kMiB, QStringLiteral("SATA"), 11, QStringLiteral("104.85 MB")},
    {{GuestDisk::Kind::Pata, QString(), QStringLiteral("CENDRIX EMULATED PATA DISK 40"),
      QStringLiteral("PATA-7788"), QStringLiteral("PX0.9"), 0, QString()},
     80 * kMiB, QStringLiteral("ATA"), 3, QStringLiteral("83.88 MB")},
};

// The disks the wipes run on, in the guest after the two drives above: small
// images of a pattern, so that what a wipe reached shows in them.
constexpr qint64 kWipeDiskBytes = 64 * kMiB;
// The NVMe disk's size as the reports show it, written out rather than
// computed by the program's own formatting.
static_assert(kWipeDiskBytes / 512 == 131072);
const QString kWipeDiskSectors = QStringLiteral("131,072");
const QString kWipeDiskCapacity = QStringLiteral("67.1 MB");
constexpr char kPattern = 0x6B;
// The NVMe disk's writes fail wherever they touch this sector.
constexpr qint64 kFailingSector = 40000;
// The disks that are removed take their writes this slowly, so that the
// wipe is still running when the removal comes.
constexpr qint64 kSlowWrites = 4 * kMiB;

enum WipeDisk { kRemovedInFlight, kRemovedBetweenWrites, kFailingNvme };
struct WipeCase {
    GuestDisk disk;
    const char* name;  // its kernel name in the guest
};
const WipeCase kWipeDisks[] = {
    {{GuestDisk::Kind::Sata, QString(), QStringLiteral("CENDRIX REMOVED WHILE WRITING"), QStringLiteral("CDX-RM-1"),
      QStringLiteral("RM1"), kSlowWrites, QString()},
     "sdc"},
    {{GuestDisk::Kind::Sata, QString(), QStringLiteral("CENDRIX REMOVED BETWEEN WRITES"), QStringLiteral("CDX-RM-2"),
      QStringLiteral("RM2"), kSlowWrites, QString()},
     "sdd"},
    // Its rules file is written when the suite starts.
    {{GuestDisk::Kind::Nvme, QString(), QString(), QStringLiteral("CDX-NVME-BAD"), QString(), 0, QString()},
     "nvme0n1"},
};

// A whole-disk wipe of `disk` alone, which ends with the wipe's status; the
// emulator's own limit is far off, so a wipe that hangs ends here.
QString Wipe(const char* disk) {
    return QStringLiteral("CENDRIX_ALLOW_DISKS=%1 timeout 120 cendrix-cli format 0 --yes").arg(QLatin1String(disk));
}

// The sectors written to `disk` since `before` was read, in the guest's shell.
QString WrittenSince(const char* disk) {
    return QStringLiteral("$(($(awk '{print $7}' /sys/block/%1/stat) - before))").arg(QLatin1String(disk));
}

// Waits (at most 30 s) until the wipe has written its first blocks to `disk`.
QString AfterAFewBlocks(const char* disk) {
    return QStringLiteral("i=0; while [ $i -lt 600 ] && [ %1 -lt 1024 ]; do sleep 0.05; i=$((i + 1)); done; ")
        .arg(WrittenSince(disk));
}

// The kernel deletes `disk` as a removed disk, from a second shell, while
// a wipe of it writes a block. "removed" on stderr tells it happened.
QString RemovedWhileWriting(const char* disk) {
    const QString sys = QStringLiteral("/sys/block/") + QLatin1String(disk);
    return QStringLiteral("( before=$(awk '{print $7}' %1/stat); (%2echo 1 > %1/device/delete && echo removed >&2) & "
                          "%3; status=$?; wait; exit $status )")
        .arg(sys, AfterAFewBlocks(disk), Wipe(disk));
}

// The same between two writes: the wipe is stopped once its write has
// returned, the disk deleted, and the wipe let go on, so that its next
// request meets a disk that is already gone.
QString RemovedBetweenWrites(const char* disk) {
    const QString sys = QStringLiteral("/sys/block/") + QLatin1String(disk);
    return QStringLiteral("( before=$(awk '{print $7}' %1/stat); %3 & wipe=$!; %2"
                          "p=$(pidof cendrix-cli); if [ -n \"$p\" ] && kill -STOP $p; then j=0; "
                          "while [ $j -lt 200 ] && ! grep -q 'T (stopped)' /proc/$p/status; do sleep 0.05; j=$((j + 1)); done; "
                          "echo 1 > %1/device/delete && echo removed >&2; kill -CONT $p; fi; wait $wipe )")
        .arg(sys, AfterAFewBlocks(disk), Wipe(disk));
}

// The commands run in the guest, in this order; the tests find their output
// by position. The reports come before the full seam-probe, which switches
// SMART on and off again and leaves it off; "seam-probe state" looks at a
// drive's SMART state without changing it. The first lists name the two
// drives only; the NVMe disk's reports see it alone, before anything has
// written to it; the wipes come last.
enum Command {
    kListJson = 1,
    kList,
    kAtaStateBefore,
    kInfo0,
    kSmart0,
    kInfo1,
    kSmart1,
    kSataState,
    kAtaStateAfter,
    kSeamProbe,
    kNvmeListJson,
    kNvmeInfo,
    kNvmeSmart,
    kNvmeSmartJson,
    kNvmeFailingWrite,
    kNvmeWipe,
    kWipeRemovedInFlight,
    kWipeRemovedBetweenWrites,
};
const QStringList kCommands = {
    QStringLiteral("CENDRIX_ALLOW_DISKS=sda,sdb cendrix-cli list --json"),
    QStringLiteral("CENDRIX_ALLOW_DISKS=sda,sdb cendrix-cli list"),
    QStringLiteral("seam-probe state 1"),      QStringLiteral("cendrix-cli info 0"),
    QStringLiteral("cendrix-cli smart 0"),     QStringLiteral("cendrix-cli info 1"),
    QStringLiteral("cendrix-cli smart 1"),     QStringLiteral("seam-probe state 0"),
    QStringLiteral("seam-probe state 1"),      QStringLiteral("seam-probe 0"),
    QStringLiteral("CENDRIX_ALLOW_DISKS=nvme0n1 cendrix-cli list --json"),
    QStringLiteral("CENDRIX_ALLOW_DISKS=nvme0n1 cendrix-cli info 0"),
    QStringLiteral("CENDRIX_ALLOW_DISKS=nvme0n1 cendrix-cli smart 0"),
    QStringLiteral("CENDRIX_ALLOW_DISKS=nvme0n1 cendrix-cli smart 0 --json"),
    // One direct write of the failing sector, for the errno it meets.
    QStringLiteral("dd if=/dev/zero of=/dev/nvme0n1 bs=512 seek=%1 count=1 oflag=direct").arg(kFailingSector),
    Wipe(kWipeDisks[kFailingNvme].name),
    RemovedWhileWriting(kWipeDisks[kRemovedInFlight].name),
    RemovedBetweenWrites(kWipeDisks[kRemovedBetweenWrites].name),
};

// The blkdebug rules that fail every write touching kFailingSector with EIO
// at once, from the start.
const char* const kFailingWriteRules =
    "[inject-error]\n"
    "event = \"none\"\n"
    "iotype = \"write\"\n"
    "errno = \"5\"\n"
    "sector = \"%1\"\n"
    "once = \"off\"\n"
    "immediately = \"on\"\n";

// Per disk: its report commands and the seam-probe state that lists its
// attributes after its report.
struct ReportCommands {
    int info;
    int smart;
    int stateAfter;
};
const ReportCommands kReports[] = {{kInfo0, kSmart0, kSataState}, {kInfo1, kSmart1, kAtaStateAfter}};

// The caption of disk `n` in both reports: number, model, firmware,
// capacity of the image, sectors.
QString Caption(int n) {
    const Drive& d = kDrives[n];
    return QStringLiteral("[%1]  %2    %3    [%4]    (%5 512-字节扇区)")
        .arg(n)
        .arg(d.disk.model, d.disk.firmware, d.capacity)
        .arg(d.bytes / 512);
}

// One entry of a SMART attribute table.
struct Attribute {
    int id = 0;
    int current = 0;
    int worst = 0;
    quint64 raw = 0;
    bool operator==(const Attribute&) const = default;
};

// What seam-probe printed: NAME -> the rest of its line, and the attribute
// lines in their order.
struct ProbeOutput {
    QMap<QString, QString> lines;
    std::vector<Attribute> attributes;
};

ProbeOutput ParseProbe(const QString& out) {
    ProbeOutput probe;
    static const QRegularExpression attribute(
        QStringLiteral("^attribute id=(\\d+) current=(\\d+) worst=(\\d+) raw=(\\d+)$"));
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (const auto m = attribute.match(line); m.hasMatch()) {
            probe.attributes.push_back(
                {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toULongLong()});
        } else {
            probe.lines.insert(line.section(QLatin1Char(' '), 0, 0), line.section(QLatin1Char(' '), 1));
        }
    }
    return probe;
}

QStringList Lines(const QString& out) {
    QStringList lines = out.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
}

class EmulatedAtaDisks : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<QTemporaryDir>();
        std::vector<GuestDisk> disks;
        const auto fail = [](const QString& why) {
            run_ = std::make_unique<GuestRun>();
            run_->error = why;
        };
        for (const Drive& drive : kDrives) {
            GuestDisk disk = drive.disk;
            disk.image = dir_->filePath(QStringLiteral("disk%1.img").arg(disks.size()));
            if (!CreateImage(disk.image, drive.bytes, kPattern)) return fail(QStringLiteral("cannot create ") + disk.image);
            imageHashes_.push_back(Sha256(disk.image));
            disks.push_back(disk);
        }
        const QString rules = dir_->filePath(QStringLiteral("failing-writes.conf"));
        {
            QFile file(rules);
            if (!file.open(QIODevice::WriteOnly)) return fail(QStringLiteral("cannot write ") + rules);
            file.write(QString::fromLatin1(kFailingWriteRules).arg(kFailingSector).toUtf8());
        }
        for (const WipeCase& wipe : kWipeDisks) {
            GuestDisk disk = wipe.disk;
            disk.image = dir_->filePath(QStringLiteral("wipe-%1.img").arg(QLatin1String(wipe.name)));
            if (disk.kind == GuestDisk::Kind::Nvme) disk.errorRules = rules;
            if (!CreateImage(disk.image, kWipeDiskBytes, kPattern)) return fail(QStringLiteral("cannot create ") + disk.image);
            wipeImages_.push_back(disk.image);
            disks.push_back(disk);
        }
        run_ = std::make_unique<GuestRun>(
            RunGuest(disks, {QStringLiteral(CENDRIX_SEAM_PROBE_PATH)}, kCommands, dir_->path()));
        for (std::size_t i = 0; i < std::size(kDrives); ++i) imageHashesAfter_.push_back(Sha256(disks[i].image));
        if (run_->error.isEmpty() && run_->skipReason.isEmpty()) {
            std::cout << "emulated machine: accel " << run_->timing.value("accel").toStdString() << ", boot "
                      << run_->timing.value("boot_seconds").toStdString() << " s, emulator "
                      << run_->timing.value("total_seconds").toStdString() << " s, with the initramfs "
                      << run_->timing.value("script_seconds").toStdString() << " s\n";
        }
    }
    static void TearDownTestSuite() {
        run_.reset();
        dir_.reset();
    }

protected:
    void SetUp() override {
        if (!run_->skipReason.isEmpty()) GTEST_SKIP() << run_->skipReason.toStdString();
        ASSERT_TRUE(run_->error.isEmpty()) << run_->error.toStdString() << "\n"
                                           << run_->results.toStdString() << run_->console.right(3000).toStdString();
    }

    // The output of command `n`.
    static const GuestCommand& Output(int n) {
        static const GuestCommand missing;
        const auto it = run_->commands.find(n);
        return it == run_->commands.end() ? missing : it->second;
    }
    static std::string Report() { return run_->results.toStdString(); }

    static std::unique_ptr<QTemporaryDir> dir_;
    static std::unique_ptr<GuestRun> run_;
    static std::vector<QByteArray> imageHashes_;
    static std::vector<QByteArray> imageHashesAfter_;
    static std::vector<QString> wipeImages_;  // by WipeDisk
};

std::unique_ptr<QTemporaryDir> EmulatedAtaDisks::dir_;
std::unique_ptr<GuestRun> EmulatedAtaDisks::run_;
std::vector<QByteArray> EmulatedAtaDisks::imageHashes_;
std::vector<QByteArray> EmulatedAtaDisks::imageHashesAfter_;
std::vector<QString> EmulatedAtaDisks::wipeImages_;

TEST_F(EmulatedAtaDisks, ListShowsEachDrivesIdentityAndItsImagesCapacity) {
    const GuestCommand& list = Output(kListJson);
    ASSERT_EQ(list.exitCode, 0) << Report();
    const QJsonArray entries = QJsonDocument::fromJson(list.out.toUtf8()).array();
    ASSERT_EQ(entries.size(), 2) << Report();
    for (int n = 0; n < 2; ++n) {
        const Drive& drive = kDrives[n];
        SCOPED_TRACE(drive.disk.model.toStdString());
        const QJsonObject disk = entries[n].toObject();
        EXPECT_EQ(disk["devicePath"].toString(), QStringLiteral("\\\\.\\PhysicalDrive%1").arg(n));
        EXPECT_EQ(disk["bus"].toString(), drive.bus);
        EXPECT_EQ(disk["busType"].toInt(), drive.busType);
        // No vendor text: the model is a blank and the drive's whole model.
        EXPECT_EQ(disk["model"].toString(), QStringLiteral(" ") + drive.disk.model);
        EXPECT_EQ(disk["firmware"].toString(), drive.disk.firmware);
        EXPECT_EQ(disk["serial"].toString(), drive.disk.serial);
        EXPECT_EQ(disk["sectorSize"].toInt(), 512);
        EXPECT_EQ(disk["lba"].toInteger() * disk["sectorSize"].toInteger(), drive.bytes);
        EXPECT_EQ(disk["capacity"].toString(), drive.capacity);
        EXPECT_FALSE(disk["removable"].toBool());
        EXPECT_FALSE(disk["slave"].toBool());
    }
}

TEST_F(EmulatedAtaDisks, ListLinesAreTheChoosersRows) {
    const GuestCommand& list = Output(kList);
    ASSERT_EQ(list.exitCode, 0) << Report();
    QString expected;
    for (int n = 0; n < 2; ++n) {
        const Drive& d = kDrives[n];
        expected += QStringLiteral("[%1]  %2 | %3 | %4 | %5 | %6 | %7\n")
                        .arg(n)
                        .arg(d.bus, d.disk.model, d.disk.firmware, d.disk.serial)
                        .arg(d.bytes / 512)
                        .arg(d.capacity);
    }
    EXPECT_EQ(list.out, expected);
}

// The device details report decodes each drive's IDENTIFY data: the
// identity the emulator was given and the capacity of the image, not the
// texts of a SCSI translation.
TEST_F(EmulatedAtaDisks, DetailsReportShowsTheChosenIdentityAndTheImagesCapacity) {
    for (int n = 0; n < 2; ++n) {
        const Drive& drive = kDrives[n];
        SCOPED_TRACE(drive.disk.model.toStdString());
        const GuestCommand& info = Output(kReports[n].info);
        ASSERT_EQ(info.exitCode, 0) << Report();
        const QStringList lines = Lines(info.out);
        ASSERT_GE(lines.size(), 4) << Report();
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("当前日期和时间:               "))) << lines[1].toStdString();
        EXPECT_EQ(lines[2], QStringLiteral("设备详细信息             ") + Caption(n));
        for (const QString& expected : {
                 QStringLiteral("型号:    ") + drive.disk.model,
                 QStringLiteral("固件版本:              ") + drive.disk.firmware,
                 QStringLiteral("序列号:           ") + drive.disk.serial,
                 QStringLiteral("LBA 命令可用扇区:                          ") + GroupThousands(drive.bytes / 512),
                 QStringLiteral("设备全容量:                ") + GroupThousands(drive.bytes) +
                     QStringLiteral(" 字节"),
                 QStringLiteral("支持 SMART"),
             }) {
            EXPECT_TRUE(lines.contains(expected)) << "missing: " << expected.toStdString() << "\n" << Report();
        }
    }
}

// Every attribute a drive reports is a row of its S.M.A.R.T. report, with
// the catalogue's name and the values seam-probe read from the same drive.
TEST_F(EmulatedAtaDisks, SmartReportListsEveryAttributeTheDriveReports) {
    static const QRegularExpression row(
        QStringLiteral("^ (\\d+) +([0-9A-F]{2})  .* +(\\d+) +(\\d+) +(\\d+)(  \\((\\d+) 度\\) )?$"));
    for (int n = 0; n < 2; ++n) {
        SCOPED_TRACE(kDrives[n].disk.model.toStdString());
        const GuestCommand& smart = Output(kReports[n].smart);
        ASSERT_EQ(smart.exitCode, 0) << Report();
        const ProbeOutput state = ParseProbe(Output(kReports[n].stateAfter).out);
        ASSERT_TRUE(state.lines["smart-read-as-found"].startsWith(QStringLiteral("ok=1"))) << Report();
        const std::vector<Attribute>& expected = state.attributes;
        ASSERT_FALSE(expected.empty()) << Report();

        const QStringList lines = Lines(smart.out);
        ASSERT_GE(lines.size(), 3) << Report();
        EXPECT_EQ(lines[2], QStringLiteral("SMART 数据       ") + Caption(n));
        const qsizetype dashes = lines.indexOf(QString(88, QLatin1Char('-')));
        ASSERT_GT(dashes, 0) << Report();
        EXPECT_TRUE(lines[dashes - 1].startsWith(QStringLiteral("          属性")));
        ASSERT_EQ(lines.size(), dashes + 1 + static_cast<qsizetype>(expected.size()) + 1) << Report();
        EXPECT_EQ(lines.back(), QStringLiteral(" "));

        for (std::size_t k = 0; k < expected.size(); ++k) {
            const Attribute& a = expected[k];
            const QString line = lines[dashes + 1 + static_cast<qsizetype>(k)];
            SCOPED_TRACE(line.toStdString());
            const auto m = row.match(line);
            ASSERT_TRUE(m.hasMatch());
            const Attribute shown{m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt(),
                                  m.captured(5).toULongLong()};
            EXPECT_EQ(shown, a);
            EXPECT_EQ(m.captured(2), QStringLiteral("%1").arg(a.id, 2, 16, QLatin1Char('0')).toUpper());
            EXPECT_EQ(line.mid(10, SmartAttributeName(a.id).size()), SmartAttributeName(a.id));
            // The temperature note belongs to attribute 194 alone: its first
            // raw byte in degrees Celsius.
            if (a.id == 194) {
                EXPECT_EQ(m.captured(7), QString::number(a.raw & 0xFF));
            } else {
                EXPECT_TRUE(m.captured(6).isEmpty());
            }
        }
    }
}

// The drive on the ATA bus came with SMART on. Its report switches SMART on
// for the read but does not switch it off afterwards: the drive still
// answers READ DATA without being switched on first, with the same table.
TEST_F(EmulatedAtaDisks, SmartReportLeavesSmartOnWhereItWasOn) {
    ASSERT_EQ(Output(kSmart1).exitCode, 0) << Report();
    ASSERT_EQ(Output(kAtaStateBefore).exitCode, 0) << Report();
    ASSERT_EQ(Output(kAtaStateAfter).exitCode, 0) << Report();
    const ProbeOutput before = ParseProbe(Output(kAtaStateBefore).out);
    const ProbeOutput after = ParseProbe(Output(kAtaStateAfter).out);
    EXPECT_TRUE(before.lines["identify"].endsWith(QStringLiteral("smart-supported=1 smart-enabled=1")))
        << before.lines["identify"].toStdString();
    EXPECT_TRUE(before.lines["smart-read-as-found"].startsWith(QStringLiteral("ok=1 error=0 returned=528")))
        << Report();
    EXPECT_TRUE(after.lines["smart-read-as-found"].startsWith(QStringLiteral("ok=1 error=0 returned=528")))
        << "the S.M.A.R.T. report switched SMART off\n" << Report();
    EXPECT_EQ(after.lines["identify"], before.lines["identify"]);
    EXPECT_EQ(after.attributes, before.attributes);
}

// The ATA requests of the transport reach the drive through SG_IO and come
// back laid out as the Windows records; what the drive says matches what
// the emulator was told.
TEST_F(EmulatedAtaDisks, AtaRequestsReachTheDriveThroughTheBackend) {
    const GuestCommand& probe = Output(kSeamProbe);
    ASSERT_EQ(probe.exitCode, 0) << Report();
    QMap<QString, QString> lines = ParseProbe(probe.out).lines;
    const GuestDisk& drive = kDrives[0].disk;
    const QString identity = QStringLiteral("model=[%1] serial=[%2] firmware=[%3]")
                                 .arg(drive.model, drive.serial, drive.firmware);
    EXPECT_TRUE(lines["open"].startsWith("ok=1")) << lines["open"].toStdString();
    EXPECT_EQ(lines["smart-version"], QStringLiteral("ok=1 error=0 returned=24 device-map=1"));
    EXPECT_EQ(lines["identify"], QStringLiteral("ok=1 error=0 returned=528 buffer-size=512 ") + identity +
                                     QStringLiteral(" smart-supported=1 smart-enabled=1"));
    EXPECT_EQ(lines["smart-enable"], QStringLiteral("ok=1 error=0 returned=16"));
    // A SMART data sector sums to zero over its 512 bytes.
    EXPECT_TRUE(lines["smart-read"].startsWith(QStringLiteral("ok=1 error=0 returned=528 checksum=0 attributes=")))
        << lines["smart-read"].toStdString();
    EXPECT_FALSE(lines["smart-read"].endsWith(QStringLiteral("attributes=0")));
    EXPECT_EQ(lines["smart-read-send"], lines["smart-read"]);
    EXPECT_EQ(lines["smart-disable"], QStringLiteral("ok=1 error=0 returned=16"));
    EXPECT_EQ(lines["smart-read-disabled"], QStringLiteral("ok=0 error=1117 returned=0"));
    EXPECT_EQ(lines["write-dma"], QStringLiteral("ok=0 error=1 returned=0"));
    EXPECT_EQ(lines["miniport"], QStringLiteral("ok=1 error=0 returned=572 ") + identity);
    EXPECT_EQ(lines["inquiry-data"], QStringLiteral("ok=0 error=1 returned=0"));
}

TEST_F(EmulatedAtaDisks, NothingWasWrittenToTheDisks) {
    EXPECT_EQ(imageHashesAfter_, imageHashes_);
}

// QEMU's NVMe controller names itself so in its Identify Controller data
// and gives its own version as the firmware revision.
const QString kQemuNvmeModel = QStringLiteral("QEMU NVMe Ctrl");

// The version of the emulator that runs the guest, cut to the 8 characters
// of the firmware field; empty when it does not tell it.
QString EmulatorFirmware() {
    static const QString firmware = [] {
        QProcess process;
        process.start(QStringLiteral("qemu-system-x86_64"), {QStringLiteral("--version")});
        if (!process.waitForFinished(30000) || process.exitCode() != 0) return QString();
        static const QRegularExpression version(QStringLiteral("version (\\S+)"));
        const auto m = version.match(QString::fromUtf8(process.readAllStandardOutput()));
        return m.hasMatch() ? m.captured(1).left(8).trimmed() : QString();
    }();
    return firmware;
}

// The text after "LABEL" and its padding on the first line that starts with
// it; nullopt without one.
std::optional<QString> ValueOf(const QStringList& lines, const QString& label) {
    for (const QString& line : lines) {
        if (!line.startsWith(label + QLatin1Char(' '))) continue;
        return line.mid(label.size()).trimmed();
    }
    return std::nullopt;
}

// `digits` (a decimal number of any length) times `factor`, in decimal:
// worked out here digit by digit, apart from the program's own arithmetic.
QString MultiplyDecimal(const QString& digits, quint32 factor) {
    QString product;
    quint64 carry = 0;
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        carry += static_cast<quint64>(digits[i].digitValue()) * factor;
        product.prepend(QChar(u'0' + static_cast<char16_t>(carry % 10)));
        carry /= 10;
    }
    for (; carry != 0; carry /= 10) product.prepend(QChar(u'0' + static_cast<char16_t>(carry % 10)));
    while (product.size() > 1 && product.startsWith(QLatin1Char('0'))) product.remove(0, 1);
    return product.isEmpty() ? QStringLiteral("0") : product;
}

// The firmware the NVMe reports must show: the emulator's version, or
// where that is unknown what the disk list read from the controller.
QString NvmeFirmware(const GuestCommand& list) {
    if (!EmulatorFirmware().isEmpty()) return EmulatorFirmware();
    const QJsonArray entries = QJsonDocument::fromJson(list.out.toUtf8()).array();
    return entries.isEmpty() ? QString() : entries[0].toObject()["firmware"].toString();
}

// The NVMe disk's caption in its reports and in the list.
QString NvmeCaption(const QString& firmware) {
    return QStringLiteral("[0]  %1    %2    [%3]    (%4 512-字节扇区)")
        .arg(kQemuNvmeModel, firmware, kWipeDiskCapacity)
        .arg(kWipeDiskBytes / 512);
}

// The disk list names QEMU's controller from Identify Controller, its texts
// without their padding, with the serial it was given and the image's size.
TEST_F(EmulatedAtaDisks, NvmeListShowsTheControllersIdentityAndTheImagesSize) {
    const GuestCommand& list = Output(kNvmeListJson);
    ASSERT_EQ(list.exitCode, 0) << Report();
    const QJsonArray entries = QJsonDocument::fromJson(list.out.toUtf8()).array();
    ASSERT_EQ(entries.size(), 1) << Report();
    const QJsonObject disk = entries[0].toObject();
    EXPECT_EQ(disk["devicePath"].toString(), QStringLiteral("\\\\.\\PhysicalDrive0"));
    EXPECT_EQ(disk["bus"].toString(), QStringLiteral("NVMe"));
    EXPECT_EQ(disk["busType"].toInt(), 17);
    // No vendor text before it, as an ATA drive's model has.
    EXPECT_EQ(disk["model"].toString(), kQemuNvmeModel);
    EXPECT_EQ(disk["serial"].toString(), kWipeDisks[kFailingNvme].disk.serial);
    const QString firmware = disk["firmware"].toString();
    EXPECT_FALSE(firmware.isEmpty());
    EXPECT_EQ(firmware, firmware.trimmed());
    if (EmulatorFirmware().isEmpty()) {
        std::cout << "the emulator did not tell its version; the firmware is not compared with it\n";
    } else {
        EXPECT_EQ(firmware, EmulatorFirmware());
    }
    EXPECT_EQ(disk["sectorSize"].toInt(), 512);
    EXPECT_EQ(disk["lba"].toInteger(), kWipeDiskBytes / 512);
    EXPECT_EQ(disk["capacity"].toString(), kWipeDiskCapacity);
    EXPECT_EQ(disk["caption"].toString(), NvmeCaption(NvmeFirmware(list)));
    EXPECT_FALSE(disk["removable"].toBool());
}

// The details report decodes Identify Controller and Identify Namespace as
// QEMU fills them: its vendor id and thresholds, one namespace the size of
// the image in 512-byte blocks.
TEST_F(EmulatedAtaDisks, NvmeDetailsReportShowsTheControllerAndTheNamespaceOfTheImage) {
    const GuestCommand& info = Output(kNvmeInfo);
    ASSERT_EQ(info.exitCode, 0) << Report();
    const QStringList lines = Lines(info.out);
    ASSERT_GE(lines.size(), 4) << Report();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("当前日期和时间:               "))) << lines[1].toStdString();
    const QString firmware = NvmeFirmware(Output(kNvmeListJson));
    EXPECT_EQ(lines[2], QStringLiteral("设备详细信息             ") + NvmeCaption(firmware));
    const QString namespaceBlocks = kWipeDiskSectors + QStringLiteral(" 扇区 (") + kWipeDiskCapacity + QLatin1Char(')');
    for (const QString& expected : {
             QStringLiteral("型号:                   ") + kQemuNvmeModel,
             QStringLiteral("固件版本:               ") + firmware,
             QStringLiteral("序列号:                 ") + kWipeDisks[kFailingNvme].disk.serial,
             // Red Hat's PCI vendor id, which QEMU's own devices carry.
             QStringLiteral("PCI 厂商 ID:            0x1b36"),
             // A controller outside an NVM subsystem is controller 0.
             QStringLiteral("控制器 ID:              0"),
             // The field is the highest namespace id the controller takes,
             // QEMU's 256, not the one namespace it has.
             QStringLiteral("命名空间数量:           256"),
             // QEMU's thresholds: 343 K and 373 K.
             QStringLiteral("警告温度阈值:           70 °C"),
             QStringLiteral("严重温度阈值:           100 °C"),
             // A raw image: the whole namespace is allocated.
             QStringLiteral("命名空间 1 大小:        ") + namespaceBlocks,
             QStringLiteral("命名空间 1 容量:        ") + namespaceBlocks,
             QStringLiteral("命名空间 1 已用:        ") + namespaceBlocks,
             QStringLiteral("LBA 格式:               0: 512 字节 (使用中)"),
             QStringLiteral("扇区大小:               512 字节"),
             QStringLiteral("设备全容量:             67,108,864 字节"),
             QStringLiteral("支持格式化 NVM"),
             QStringLiteral("支持写零命令"),
             QStringLiteral("支持数据集管理 (TRIM)"),
         }) {
        EXPECT_TRUE(lines.contains(expected)) << "missing: " << expected.toStdString() << "\n" << info.out.toStdString();
    }
    EXPECT_EQ(lines.filter(QStringLiteral("(使用中)")).size(), 1) << info.out.toStdString();
    static const QRegularExpression version(QStringLiteral("^\\d+\\.\\d+(\\.\\d+)?$"));
    const auto shown = ValueOf(lines, QStringLiteral("NVMe 版本:"));
    ASSERT_TRUE(shown.has_value()) << info.out.toStdString();
    EXPECT_TRUE(version.match(*shown).hasMatch()) << shown->toStdString();
}

// The health report of a drive without a warning passes, and its
// temperature is below the warning threshold the details report shows:
// QEMU sets the temperature warning once it is reached.
TEST_F(EmulatedAtaDisks, NvmeHealthReportPassesWithoutAWarning) {
    const GuestCommand& smart = Output(kNvmeSmart);
    ASSERT_EQ(smart.exitCode, 0) << Report();
    const QStringList lines = Lines(smart.out);
    ASSERT_GE(lines.size(), 4) << Report();
    EXPECT_EQ(lines[2], QStringLiteral("SMART 数据       ") + NvmeCaption(NvmeFirmware(Output(kNvmeListJson))));
    EXPECT_TRUE(lines.contains(QStringLiteral("严重警告:               0x00 (无)"))) << smart.out.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("总体健康评估: 通过"))) << smart.out.toStdString();
    EXPECT_FALSE(lines.contains(QStringLiteral("总体健康评估: 失败")));

    static const QRegularExpression celsius(QStringLiteral("^(-?\\d+) °C$"));
    const auto temperature = celsius.match(ValueOf(lines, QStringLiteral("温度:")).value_or(QString()));
    const auto threshold = celsius.match(ValueOf(Lines(Output(kNvmeInfo).out), QStringLiteral("警告温度阈值:")).value_or(QString()));
    ASSERT_TRUE(temperature.hasMatch()) << smart.out.toStdString();
    ASSERT_TRUE(threshold.hasMatch()) << Output(kNvmeInfo).out.toStdString();
    EXPECT_LT(temperature.captured(1).toInt(), threshold.captured(1).toInt());
}

// The JSON form of the health log: its 16-byte counters as decimal strings,
// the bytes exactly 512,000 per data unit, each value what the text report
// read a moment before. Nothing has written to the disk yet, while the
// kernel read its partition table when the disk came.
TEST_F(EmulatedAtaDisks, NvmeHealthJsonHoldsTheLogsValuesAsTheReportShowsThem) {
    const GuestCommand& json = Output(kNvmeSmartJson);
    ASSERT_EQ(json.exitCode, 0) << Report();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.out.toUtf8(), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << json.out.toStdString();
    ASSERT_TRUE(document.isObject()) << json.out.toStdString();
    const QJsonObject o = document.object();
    EXPECT_EQ(o["protocol"].toString(), QStringLiteral("nvme"));
    EXPECT_EQ(o["bus"].toString(), QStringLiteral("NVMe"));
    EXPECT_EQ(o["busType"].toInt(), 17);
    EXPECT_EQ(o["disk"].toInt(-1), 0);
    EXPECT_TRUE(o["supported"].toBool());
    ASSERT_TRUE(o["health"].isObject()) << json.out.toStdString();
    const QJsonObject h = o["health"].toObject();

    EXPECT_EQ(h["criticalWarning"].toInt(-1), 0);
    EXPECT_TRUE(h["criticalWarnings"].isArray() && h["criticalWarnings"].toArray().isEmpty());
    EXPECT_TRUE(h["passed"].toBool());
    const QJsonObject temperature = h["temperature"].toObject();
    ASSERT_TRUE(temperature["kelvin"].isDouble() && temperature["celsius"].isDouble()) << json.out.toStdString();
    EXPECT_GT(temperature["kelvin"].toInt(), 0);
    EXPECT_EQ(temperature["celsius"].toInt(), temperature["kelvin"].toInt() - 273);
    for (const char* percent : {"availableSparePercent", "availableSpareThresholdPercent", "percentageUsed"}) {
        SCOPED_TRACE(percent);
        ASSERT_TRUE(h[percent].isDouble());
        EXPECT_GE(h[percent].toInt(), 0);
        EXPECT_LE(h[percent].toInt(), 100);
    }

    static const QRegularExpression decimal(QStringLiteral("^(0|[1-9]\\d*)$"));
    for (const char* counter : {"dataUnitsRead", "dataUnitsWritten", "bytesRead", "bytesWritten", "hostReadCommands",
                                "hostWriteCommands", "controllerBusyTimeMinutes", "powerCycles", "powerOnHours",
                                "unsafeShutdowns", "mediaAndDataIntegrityErrors", "errorLogEntries"}) {
        SCOPED_TRACE(counter);
        ASSERT_TRUE(h[counter].isString());
        EXPECT_TRUE(decimal.match(h[counter].toString()).hasMatch()) << h[counter].toString().toStdString();
    }
    EXPECT_EQ(h["bytesRead"].toString(), MultiplyDecimal(h["dataUnitsRead"].toString(), 512000));
    EXPECT_EQ(h["bytesWritten"].toString(), MultiplyDecimal(h["dataUnitsWritten"].toString(), 512000));
    EXPECT_NE(h["dataUnitsRead"].toString(), QStringLiteral("0"));
    EXPECT_NE(h["hostReadCommands"].toString(), QStringLiteral("0"));
    EXPECT_EQ(h["dataUnitsWritten"].toString(), QStringLiteral("0"));
    EXPECT_EQ(h["hostWriteCommands"].toString(), QStringLiteral("0"));

    // The sensors QEMU does not have are null; each one there is a line of
    // the text report.
    const QJsonArray sensors = h["temperatureSensors"].toArray();
    EXPECT_EQ(sensors.size(), 8);
    qsizetype present = 0;
    for (const QJsonValue& sensor : sensors) {
        if (sensor.isNull()) continue;
        ++present;
        EXPECT_EQ(sensor["celsius"].toInt(), sensor["kelvin"].toInt() - 273);
    }

    // The text report's values, their grouping and units taken off. Only
    // the kernel's and the reports' reads may have added to the read
    // counters since.
    const QStringList lines = Lines(Output(kNvmeSmart).out);
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^温度传感器 \\d:"))).size(), present);
    struct Field {
        const char* label;
        const char* key;
        const char* unit;  // after the number in the text report
        bool mayGrow;
    };
    const Field fields[] = {
        {"温度:", "temperature", " °C", false},
        {"可用备用空间:", "availableSparePercent", "%", false},
        {"可用备用空间阈值:", "availableSpareThresholdPercent", "%", false},
        {"已用寿命:", "percentageUsed", "%", false},
        {"读取数据量:", "dataUnitsRead", "", true},
        {"写入数据量:", "dataUnitsWritten", "", false},
        {"主机读命令数:", "hostReadCommands", "", true},
        {"主机写命令数:", "hostWriteCommands", "", false},
        {"控制器忙碌时间:", "controllerBusyTimeMinutes", " 分钟", false},
        {"通电次数:", "powerCycles", "", false},
        {"通电时间:", "powerOnHours", " 小时", false},
        {"不安全关机次数:", "unsafeShutdowns", "", false},
        {"介质和数据完整性错误:", "mediaAndDataIntegrityErrors", "", false},
        {"错误日志条目数:", "errorLogEntries", "", false},
        {"警告温度时间:", "warningTemperatureTimeMinutes", " 分钟", false},
        {"严重温度时间:", "criticalTemperatureTimeMinutes", " 分钟", false},
    };
    for (const Field& field : fields) {
        SCOPED_TRACE(field.label);
        const auto shown = ValueOf(lines, QString::fromUtf8(field.label));
        ASSERT_TRUE(shown.has_value()) << Output(kNvmeSmart).out.toStdString();
        QString text = *shown;
        // A data amount is followed by its bytes in parentheses.
        text = text.section(QStringLiteral(" ("), 0, 0);
        const QString unit = QString::fromUtf8(field.unit);
        ASSERT_TRUE(text.endsWith(unit)) << shown->toStdString();
        text.chop(unit.size());
        text.remove(QLatin1Char(','));
        const QJsonValue value =
            QLatin1String(field.key) == QLatin1String("temperature") ? temperature["celsius"] : h[field.key];
        const QString inJson = value.isString() ? value.toString() : QString::number(value.toInteger());
        if (!field.mayGrow) {
            EXPECT_EQ(text, inJson) << shown->toStdString();
            continue;
        }
        bool textOk = false;
        bool jsonOk = false;
        const qulonglong fromText = text.toULongLong(&textOk);
        const qulonglong fromJson = inJson.toULongLong(&jsonOk);
        ASSERT_TRUE(textOk && jsonOk) << shown->toStdString() << " / " << inJson.toStdString();
        EXPECT_LE(fromText, fromJson);
    }
}

// What a wipe printed: its block failures, and its closing lines.
struct WipeLog {
    struct Failure {
        qint64 offset;
        int code;
        QString text;  // after " - ", or empty
    };
    std::vector<Failure> failures;
    QStringList lines;  // without their time stamps

    static WipeLog Parse(const QString& out) {
        static const QRegularExpression stamp(QStringLiteral("^\\d{1,2} \\S+ \\d{4} \\d\\d:\\d\\d:\\d\\d   "));
        static const QRegularExpression failure(
            QStringLiteral("^偏移处发生格式错误 +([0-9,]+):   (\\d+)(?: - (.*))?$"));
        WipeLog log;
        for (QString line : Lines(out)) {
            line.remove(stamp);
            if (const auto m = failure.match(line); m.hasMatch()) {
                log.failures.push_back({Number(m.captured(1)), m.captured(2).toInt(), m.captured(3)});
            }
            log.lines << line;
        }
        return log;
    }
    // The number of the first line that starts with `start`, -1 without one.
    qsizetype Find(const QString& start) const {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(start)) return i;
        }
        return -1;
    }
    // A number as the log groups it ("1,048,576"); -1 when it is none.
    static qint64 Number(QString text) {
        bool ok = false;
        const qint64 n = text.remove(QLatin1Char(',')).toLongLong(&ok);
        return ok ? n : -1;
    }
};

const QString kCompleted = QStringLiteral("低级格式化完成.");
const QString kCompletedWithErrors = QStringLiteral("低级格式化结束, 但有 ");

// The first byte of `bytes` outside [from, from + length) that is not zero;
// nullopt when they all are.
std::optional<qint64> FirstNonZeroOutside(const QByteArray& bytes, qint64 from, qint64 length) {
    for (qint64 i = 0; i < bytes.size(); ++i) {
        if (i >= from && i < from + length) continue;
        if (bytes[i] != 0) return i;
    }
    return std::nullopt;
}

// The kernel turns the NVMe disk's answer to the failed write (QEMU's write
// fault, a media error) into a medium error, which reaches user space as
// ENODATA: the errno the backend must map to Windows' data error.
TEST_F(EmulatedAtaDisks, AnInjectedNvmeWriteFailureReachesUserSpaceAsAMediumError) {
    const GuestCommand& dd = Output(kNvmeFailingWrite);
    EXPECT_NE(dd.exitCode, 0) << Report();
    EXPECT_TRUE(dd.err.contains(QString::fromUtf8(std::strerror(ENODATA)))) << dd.err.toStdString();
}

// The whole-disk wipe of the NVMe disk skips the block that holds the
// failing sector, reports it with Windows' data error, writes every other
// block and ends as completed with errors.
TEST_F(EmulatedAtaDisks, NvmeWipeReportsTheFailedBlockAsADataErrorAndZerosEverythingElse) {
    const GuestCommand& wipe = Output(kNvmeWipe);
    EXPECT_EQ(wipe.exitCode, 1) << Report();
    const WipeLog log = WipeLog::Parse(wipe.out);
    ASSERT_EQ(log.failures.size(), 1u) << wipe.out.toStdString();
    const WipeLog::Failure& failed = log.failures.front();
    EXPECT_EQ(failed.code, 23) << wipe.out.toStdString();
    EXPECT_TRUE(failed.text.isEmpty()) << failed.text.toStdString();

    static const QRegularExpression summary(
        QStringLiteral("^低级格式化结束, 但有 1 个块写入失败, ([0-9,]+) 字节未被擦除\\.$"));
    const qsizetype closing = log.Find(kCompletedWithErrors);
    ASSERT_GE(closing, 0) << wipe.out.toStdString();
    const auto m = summary.match(log.lines[closing]);
    ASSERT_TRUE(m.hasMatch()) << log.lines[closing].toStdString();
    const qint64 notErased = WipeLog::Number(m.captured(1));
    EXPECT_EQ(log.Find(kCompleted), -1);

    // The failed block is the one the failing sector lies in; everything
    // else on the disk is zero, and the failing sector kept its pattern.
    const qint64 failingByte = kFailingSector * 512;
    EXPECT_LE(failed.offset, failingByte);
    EXPECT_GT(failed.offset + notErased, failingByte);
    const QByteArray image = ReadBytes(wipeImages_[kFailingNvme], 0, kWipeDiskBytes);
    ASSERT_EQ(image.size(), kWipeDiskBytes);
    const auto nonZero = FirstNonZeroOutside(image, failed.offset, notErased);
    EXPECT_FALSE(nonZero.has_value()) << "byte " << nonZero.value_or(0) << " is not zero";
    EXPECT_EQ(image.mid(failingByte, 512), QByteArray(512, kPattern));
}

// A disk the kernel removes during a whole-disk wipe ends the wipe as a
// removed disk, whether the removal met a write on its way (the kernel
// fails it as its device went offline) or came between two writes (the
// next write meets a disk that is gone, and the kernel answers that with
// an errno of no removal): never a hang, never a completed run.
TEST_F(EmulatedAtaDisks, AWipeEndsAsRemovedWhenTheKernelRemovesItsDisk) {
    struct Case {
        int command;
        WipeDisk disk;
    };
    const Case cases[] = {{kWipeRemovedInFlight, kRemovedInFlight}, {kWipeRemovedBetweenWrites, kRemovedBetweenWrites}};
    for (const Case& c : cases) {
        SCOPED_TRACE(kWipeDisks[c.disk].disk.model.toStdString());
        const GuestCommand& wipe = Output(c.command);
        EXPECT_EQ(wipe.exitCode, 1) << Report();
        EXPECT_TRUE(wipe.err.contains(QStringLiteral("removed"))) << wipe.err.toStdString();
        const WipeLog log = WipeLog::Parse(wipe.out);
        ASSERT_EQ(log.failures.size(), 1u) << wipe.out.toStdString();
        EXPECT_EQ(log.failures.front().code, 55);
        EXPECT_EQ(log.failures.front().text, QStringLiteral("介质已拔出"));
        const qsizetype aborting = log.Find(QStringLiteral("设备已拔出, 正在中止..."));
        const qsizetype ended = log.Find(QStringLiteral("操作在偏移处终止"));
        ASSERT_GE(aborting, 0) << wipe.out.toStdString();
        ASSERT_GT(ended, aborting) << wipe.out.toStdString();
        EXPECT_EQ(log.Find(kCompleted), -1);
        EXPECT_EQ(log.Find(kCompletedWithErrors), -1);

        // The wipe ends where the removal met it: after some blocks, before
        // the end of the disk, with every byte before it zero.
        const qint64 stop = log.failures.front().offset;
        EXPECT_TRUE(log.lines[ended].contains(GroupThousands(stop))) << log.lines[ended].toStdString();
        EXPECT_GT(stop, 0);
        EXPECT_LT(stop, kWipeDiskBytes - kMiB);
        const QByteArray image = ReadBytes(wipeImages_[c.disk], 0, kWipeDiskBytes);
        ASSERT_EQ(image.size(), kWipeDiskBytes);
        const auto nonZero = FirstNonZeroOutside(image.left(stop), 0, 0);
        EXPECT_FALSE(nonZero.has_value()) << "byte " << nonZero.value_or(0) << " is not zero";
        EXPECT_EQ(image.right(kMiB), QByteArray(kMiB, kPattern));
    }
}

}  // namespace
}  // namespace cendrix::testing
