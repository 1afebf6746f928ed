/*
 * Lists the enumerated disks in one of two forms. The text form prints one line per disk: the
 * device number that the other commands take, then the chooser's columns joined with " | ". The
 * JSON form prints an indented array with one object per disk. Both forms walk the device table
 * from index 1 up to DeviceCount after Enumerate has filled it. A failed enumeration ends with
 * kExitFatal and prints nothing here.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/commands.h"
#include "core/text_format.h"
#include "discovery/chooser_rules.h"

namespace cendrix::cli {

namespace {

// Reads the entry at `index`, which RunList keeps within 1..DeviceCount. "index" is the table
// position; "deviceNumber" is what the text listing shows in brackets. Integers are widened to
// qint64 so that each one is stored as a JSON number.
QJsonObject EntryJson(const AppState& state, std::int64_t index, const QLocale& locale) {
    const TDeviceTable& e = state.DeviceTables[index];
    const TIdentifyDeviceData& d = e.IdentifyData;
    QJsonObject o;
    o.insert("index", static_cast<qint64>(index));
    o.insert("deviceNumber", static_cast<qint64>(e.DeviceNumber));
    o.insert("devicePath", e.DevicePath);
    o.insert("bus", BusTypeName(d.BusType));
    o.insert("busType", static_cast<qint64>(d.BusType));
    o.insert("model", d.Model);
    o.insert("firmware", d.FW);
    o.insert("serial", d.SN);
    o.insert("lba", static_cast<qint64>(d.LBA));
    o.insert("sectorSize", static_cast<qint64>(d.SectorSize));
    // Capacity is LBA times SectorSize in bytes, formatted for the session's locale: 1,000,000
    // sectors of 512 bytes give 512,000,000 bytes.
    o.insert("capacity", FormatCapacity(d.LBA * d.SectorSize, locale));
    o.insert("partitions", e.AssociatedPartitions);
    o.insert("caption", DeviceCaption(state.DeviceTables, index, locale));
    o.insert("removable", d.RemovableMedia);
    // IsIDESlave is an integer; comparing it with zero makes it a JSON boolean.
    o.insert("slave", d.IsIDESlave != 0);
    o.insert("maxSectorsTransfer", static_cast<qint64>(d.MaximumSectorsTransfer));
    return o;
}

const char* const kListUsage =
    "usage: cendrix-cli [--machine FILE|demo] [--debug] list [--json]\n"
    "\n"
    "The disks found, one line each: [N], N being the number info, smart and\n"
    "format take, then the columns of the desktop program's disk chooser.\n"
    "\n"
    "options:\n"
    "  --json                        print the disks as a JSON array instead\n"
    "  -h, --help                    print this help\n"
    "  --machine FILE|demo, --debug  as before the command (see cendrix-cli --help)\n";

int RunList(Session& session, bool json) {
    if (!Enumerate(session)) return kExitFatal;
    const AppState& state = session.state;
    const QLocale& locale = session.logs.Locale();
    if (json) {
        QJsonArray entries;
        // Indices start at 1, so entry 0 of the table is never listed.
        for (std::int64_t i = 1; i <= state.DeviceCount; ++i) entries.append(EntryJson(state, i, locale));
        // trimmed() drops the line break that toJson puts after the closing bracket.
        PrintLine(QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Indented)).trimmed());
        return kExitOk;
    }
    for (std::int64_t i = 1; i <= state.DeviceCount; ++i) {
        const TDeviceTable& e = state.DeviceTables[i];
        const auto columns = ChooserColumns(e, locale);
        PrintLine(QStringLiteral("[%1]  ").arg(e.DeviceNumber) + QStringList(columns.begin(), columns.end()).join(QStringLiteral(" | ")));
    }
    return kExitOk;
}

}  // namespace

Invocation ParseList(const QStringList& args, GlobalOptions& globals) {
    CommandLine line(QStringLiteral("list"), kListUsage);
    const QCommandLineOption json(QStringLiteral("json"));
    line.parser.addOption(json);
    if (const auto status = line.Parse(args, globals)) return EndWith(*status);
    // The --json flag is read now and captured by value; the disks are enumerated only when the
    // returned run is called with a session.
    return RunLater([json = line.parser.isSet(json)](Session& session) { return RunList(session, json); });
}

}  // namespace cendrix::cli
