/*
 * Runs the command-line info and smart commands against a manifest of six disks and checks their
 * printed reports, their JSON form and their exit statuses. The fixture writes the manifest into a
 * fresh temporary folder before each test. Run puts --machine and that path before the test's own
 * arguments, so every run reads the same disks. Output is split into lines with the trailing
 * newline's empty piece dropped, so counts and indexes refer to printed lines. The disks include a
 * full ATA entry, one too small to open, one in use, a USB stick that refuses the listed SMART
 * requests, an NVMe disk with namespaces and a health log, and an NVMe disk without a health log.
 */
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace cendrix::testing {
namespace {

// Returns n spaces, so the tests can spell out the exact padding between a label and its value.
QString Blanks(int n) { return QString(n, QLatin1Char(' ')); }

// Disk 0 has 500107862016 / 512 = 976773168 sectors, the figure kCaption shows, and disk 4's
// 4096-byte sectors give 1073741824000 / 4096 = 262144000. dataUnitsRead is a string because its
// value is 2^64 + 1, which a double-based JSON number cannot hold exactly.
const QByteArray kMachine = R"({
  "disks": [
    {"number": 0, "size": 500107862016, "bus": 3, "product": "WDC WD5000AAKX-00ERMA0",
     "revision": "15.01H15", "serial": "WD-WCC2EU123456",
     "identify": {"queueDepth": 31, "bufferSize": 16777216},
     "smart": {"attributes": [{"id": 5, "current": 100, "worst": 100, "raw": 0},
                              {"id": 194, "current": 35, "worst": 45, "raw": 193274839075}]}},
    {"number": 1, "size": 512000, "bus": 3},
    {"number": 2, "size": 1073741824, "bus": 11, "inUse": true},
    {"number": 3, "size": 16008609792, "bus": 7, "vendor": "SanDisk", "product": "Cruzer Blade",
     "refuse": ["SMART_GET_VERSION", "SMART_SEND_DRIVE_COMMAND", "SMART_RCV_DRIVE_DATA", "IOCTL_SCSI_MINIPORT"]},
    {"number": 4, "size": 1073741824000, "sectorSize": 4096, "bus": 17, "product": "QEMU NVMe Ctrl",
     "revision": "8.2.2",
     "nvme": {"vendorId": 6966, "serial": "deadbeef", "version": "1.4", "namespace": 2,
              "namespaces": [{"id": 1, "size": 2097152, "lbaFormats": [{"dataSize": 512}]},
                             {"id": 2, "lbaFormats": [{"dataSize": 512}, {"dataSize": 4096}], "formatInUse": 1,
                              "used": 1000}],
              "health": {"criticalWarning": 4, "temperature": 310, "dataUnitsRead": "18446744073709551617",
                         "powerOnHours": 2845, "temperatureSensors": [0, 320]}}},
    {"number": 5, "size": 1000204886016, "bus": 17, "product": "Samsung SSD 980 1TB",
     "nvme": {"namespaceCount": 1}}
  ]
})";

// Each test gets a new QTemporaryDir, which is removed with its contents when the fixture is
// destroyed, so no run sees another test's manifest.
struct ReportCommands : ::testing::Test {
    QTemporaryDir dir;
    QString manifest;
    void SetUp() override {
        manifest = dir.filePath(QStringLiteral("machine.json"));
        QFile file(manifest);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its
        // manifest.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kMachine);
    }
    // Prepends --machine and the manifest path, so every run reads the fixture's disks.
    CliRun Run(const QStringList& args) { return RunCli(QStringList{"--machine", manifest} + args); }
    static QStringList Lines(const QString& out) {
        QStringList lines = out.split(QLatin1Char('\n'));
        // A final newline leaves an empty last piece after split. Dropping it makes size() the
        // number of printed lines, while empty lines in the middle stay.
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        return lines;
    }
};

// Disk 0's caption, shared by both reports: number, model, firmware, capacity cut to hundredths
// (500.107... GB becomes 500.10, printed 500.1), then sector count and sector size.
const QString kCaption =
    QStringLiteral("[0]  WDC WD5000AAKX-00ERMA0    15.01H15    [500.1 GB]    (976773168 512-字节扇区)");

TEST_F(ReportCommands, InfoPrintsTheDetailsReportAlone) {
    const CliRun run = Run({"info", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = Lines(run.out);
    // Four header lines (blank, date and time, title with caption, blank) come before the 25
    // detail lines.
    ASSERT_EQ(lines.size(), 4 + 25);
    EXPECT_EQ(lines[0], Blanks(1));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("当前日期和时间:") + Blanks(15)));
    // The label is 8 characters plus 15 blanks, 23 in all, so a longer line shows that something
    // follows the padding.
    EXPECT_GT(lines[1].size(), 23);  // followed by the date and time
    EXPECT_EQ(lines[2], QStringLiteral("设备详细信息") + Blanks(13) + kCaption);
    EXPECT_EQ(lines[3], Blanks(1));
    EXPECT_EQ(lines[4], QStringLiteral("型号:") + Blanks(4) + QStringLiteral("WDC WD5000AAKX-00ERMA0"));
    // 16777216 bytes in decimal units, cut to hundredths: 16.777216 MB becomes 16.77 MB.
    EXPECT_EQ(lines[7], QStringLiteral("缓冲区大小:") + Blanks(7) + QStringLiteral("16.77 MB"));
    EXPECT_EQ(lines[14], QStringLiteral("设备全容量:") + Blanks(16) + QStringLiteral("500,107,862,016 字节"));
    // The manifest's queueDepth is 31, and the report prints 32, one more than the stored value.
    EXPECT_EQ(lines.back(), QStringLiteral("最大队列深度:") + Blanks(14) + QStringLiteral("32"));
}

TEST_F(ReportCommands, InfoOfADiskWithoutIdentifyDataSaysSo) {
    const CliRun run = Run({"info", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = Lines(run.out);
    // Disk 3 has no identify data, so the report is a single line after the four header lines.
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[4], QStringLiteral("此设备详细信息不可用."));
}

TEST_F(ReportCommands, SmartPrintsOneReportAndNoDetails) {
    const CliRun run = Run({"smart", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = Lines(run.out);
    // Four header lines, two lines above the rows (the second an 88-dash rule), one row per
    // manifest attribute, then a closing blank line.
    ASSERT_EQ(lines.size(), 4 + 2 + 2 + 1);
    EXPECT_EQ(lines[2], QStringLiteral("SMART 数据") + Blanks(7) + kCaption);
    EXPECT_EQ(lines[5], QString(88, QLatin1Char('-')));
    // The attribute ID appears in decimal and then as two hex digits, so 5 shows as 5 and 05.
    EXPECT_TRUE(lines[6].startsWith(QStringLiteral(" 5    05  Reallocated sectors count ")));
    EXPECT_TRUE(lines[7].endsWith(QStringLiteral("    193274839075  (35 度) ")));
    EXPECT_EQ(lines[8], Blanks(1));
}

TEST_F(ReportCommands, SmartOfADiskThatPassesNoCommandsSaysSo) {
    const CliRun run = Run({"smart", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = Lines(run.out);
    ASSERT_EQ(lines.size(), 5);
    // Refused SMART requests are reported as no SMART support, not as an error, and the exit
    // status stays 0.
    EXPECT_EQ(lines[4], QStringLiteral("此设备不支持 SMART."));
}

TEST_F(ReportCommands, InfoOfAnNvmeDiskDescribesItsNamespace) {
    const CliRun run = Run({"info", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = Lines(run.out);
    ASSERT_GT(lines.size(), 4);
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("[1073.74 GB]    (262144000 4096-字节扇区)"))) << lines[2].toStdString();
    // NVMe labels are padded to 24 display columns, with each Chinese character counting two:
    // 命名空间数量: is 13 columns plus 11 blanks. Vendor ID 6966 prints as 0x1b36. Namespace 2 uses
    // format 1, which has 4096-byte sectors, so 1000 used sectors are 4096000 bytes, shown as 4096
    // KB.
    for (const QString& line : {QStringLiteral("PCI 厂商 ID:") + Blanks(12) + QStringLiteral("0x1b36"),
                                QStringLiteral("命名空间数量:") + Blanks(11) + QStringLiteral("2"),
                                QStringLiteral("命名空间 2 已用:") + Blanks(8) + QStringLiteral("1000 扇区 (4096 KB)"),
                                Blanks(24) + QStringLiteral("1: 4096 字节 (使用中)"),
                                QStringLiteral("扇区大小:") + Blanks(15) + QStringLiteral("4096 字节")}) {
        EXPECT_TRUE(lines.contains(line)) << line.toStdString();
    }
}

TEST_F(ReportCommands, SmartOfAnNvmeDiskPrintsItsHealthLog) {
    const CliRun run = Run({"smart", "4"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QStringList lines = Lines(run.out);
    // Four header lines, the health lines from index 4 to sensor 2 at index 21, a blank, the
    // verdict and its one reason, then a closing blank.
    ASSERT_EQ(lines.size(), 4 + 17 + 1 + 1 + 2 + 1);
    // A critical warning of 4 sets only bit 2, printed as 0x04 with its meaning. The same bit
    // makes the overall assessment fail below.
    EXPECT_EQ(lines[4], QStringLiteral("严重警告:") + Blanks(15) + QStringLiteral("0x04 (NVM 子系统可靠性下降)"));
    // The counter is 2^64 + 1 units of 512,000 bytes each, so the bracketed figure is
    // 9444732965739290427904000 bytes, cut to hundredths of a GB.
    EXPECT_EQ(lines[9], QStringLiteral("读取数据量:") + Blanks(13) +
                            QStringLiteral("18,446,744,073,709,551,617 (9444732965739290.42 GB)"));
    // Sensor readings are in kelvin: 320 - 273 gives 47 °C.
    EXPECT_EQ(lines[21], QStringLiteral("温度传感器 2:") + Blanks(11) + QStringLiteral("47 °C"));
    EXPECT_EQ(lines.mid(22), (QStringList{Blanks(1), QStringLiteral("总体健康评估: 失败"),
                                          QStringLiteral("    NVM 子系统可靠性下降"), Blanks(1)}));

    // Disk 5 is NVMe but has no health log, so it gets the same no-SMART line as disk 3.
    const CliRun silent = Run({"smart", "5"});  // a controller without the log
    ASSERT_EQ(silent.exitCode, 0) << silent.err.toStdString();
    EXPECT_EQ(Lines(silent.out).value(4), QStringLiteral("此设备不支持 SMART."));
}

TEST_F(ReportCommands, SmartJsonGivesTheValuesOfEitherReport) {
    const CliRun ata = Run({"smart", "0", "--json"});
    ASSERT_EQ(ata.exitCode, 0) << ata.err.toStdString();
    QJsonParseError error;
    const QJsonObject a = QJsonDocument::fromJson(ata.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << ata.out.toStdString();
    EXPECT_EQ(a["disk"].toInt(), 0);
    EXPECT_EQ(a["bus"].toString(), QStringLiteral("ATA"));
    EXPECT_EQ(a["protocol"].toString(), QStringLiteral("ata"));
    EXPECT_TRUE(a["supported"].toBool());
    // An ATA report carries attributes and no health object. The NVMe report below is the reverse.
    EXPECT_FALSE(a.contains("health"));
    const QJsonArray rows = a["attributes"].toArray();
    ASSERT_EQ(rows.size(), 2);
    // Raw values come out as 64-bit integers, and each row gains the attribute's name, looked up
    // from its ID.
    EXPECT_EQ(rows[1].toObject(), (QJsonObject{{"id", 194}, {"name", "HDA Temperature"}, {"current", 35},
                                               {"worst", 45}, {"raw", qint64{193274839075}}}));
    EXPECT_EQ(rows[0].toObject()["name"].toString(), QStringLiteral("Reallocated sectors count"));

    const CliRun nvme = Run({"smart", "4", "--json"});
    ASSERT_EQ(nvme.exitCode, 0) << nvme.err.toStdString();
    const QJsonObject n = QJsonDocument::fromJson(nvme.out.toUtf8(), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << nvme.out.toStdString();
    EXPECT_EQ(n["bus"].toString(), QStringLiteral("NVMe"));
    // busType keeps the manifest's numeric code next to the bus name.
    EXPECT_EQ(n["busType"].toInt(), 17);
    EXPECT_EQ(n["protocol"].toString(), QStringLiteral("nvme"));
    EXPECT_FALSE(n.contains("attributes"));
    const QJsonObject h = n["health"].toObject();
    // The 128-bit counters as exact decimal strings, also past 2^64.
    EXPECT_EQ(h["dataUnitsRead"], QJsonValue(QStringLiteral("18446744073709551617")));
    EXPECT_EQ(h["bytesRead"], QJsonValue(QStringLiteral("9444732965739290427904000")));
    EXPECT_EQ(h["powerOnHours"], QJsonValue(QStringLiteral("2845")));
    // A counter absent from the manifest comes out as "0", in the same string form.
    EXPECT_EQ(h["dataUnitsWritten"], QJsonValue(QStringLiteral("0")));
    EXPECT_EQ(h["criticalWarning"].toInt(), 4);
    EXPECT_EQ(h["criticalWarnings"].toArray(), QJsonArray{QStringLiteral("reliability")});
    // With toBool(true), a missing key counts as passed, so this check holds only if passed is
    // present and false.
    EXPECT_FALSE(h["passed"].toBool(true));
    EXPECT_EQ(h["temperature"].toObject(), (QJsonObject{{"kelvin", 310}, {"celsius", 37}}));
    EXPECT_EQ(h["availableSparePercent"].toInt(), 100);
    EXPECT_EQ(h["warningTemperatureTimeMinutes"].toInt(-1), 0);
    const QJsonArray sensors = h["temperatureSensors"].toArray();
    // The array has eight slots. Sensor 1's reading of 0 and the slots the manifest leaves out
    // come out as null, as checked at both ends.
    ASSERT_EQ(sensors.size(), 8);
    EXPECT_TRUE(sensors[0].isNull());
    EXPECT_EQ(sensors[1].toObject(), (QJsonObject{{"kelvin", 320}, {"celsius", 47}}));
    EXPECT_TRUE(sensors[7].isNull());

    // No data: the same shape, marked unsupported, status 0 as the report has it.
    for (const char* disk : {"3", "5"}) {
        SCOPED_TRACE(disk);
        const CliRun none = Run({"smart", disk, "--json"});
        ASSERT_EQ(none.exitCode, 0) << none.err.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(none.out.toUtf8()).object();
        EXPECT_FALSE(o["supported"].toBool(true));
        // Disk 3 speaks ATA and disk 5 NVMe, so each one's own data key is present with a null
        // value rather than missing, since a missing key would not read as null.
        EXPECT_TRUE(o[QString::fromLatin1(disk) == "3" ? "attributes" : "health"].isNull());
    }
}

TEST_F(ReportCommands, SmartJsonFailsAsTheReportDoes) {
    // The JSON form keeps the plain report's statuses: 2 for a disk that does not exist, 3 for one
    // too small, 4 for one that cannot be opened.
    EXPECT_EQ(Run({"smart", "7", "--json"}).exitCode, 2);
    EXPECT_EQ(Run({"smart", "1", "--json"}).exitCode, 3);
    const CliRun busy = Run({"smart", "2", "--json"});
    EXPECT_EQ(busy.exitCode, 4);
    // A failed JSON run prints nothing to standard output, so a caller never parses a partial
    // document.
    EXPECT_TRUE(busy.out.isEmpty());
    EXPECT_EQ(Run({"info", "0", "--json"}).exitCode, 2);  // only smart takes it
}

TEST_F(ReportCommands, RefuseDisksTheChooserWouldRefuse) {
    for (const char* command : {"info", "smart"}) {
        SCOPED_TRACE(command);
        const CliRun unknown = Run({command, "7"});
        EXPECT_EQ(unknown.exitCode, 2);
        EXPECT_TRUE(unknown.err.contains(QStringLiteral("there is no disk 7"))) << unknown.err.toStdString();

        const CliRun small = Run({command, "1"});
        EXPECT_EQ(small.exitCode, 3);
        // Disk 1 has 512000 bytes, which is 1000 sectors of 512, below the 65535-sector floor
        // named in the message.
        EXPECT_TRUE(small.err.contains(QStringLiteral("无法访问此设备, 因为它小于 65535 个扇区."))) << small.err.toStdString();

        const CliRun busy = Run({command, "2"});
        EXPECT_EQ(busy.exitCode, 4);
        EXPECT_TRUE(busy.err.contains(QStringLiteral("错误打开设备:") + Blanks(15))) << busy.err.toStdString();

        // Every refusal writes to standard error only.
        for (const CliRun& run : {unknown, small, busy}) EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
}

TEST_F(ReportCommands, NeedExactlyOneDiskNumber) {
    // A missing number, a second number, a non-numeric word and a negative number are all usage
    // errors with status 2.
    for (const QStringList& args : {QStringList{"info"}, QStringList{"smart"}, QStringList{"info", "0", "1"},
                                    QStringList{"smart", "zero"}, QStringList{"info", "-1"}}) {
        const CliRun run = Run(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

}  // namespace
}  // namespace cendrix::testing
