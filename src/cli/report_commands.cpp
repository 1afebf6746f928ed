// `info DISK` and `smart DISK`: the desktop program's two reports on one
// disk, printed line by line to stdout; `smart DISK --json` the values of
// the second for scripts.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/commands.h"
#include "core/text_format.h"
#include "info/device_details.h"
#include "platform/control_codes.h"
#include "smart/nvme_health.h"
#include "smart/smart_report.h"

namespace cendrix::cli {

namespace {

const char* const kInfoUsage =
    "usage: cendrix-cli [--machine FILE|demo] [--debug] info DISK\n"
    "\n"
    "The device details report of disk DISK, its number as \"cendrix-cli list\"\n"
    "prints it (the N of [N]).\n"
    "\n"
    "options:\n"
    "  -h, --help                    print this help\n"
    "  --machine FILE|demo, --debug  as before the command (see cendrix-cli --help)\n";

const char* const kSmartUsage =
    "usage: cendrix-cli [--machine FILE|demo] [--debug] smart DISK [--json]\n"
    "\n"
    "One S.M.A.R.T. report of disk DISK, its number as \"cendrix-cli list\" prints\n"
    "it (the N of [N]): the attribute table of an ATA disk, the SMART / Health\n"
    "Information log of an NVMe disk.\n"
    "\n"
    "With --json, one JSON object instead: \"disk\", \"bus\", \"busType\",\n"
    "\"protocol\" (\"ata\" or \"nvme\"), \"supported\" (false when the disk gives no\n"
    "SMART data), and \"attributes\" (ATA: id, name, current, worst, raw) or\n"
    "\"health\" (NVMe: the log's fields by name), null when not supported. The\n"
    "16-byte NVMe counters are decimal strings, as JSON numbers would round\n"
    "them; every other number fits 53 bits and is a number. A value the disk\n"
    "does not report is null.\n"
    "\n"
    "options:\n"
    "  --json                        print the values as JSON instead\n"
    "  -h, --help                    print this help\n"
    "  --machine FILE|demo, --debug  as before the command (see cendrix-cli --help)\n";

// A failed open returns its own status unchanged, and no report is written. Otherwise the report
// goes out through session.logs.
int RunInfo(Session& session, const QString& disk) {
    if (const int status = SelectAndOpenDisk(session, disk); status != kExitOk) return status;
    WriteDeviceDetails(session.state, *session.storage, session.logs);
    return kExitOk;
}

// Decides by the bus type in the selected disk's IDENTIFY data alone, so RunSmart and
// PrintSmartJson pick the same protocol for a disk.
bool IsNvme(const Session& session) {
    return session.state.Selected().IdentifyData.BusType == platform::kBusTypeNvme;
}

// A 16-byte counter: its decimal digits, since a JSON number is a double
// to most readers and would round it past 2^53.
QJsonValue Counter(const platform::UInt128& value) { return QString::fromStdString(platform::ToDecimal(value)); }

// A kelvin reading, null when the drive reports none (0).
QJsonValue Temperature(std::uint16_t kelvin) {
    // A zero reading becomes JSON null, so any sensor that the drive leaves at zero shows as null
    // in temperatureSensors too.
    if (kelvin == 0) return QJsonValue::Null;
    // Celsius is the kelvin value less 273, as an integer: 310 gives 37. The uint16_t is promoted
    // to int, so a reading below 273 gives a negative number rather than wrapping.
    return QJsonObject{{"kelvin", kelvin}, {"celsius", kelvin - 273}};
}

QJsonObject HealthJson(const platform::NvmeHealthLog& log) {
    QJsonArray sensors;
    for (const std::uint16_t kelvin : log.temperatureSensors) sensors.append(Temperature(kelvin));
    // Converts a data-unit counter to bytes through NvmeDataUnitBytes. When that gives nothing,
    // the byte field is null, while the raw unit count is still printed under dataUnitsRead or
    // dataUnitsWritten.
    const auto bytes = [](const platform::UInt128& units) -> QJsonValue {
        const auto value = NvmeDataUnitBytes(units);
        return value ? Counter(*value) : QJsonValue(QJsonValue::Null);
    };
    // criticalWarning appears both as its raw value and as the key names derived from it. "passed"
    // is true only when that value is zero. The two temperature-time fields are plain numbers; the
    // 16-byte counters go through Counter as decimal strings.
    return QJsonObject{
        {"criticalWarning", log.criticalWarning},
        {"criticalWarnings", QJsonArray::fromStringList(NvmeWarningKeys(log.criticalWarning))},
        {"passed", log.criticalWarning == 0},
        {"temperature", Temperature(log.compositeTemperature)},
        {"availableSparePercent", log.availableSpare},
        {"availableSpareThresholdPercent", log.spareThreshold},
        {"percentageUsed", log.percentageUsed},
        {"dataUnitsRead", Counter(log.dataUnitsRead)},
        {"dataUnitsWritten", Counter(log.dataUnitsWritten)},
        {"bytesRead", bytes(log.dataUnitsRead)},
        {"bytesWritten", bytes(log.dataUnitsWritten)},
        {"hostReadCommands", Counter(log.hostReadCommands)},
        {"hostWriteCommands", Counter(log.hostWriteCommands)},
        {"controllerBusyTimeMinutes", Counter(log.controllerBusyTime)},
        {"powerCycles", Counter(log.powerCycles)},
        {"powerOnHours", Counter(log.powerOnHours)},
        {"unsafeShutdowns", Counter(log.unsafeShutdowns)},
        {"mediaAndDataIntegrityErrors", Counter(log.mediaErrors)},
        {"errorLogEntries", Counter(log.errorLogEntries)},
        {"warningTemperatureTimeMinutes", static_cast<qint64>(log.warningTemperatureTime)},
        {"criticalTemperatureTimeMinutes", static_cast<qint64>(log.criticalTemperatureTime)},
        {"temperatureSensors", sensors},
    };
}

// An empty optional means the disk gave no SMART data and yields null rather than an empty array,
// so a script can tell "unsupported" from "no attributes".
QJsonValue AttributesJson(const std::optional<std::vector<SmartAttribute>>& attributes) {
    if (!attributes) return QJsonValue::Null;
    QJsonArray rows;
    for (const SmartAttribute& a : *attributes) {
        // The catalogue pads its names for the table; a script wants the name.
        rows.append(QJsonObject{{"id", a.id}, {"name", TrimBlanks(a.name)}, {"current", a.current},
                                {"worst", a.worst}, {"raw", static_cast<qint64>(a.raw)}});
    }
    return rows;
}

// Works on the disk that RunSmart has already opened. The object always carries disk, bus,
// busType, protocol and supported, plus either health (NVMe) or attributes (any other bus).
int PrintSmartJson(Session& session) {
    const TIdentifyDeviceData& d = session.state.Selected().IdentifyData;
    QJsonObject o{
        {"disk", static_cast<qint64>(session.state.Selected().DeviceNumber)},
        {"bus", BusTypeName(d.BusType)},
        {"busType", static_cast<qint64>(d.BusType)},
    };
    if (IsNvme(session)) {
        // An empty result sets supported to false and health to null. The command still ends with
        // kExitOk.
        const auto health = ReadNvmeHealth(session.state, *session.storage);
        o.insert("protocol", QStringLiteral("nvme"));
        o.insert("supported", health.has_value());
        o.insert("health", health ? QJsonValue(HealthJson(*health)) : QJsonValue(QJsonValue::Null));
    } else {
        const auto attributes = ReadSmartAttributes(session.state, *session.storage);
        o.insert("protocol", QStringLiteral("ata"));
        o.insert("supported", attributes.has_value());
        o.insert("attributes", AttributesJson(attributes));
    }
    PrintLine(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Indented)).trimmed());
    return kExitOk;
}

// Once the disk has opened, both outputs end with kExitOk, whatever the disk reported. Text goes
// through SmartReport and session.logs; JSON goes through PrintSmartJson.
int RunSmart(Session& session, const QString& disk, bool json) {
    if (const int status = SelectAndOpenDisk(session, disk); status != kExitOk) return status;
    // The desktop program has read the IDENTIFY data before any report; it
    // tells whether SMART was on, which the report must leave as it found it.
    // An NVMe drive has no such switch, nor ATA IDENTIFY data to ask for.
    if (!IsNvme(session)) IdentifySelectedDevice(session.state, *session.storage);
    if (json) return PrintSmartJson(session);
    SmartReport(session.state, *session.storage, session.logs);
    return kExitOk;
}

// Both reports take one argument, the disk, passed on as it was given:
// SelectAndOpenDisk alone decides which texts name a disk.
Invocation ParseReport(const QString& command, const char* usage, int (*run)(Session&, const QString&),
                       const QStringList& args, GlobalOptions& globals) {
    // In this file only ParseInfo uses this helper; smart has its own parser because of --json.
    CommandLine line(command, usage);
    if (const auto status = line.Parse(args, globals, {QStringLiteral("DISK")})) return EndWith(*status);
    // front() is read only after Parse, told that DISK is the expected positional argument, has
    // returned no status. The disk text and the run function are captured by value.
    return RunLater([run, disk = line.parser.positionalArguments().front()](Session& session) {
        return run(session, disk);
    });
}

}  // namespace

// info has no options of its own, so it goes through the shared ParseReport.
Invocation ParseInfo(const QStringList& args, GlobalOptions& globals) {
    return ParseReport(QStringLiteral("info"), kInfoUsage, RunInfo, args, globals);
}

Invocation ParseSmart(const QStringList& args, GlobalOptions& globals) {
    CommandLine line(QStringLiteral("smart"), kSmartUsage);
    const QCommandLineOption json(QStringLiteral("json"));
    line.parser.addOption(json);
    if (const auto status = line.Parse(args, globals, {QStringLiteral("DISK")})) return EndWith(*status);
    // Both the disk text and the --json flag are captured by value. Nothing touches the disk until
    // the session runs this lambda.
    return RunLater([disk = line.parser.positionalArguments().front(), json = line.parser.isSet(json)](Session& session) {
        return RunSmart(session, disk, json);
    });
}

}  // namespace cendrix::cli
