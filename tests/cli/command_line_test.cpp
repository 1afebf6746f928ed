/*
 * Checks cendrix-cli's command-line grammar end to end. Every malformed line must fail with status
 * 2 and a single stderr line. --help and --version must answer without touching any disk. An
 * option's value may follow an equals sign or come as the next argument. Each test gets a fresh
 * temporary folder holding a two-disk manifest and disk 0's image, and Untouched then proves the
 * run neither wrote to disk 0 nor chose the backend, which would have created disk 1's image.
 */
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "cli/cli_runner.h"

namespace cendrix::testing {
namespace {

// 70,000 sectors of 512 bytes, which is 35,840,000 bytes per disk.
constexpr std::int64_t kSize = 70000 * 512;  // large enough for every command, format included
// Disk 0's image is filled with this byte, so any write shows up as a difference in Untouched.
constexpr char kOld = '\x5A';

// Disk 0 has an image full of old bytes; disk 1's image does not exist yet,
// and reading the manifest (choosing the backend) would create it.
struct CommandLine : ::testing::Test {
    QTemporaryDir dir;
    QString manifest;

    void SetUp() override {
        QFile image(dir.filePath(QStringLiteral("disk0.img")));
        ASSERT_TRUE(image.open(QIODevice::WriteOnly));
        ASSERT_EQ(image.write(QByteArray(kSize, kOld)), kSize);
        image.close();
        manifest = dir.filePath(QStringLiteral("machine.json"));
        QFile file(manifest);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Neither disk names an image, so both use the default names disk0.img and disk1.img
        // beside the manifest, which is what Untouched checks.
        file.write(R"({"disks": [{"number": 0, "size": )" + QByteArray::number(kSize) +
                   R"(, "bus": 11, "product": "TEST DISK"}, {"number": 1, "size": )" + QByteArray::number(kSize) +
                   R"(, "bus": 11}], "volumes": [{"name": "C:", "deviceNumber": 0}]})");
    }

    // Whether nothing has been opened: disk 0 holds its old bytes only and
    // disk 1's image was never created.
    ::testing::AssertionResult Untouched() {
        if (QFile::exists(dir.filePath(QStringLiteral("disk1.img")))) {
            return ::testing::AssertionFailure() << "the backend was chosen: disk1.img exists";
        }
        QFile image(dir.filePath(QStringLiteral("disk0.img")));
        if (!image.open(QIODevice::ReadOnly)) return ::testing::AssertionFailure() << "no image";
        // The whole image is compared, so one changed byte anywhere fails the check.
        if (image.readAll() != QByteArray(kSize, kOld)) return ::testing::AssertionFailure() << "disk0.img changed";
        return ::testing::AssertionSuccess();
    }

    // The arguments with "M" standing for the manifest's path.
    QStringList With(QStringList args) const {
        // Every capital M inside any argument is replaced, so "--machine=M" works as well as a
        // separate "M"; the arguments used with this helper contain no other capital M.
        for (QString& arg : args) arg.replace(QLatin1Char('M'), manifest);
        return args;
    }
};

TEST_F(CommandLine, RefusesEveryWrongArgumentInOneLineBeforeOpeningAnything) {
    // `error` is how the one line on stderr starts. "M" is the manifest's
    // path, which CENDRIX_MACHINE names too, so that a command line taken
    // wrongly works on the simulated machine and is caught here.
    struct {
        QList<QByteArray> args;
        const char* error;
    } const cases[] = {
        {{}, "cendrix-cli: Missing COMMAND."},
        {{"--machine", "M", "--debug"}, "cendrix-cli: Missing COMMAND."},
        {{"--machine", "M", "wipe", "0"}, "cendrix-cli: Unknown command 'wipe'."},
        {{"--machine", "M", "LIST"}, "cendrix-cli: Unknown command 'LIST'."},
        {{"--machine", "M", "-", "list"}, "cendrix-cli: Unknown command '-'."},
        {{"--machine"}, "cendrix-cli: Missing value after '--machine'."},
        {{"list", "--machine"}, "cendrix-cli list: Missing value after '--machine'."},
        {{"--machine=", "list"}, "cendrix-cli: --machine needs a manifest path or \"demo\"."},
        {{"list", "--machine", ""}, "cendrix-cli list: --machine needs a manifest path or \"demo\"."},
        // Unknown options before and after the command.
        {{"--bogus", "--machine", "M", "list"}, "cendrix-cli: Unknown option 'bogus'."},
        {{"-x", "list"}, "cendrix-cli: Unknown option 'x'."},
        {{"--machine", "M", "list", "--xml"}, "cendrix-cli list: Unknown option 'xml'."},
        {{"--machine", "M", "format", "0", "--yes", "--fast"}, "cendrix-cli format: Unknown option 'fast'."},
        {{"--machine", "M", "format", "0", "--yes", "-q"}, "cendrix-cli format: Unknown option 'q'."},
        {{"--machine", "M", "info", "-1"}, "cendrix-cli info: Unknown option '1'."},
        // A command's options belong after its name only.
        {{"--machine", "M", "--json", "list"}, "cendrix-cli: Unknown option 'json'."},
        {{"--machine", "M", "--yes", "format", "0"}, "cendrix-cli: Unknown option 'yes'."},
        {{"--machine", "M", "list", "--version"}, "cendrix-cli list: Unknown option 'version'."},
        // A value given to a switch.
        {{"--machine", "M", "list", "--json=yes"}, "cendrix-cli list: Unexpected value after '--json'."},
        {{"--machine", "M", "--debug=1", "list"}, "cendrix-cli: Unexpected value after '--debug'."},
        {{"--machine", "M", "format", "0", "--yes", "--quick=1"}, "cendrix-cli format: Unexpected value after '--quick'."},
        {{"--machine", "M", "format", "0", "--yes=no"}, "cendrix-cli format: Unexpected value after '--yes'."},
        {{"--machine", "M", "--version=2"}, "cendrix-cli: Unexpected value after '--version'."},
        // Missing and extra positional arguments.
        {{"--machine", "M", "info"}, "cendrix-cli info: Missing DISK."},
        {{"--machine", "M", "smart", "--debug"}, "cendrix-cli smart: Missing DISK."},
        {{"--machine", "M", "format", "--quick", "--yes"}, "cendrix-cli format: Missing DISK."},
        {{"--machine", "M", "list", "0"}, "cendrix-cli list: Unexpected argument '0'."},
        {{"--machine", "M", "info", "0", "1"}, "cendrix-cli info: Unexpected argument '1'."},
        {{"--machine", "M", "smart", "0", "0"}, "cendrix-cli smart: Unexpected argument '0'."},
        {{"--machine", "M", "format", "0", "1", "--yes"}, "cendrix-cli format: Unexpected argument '1'."},
        {{"--machine", "M", "format", "0", "--", "--yes"}, "cendrix-cli format: Unexpected argument '--yes'."},
        // Bytes that are not UTF-8, and a line break, inside an argument.
        {{"--machine", "M", "list\xff"}, "cendrix-cli: Unknown command 'list\xef\xbf\xbd'."},
        {{"--machine", "M", "format", "0", "--yes", "--qu\xc3ick"}, "cendrix-cli format: Unknown option 'qu\xef\xbf\xbdick'."},
        {{"--machine", "M", "li\nst"}, "cendrix-cli: Unknown command 'li\xef\xbf\xbdst'."},
    };
    QProcessEnvironment env;
    env.insert(QStringLiteral("CENDRIX_MACHINE"), manifest);
    for (const auto& c : cases) {
        // Only whole arguments equal to "M" are replaced here, and the "--machine=" cases carry no
        // M. The unreplaced c.args are kept for short failure messages.
        QList<QByteArray> args = c.args;
        for (QByteArray& arg : args) {
            if (arg == "M") arg = manifest.toUtf8();
        }
        // Goes through the shell so that the non-UTF-8 and line-break cases reach the CLI byte for
        // byte.
        const CliRun run = RunCliWithBytes(args, env);
        const std::string shown = QString::fromUtf8(c.args.join(' ')).toStdString();
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_EQ(run.out, QString()) << shown;
        // Only the start of the line is fixed; whatever follows the expected text is not checked.
        EXPECT_TRUE(run.err.startsWith(QString::fromUtf8(c.error))) << shown << "\n" << run.err.toStdString();
        // Exactly one line break, at the end as the next check requires. In the "li\nst" case, the
        // break inside the argument must appear as the replacement character that the expected
        // text shows.
        EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << shown << "\n" << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith(QLatin1Char('\n'))) << shown;
        // Checked after every case, so each refusal must come before the manifest's disks are
        // opened.
        EXPECT_TRUE(Untouched()) << shown;
    }
}

TEST_F(CommandLine, HelpPrintsTheUsageOfTheProgramOrTheCommandAndOpensNothing) {
    // The program's usage line, printed when --help or -h comes before any command.
    const QString program = QStringLiteral("usage: cendrix-cli [--machine FILE|demo] [--debug] COMMAND [ARGS]\n");
    // The common start of each command's usage line, which then adds that command's own arguments.
    const QString options = QStringLiteral("usage: cendrix-cli [--machine FILE|demo] [--debug] ");
    struct {
        QStringList args;
        QString firstLine;
    } const cases[] = {
        {{"--help"}, program},
        {{"-h", "--machine", "M"}, program},
        {{"--machine=M", "--help", "format", "0", "--yes"}, program},
        {{"--machine", "M", "list", "--help"}, options + QStringLiteral("list [--json]\n")},
        {{"--machine", "M", "list", "--json", "-h"}, options + QStringLiteral("list [--json]\n")},
        {{"--machine", "M", "info", "--help"}, options + QStringLiteral("info DISK\n")},
        {{"--machine", "M", "smart", "-h", "0"}, options + QStringLiteral("smart DISK [--json]\n")},
        {{"--machine", "M", "format", "0", "--yes", "--help"},
         options + QStringLiteral("format DISK [--quick] [--yes]\n")},
    };
    for (const auto& c : cases) {
        // Wherever --help stands, it ends the run. After a command name it prints that command's
        // usage, even when it follows valid arguments or comes before DISK.
        const CliRun run = RunCli(With(c.args));
        const std::string shown = c.args.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, 0) << shown;
        EXPECT_TRUE(run.out.startsWith(c.firstLine)) << shown << "\n" << run.out.toStdString();
        EXPECT_TRUE(run.out.contains(QStringLiteral("--help"))) << shown;
        EXPECT_EQ(run.err, QString()) << shown;
        EXPECT_TRUE(Untouched()) << shown;
    }
    // The program's usage names every command.
    const QString usage = RunCli(With({"--machine", "M", "--help"})).out;
    // Each command is looked for with its two-space indent and with DISK where it takes one.
    for (const char* command : {"  list", "  info DISK", "  smart DISK", "  format DISK", "--version"}) {
        EXPECT_TRUE(usage.contains(QLatin1String(command))) << command;
    }
}

TEST_F(CommandLine, VersionPrintsTheProjectsVersionAlone) {
    // The second list shows that --version ends the run even with a command after it; Untouched
    // proves that command never ran.
    for (const QStringList& args : {QStringList{"--version"}, QStringList{"--machine", "M", "--version", "list"}}) {
        const CliRun run = RunCli(With(args));
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.out, QStringLiteral("cendrix-cli " CENDRIX_VERSION "\n"));
        // Whatever CENDRIX_VERSION holds, the output must be one major.minor line.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^cendrix-cli \\d+\\.\\d+\\n$")).match(run.out).hasMatch())
            << run.out.toStdString();
        EXPECT_EQ(run.err, QString());
        EXPECT_TRUE(Untouched());
    }
}

// The output but for the line of info's report that tells the time.
QStringList WithoutClock(const QString& out) {
    QStringList lines = out.split(QLatin1Char('\n'));
    // Lines are matched by the report's label at their start. All other lines stay in order, empty
    // ones included, so two runs made at different times compare equal.
    lines.removeIf([](const QString& line) { return line.startsWith(QStringLiteral("当前日期和时间:")); });
    return lines;
}

TEST_F(CommandLine, TakesAnOptionsValueAfterAnEqualsSignOrAsTheNextArgument) {
    // list and info both read the manifest, so each shows whether the joined form names the same
    // machine.
    for (const char* command : {"list", "info"}) {
        QStringList commandArgs{QString::fromLatin1(command)};
        if (commandArgs.front() == QLatin1String("info")) commandArgs << "0";
        // The reference run uses the separate-value form. It must succeed and show disk 0's
        // product name, or the comparison below would prove nothing.
        const CliRun separate = RunCli(With(QStringList{"--machine", "M"} + commandArgs));
        ASSERT_EQ(separate.exitCode, 0) << separate.err.toStdString();
        ASSERT_TRUE(separate.out.contains(QStringLiteral("TEST DISK"))) << separate.out.toStdString();
        // The joined form, before and after the command name, must give the same status, the same
        // stderr and the same output apart from the clock line.
        for (const QStringList& args : {QStringList{"--machine=M"} + commandArgs, commandArgs + QStringList{"--machine=M"}}) {
            const CliRun joined = RunCli(With(args));
            const std::string shown = args.join(' ').toStdString();
            EXPECT_EQ(joined.exitCode, separate.exitCode) << shown;
            EXPECT_EQ(WithoutClock(joined.out), WithoutClock(separate.out)) << shown;
            EXPECT_EQ(joined.err, separate.err) << shown;
        }
    }
}

}  // namespace
}  // namespace cendrix::testing
