/*
 * Turns a JSON manifest into a simulated Machine: its disks, their fault injections, ATA identify
 * and SMART sectors, NVMe controllers and namespaces, and its volumes. Fields wraps one JSON
 * object, refusing unknown keys and mistyped values and keeping the first problem it meets. Reader
 * walks the nested objects, copies each Fields problem into its single problem slot through Take,
 * and resolves file paths against the manifest's folder. ParseManifest stops at the first problem
 * and reports it as "file: where: what", where being a dotted path such as disks[0].nvme.health.
 * LoadManifest adds a size cap, decides whether relative paths have a folder, and checks and
 * prepares the image files once the parse succeeded.
 */
#include "machine/manifest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/control_codes.h"
#include "platform/nvme_data.h"
#include "platform/uint128.h"
#include "platform/sim/regular_file.h"
#include "platform/sim/sim_sectors.h"
#include "platform/sim/sim_storage.h"

namespace cendrix::machine {
namespace {

using namespace platform::sim;
using platform::ControlCodeByName;

// Held as int64 so it can serve as the upper bound passed to Integer, whose limits are signed
// 64-bit.
constexpr std::int64_t kMaxU32 = std::numeric_limits<std::uint32_t>::max();
// The only bus value for which a disk's nvme object is accepted.
constexpr std::uint8_t kBusNvme = 17;
// 16 << 20 = 16777216 bytes.
constexpr qint64 kMaxManifestBytes = 16 << 20;
constexpr std::int64_t kMaxSize = std::int64_t{1} << 53;  // exact in JSON numbers

// A problem found while reading; the loader stops at the first one.
struct Problem {
    // Dotted path to the offending key, such as disks[2].identify.model; at the top level it is
    // the bare key.
    QString where;
    QString what;
};

// Reads typed values out of one JSON object, refusing unknown keys and
// values of the wrong type. `where` names the object in messages.
class Fields {
public:
    // Keeps a copy of the object. Only one unknown key is reported: the loop stops at the first,
    // since Fail would keep only that one anyway, so an unknown key outranks every later
    // typed-value problem on the same object.
    Fields(const QJsonObject& object, QString where, QStringList known)
        : object_(object), where_(std::move(where)) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!known.contains(it.key())) {
                Fail(it.key(), QStringLiteral("unknown key"));
                break;
            }
        }
    }

    bool Has(const QString& key) const { return object_.contains(key); }
    const std::optional<Problem>& Error() const { return problem_; }
    // With an empty prefix the key stands alone; otherwise it follows a dot, e.g. where_
    // "disks[0]" and key "size" give "disks[0].size".
    QString Where(const QString& key) const { return where_.isEmpty() ? key : where_ + "." + key; }
    // Only the first problem is kept, so a caller can read many keys in a row and check once
    // through Reader::Take.
    void Fail(const QString& key, const QString& what) {
        if (!problem_) problem_ = Problem{Where(key), what};
    }

    std::optional<std::int64_t> Integer(const QString& key, std::int64_t min, std::int64_t max) {
        if (!Has(key)) return std::nullopt;
        const QJsonValue v = object_.value(key);
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d) {
            Fail(key, QStringLiteral("must be a whole number"));
            return std::nullopt;
        }
        // The bounds are compared as doubles; every bound passed here is at most 2^53, so each
        // converts exactly.
        if (d < static_cast<double>(min) || d > static_cast<double>(max)) {
            Fail(key, QStringLiteral("must lie between %1 and %2").arg(min).arg(max));
            return std::nullopt;
        }
        // d is whole and within a bound of at most 2^53, so the conversion loses nothing.
        return static_cast<std::int64_t>(d);
    }

    // A size in bytes, in the user's words when it is out of range: JSON
    // numbers are exact up to 2^53, so that is the largest disk here.
    std::optional<std::int64_t> ByteCount(const QString& key) {
        if (!Has(key)) return std::nullopt;
        const QJsonValue v = object_.value(key);
        const double d = v.toDouble();
        if (!v.isDouble() || std::floor(d) != d) {
            Fail(key, QStringLiteral("must be a whole number"));
            return std::nullopt;
        }
        if (d < 0) {
            Fail(key, QStringLiteral("must not be negative"));
            return std::nullopt;
        }
        // kMaxSize is 2^53 = 9007199254740992 bytes, and 2^53 / 2^50 = 8 PiB.
        if (d > static_cast<double>(kMaxSize)) {
            Fail(key, QStringLiteral("must be at most %1 bytes (8 PiB)").arg(kMaxSize));
            return std::nullopt;
        }
        return static_cast<std::int64_t>(d);
    }

    // Numbers such as 0 or 1 are refused: only JSON true and false pass.
    std::optional<bool> Boolean(const QString& key) {
        if (!Has(key)) return std::nullopt;
        const QJsonValue v = object_.value(key);
        if (!v.isBool()) {
            Fail(key, QStringLiteral("must be true or false"));
            return std::nullopt;
        }
        return v.toBool();
    }

    // An empty string passes here; a caller that needs content checks it itself, as ReadVolume
    // does for name.
    std::optional<QString> Text(const QString& key) {
        if (!Has(key)) return std::nullopt;
        const QJsonValue v = object_.value(key);
        if (!v.isString()) {
            Fail(key, QStringLiteral("must be a text"));
            return std::nullopt;
        }
        return v.toString();
    }

    // A text of single-byte characters (U+0000..U+00FF), each the byte of its code.
    std::optional<std::string> Bytes(const QString& key) {
        auto text = Text(key);
        if (!text) return std::nullopt;
        std::string bytes;
        for (QChar c : *text) {
            // Each UTF-16 unit becomes one byte, so "é" (U+00E9) becomes 0xE9. A character above
            // U+00FF, including either half of a surrogate pair, is refused.
            if (c.unicode() > 0xFF) {
                Fail(key, QStringLiteral("may hold only characters U+0000 to U+00FF"));
                return std::nullopt;
            }
            bytes.push_back(static_cast<char>(c.unicode()));
        }
        return bytes;
    }

    std::optional<QJsonArray> Array(const QString& key) {
        if (!Has(key)) return std::nullopt;
        const QJsonValue v = object_.value(key);
        if (!v.isArray()) {
            Fail(key, QStringLiteral("must be an array"));
            return std::nullopt;
        }
        return v.toArray();
    }

    std::optional<QJsonObject> Object(const QString& key) {
        if (!Has(key)) return std::nullopt;
        const QJsonValue v = object_.value(key);
        if (!v.isObject()) {
            Fail(key, QStringLiteral("must be an object"));
            return std::nullopt;
        }
        return v.toObject();
    }

    // A 128-bit counter: a decimal text (values past 2^53 cannot be JSON
    // numbers exactly) or a whole number up to 2^53.
    std::optional<platform::UInt128> Counter(const QString& key) {
        if (!Has(key)) return std::nullopt;
        const QJsonValue v = object_.value(key);
        if (v.isDouble()) {
            // A number goes through Integer, so it shares that method's whole-number and 0..2^53
            // checks and messages.
            const auto n = Integer(key, 0, kMaxSize);
            if (!n) return std::nullopt;
            return platform::UInt128(static_cast<std::uint64_t>(*n));
        }
        const QString text = v.toString();
        // A value that is neither number nor string, or an empty string, is refused with one
        // message.
        if (!v.isString() || text.isEmpty()) {
            Fail(key, QStringLiteral("must be a decimal text or a whole number"));
            return std::nullopt;
        }
        platform::UInt128 value;
        for (QChar c : text) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
                Fail(key, QStringLiteral("must hold decimal digits only"));
                return std::nullopt;
            }
            platform::UInt128 times10;
            const std::uint64_t digit = static_cast<std::uint64_t>(c.unicode() - u'0');
            // Each digit does value = value * 10 + digit. MultiplyChecked's result, kept in fits,
            // decides the "does not fit" failure. When adding the digit wraps the low half, the
            // result is below the digit and carries into high: low 2^64 - 3 plus 7 wraps to 4,
            // which is below 7, so high grows by 1.
            bool fits = platform::MultiplyChecked(value, 10, times10);
            value = times10;
            value.low += digit;
            if (value.low < digit) {
                // A carry out of a full high half means the number passed 2^128 - 1.
                fits = fits && value.high != std::numeric_limits<std::uint64_t>::max();
                ++value.high;
            }
            if (!fits) {
                Fail(key, QStringLiteral("does not fit in 128 bits"));
                return std::nullopt;
            }
        }
        return value;
    }

    // Only the exact lowercase words pass; an absent key gives nullopt, and ReadVolume then
    // defaults it to Accept.
    std::optional<VolumeAnswer> Answer(const QString& key) {
        auto text = Text(key);
        if (!text) return std::nullopt;
        if (*text == QLatin1String("refuse")) return VolumeAnswer::Refuse;
        if (*text == QLatin1String("accept")) return VolumeAnswer::Accept;
        Fail(key, QStringLiteral("must be \"refuse\" or \"accept\""));
        return std::nullopt;
    }

    // Raw access with no type check and no problem recorded; Identify and Smart use it to tell a
    // file path from an object themselves.
    QJsonValue Value(const QString& key) const { return object_.value(key); }

private:
    QJsonObject object_;
    QString where_;
    std::optional<Problem> problem_;
};


// Holds the loader's single problem slot and the manifest's folder. Each read method returns
// nullopt, or the entries read so far, once a problem is set, so callers test problem after every
// step. userSerial_ carries the disk-level serial from ReadDisk to Identify and Nvme, so ReadDisk
// must set it before calling them.
class Reader {
public:
    explicit Reader(QString folder) : folder_(std::move(folder)) {}

    // The first problem from any Fields or Reader step; once set, later failures are dropped.
    std::optional<Problem> problem;

    // Copies a Fields problem over unless one is already held, and returns whether the loader is
    // still free of problems. It also returns false when an earlier problem exists and this Fields
    // has none.
    bool Take(const Fields& fields) {
        if (fields.Error() && !problem) problem = fields.Error();
        return !problem;
    }
    void Fail(const QString& where, const QString& what) {
        if (!problem) problem = Problem{where, what};
    }

    // The absolute path of a file the manifest names. A relative one lies in
    // the manifest's folder; a manifest read from a pipe has none, and every
    // path in it must be absolute.
    std::optional<QString> Resolve(const QString& where, const QString& path) {
        // cleanPath folds "." and ".." so that two spellings of one image compare equal in
        // ParseManifest's duplicate check, e.g. /a/b/../disk0.img and /a/disk0.img.
        if (QDir::isAbsolutePath(path)) return QDir::cleanPath(path);
        if (folder_.isEmpty()) {
            Fail(where, QStringLiteral("must be an absolute path (not \"%1\"): the manifest is not a "
                                       "regular file, so relative paths have no folder")
                            .arg(path));
            return std::nullopt;
        }
        return QDir::cleanPath(QDir(folder_).absoluteFilePath(path));
    }

    // Fills one Sector from the file; whatever ReadExactFile reports as a failure becomes the
    // problem at `where`, in its own words.
    std::optional<Sector> SectorFile(const QString& where, const QString& path) {
        const auto resolved = Resolve(where, path);
        if (!resolved) return std::nullopt;
        Sector s{};
        const Result<void, std::string> read = ReadExactFile(resolved->toStdString(), s.data(), s.size());
        if (!read) {
            Fail(where, QString::fromStdString(read.Error()));
            return std::nullopt;
        }
        return s;
    }

    // Unlike Ranges, these entries are not checked against the disk's size. Only offset and code
    // are required, and length defaults to 1.
    std::vector<FaultRange> Faults(Fields& disk, const QString& key) {
        std::vector<FaultRange> faults;
        const auto array = disk.Array(key);
        if (!Take(disk) || !array) return faults;
        for (int i = 0; i < array->size(); ++i) {
            const QString where = disk.Where(key) + QStringLiteral("[%1]").arg(i);
            if (!array->at(i).isObject()) {
                Fail(where, QStringLiteral("must be an object"));
                return faults;
            }
            Fields f(array->at(i).toObject(), where, {"offset", "length", "code"});
            FaultRange r;
            r.offset = f.Integer("offset", 0, kMaxSize).value_or(0);
            r.length = f.Integer("length", 0, kMaxSize).value_or(1);
            r.code = static_cast<std::uint32_t>(f.Integer("code", 0, kMaxU32).value_or(0));
            // When both are missing, offset is the one reported, because only the first problem is
            // kept.
            if (!f.Has("offset") || !f.Has("code")) f.Fail(f.Has("offset") ? "code" : "offset", "is missing");
            if (!Take(f)) return faults;
            faults.push_back(r);
        }
        return faults;
    }

    // The ranges of a fault that only makes sense on the disk itself: each
    // one must lie inside the disk's `size` bytes. With `withCode` each
    // entry carries a Windows error code ({"offset", "length", "code"}, the
    // length 1 when left out, as in writeErrors); without, it is a plain
    // {"offset", "length"}, both required.
    std::vector<FaultRange> Ranges(Fields& disk, const QString& key, std::int64_t size, bool withCode) {
        std::vector<FaultRange> ranges;
        const auto array = disk.Array(key);
        if (!Take(disk) || !array) return ranges;
        for (int i = 0; i < array->size(); ++i) {
            const QString where = disk.Where(key) + QStringLiteral("[%1]").arg(i);
            if (!array->at(i).isObject()) {
                Fail(where, QStringLiteral("must be an object"));
                return ranges;
            }
            // code is a known key only with withCode, so an entry in dropWrites that carries a
            // code fails as an unknown key.
            QStringList known{"offset", "length"};
            if (withCode) known << "code";
            Fields f(array->at(i).toObject(), where, known);
            FaultRange r;
            r.offset = f.Integer("offset", 0, kMaxSize).value_or(0);
            r.length = f.Integer("length", 0, kMaxSize).value_or(1);
            if (withCode) r.code = static_cast<std::uint32_t>(f.Integer("code", 0, kMaxU32).value_or(0));
            if (!f.Has("offset")) f.Fail("offset", "is missing");
            // With a code, length may default to 1 but code is required; without one, length is
            // required.
            if (!f.Has(withCode ? "code" : "length")) f.Fail(withCode ? "code" : "length", "is missing");
            if (!Take(f)) return ranges;
            // Both lie in 0..2^53, so their sum cannot overflow.
            if (r.offset + r.length > size) {
                // e.g. for a disk of size 4096, offset 4000 with length 100 reaches 4100 and is
                // refused; offset 4095 with length 1 ends exactly at the end and passes.
                Fail(where, QStringLiteral("%1 bytes at %2 reach past the end of the disk (%3 bytes)")
                                .arg(r.length).arg(r.offset).arg(size));
                return ranges;
            }
            ranges.push_back(r);
        }
        return ranges;
    }

    // A string names a ready sector file. An object is built field by field, each absent field
    // taking a default from the disk: model from product, serial from the disk's serial, firmware
    // from revision, and the sector count from size / sectorSize.
    std::optional<Sector> Identify(Fields& disk, const Disk& d) {
        const QJsonValue v = disk.Value("identify");
        const QString where = disk.Where("identify");
        if (v.isString()) return SectorFile(where, v.toString());
        if (!v.isObject()) {
            Fail(where, QStringLiteral("must be a file path or an object"));
            return std::nullopt;
        }
        Fields f(v.toObject(), where,
                 {"model", "serial", "firmware", "sectors", "lba", "lba48", "smart", "smartEnabled",
                  "security", "locked", "securityLevel", "hpa", "aam", "streaming", "queueDepth",
                  "udmaSupported", "udmaSelected", "dma", "bufferSize", "readMultiple"});
        IdentifyFields id;
        id.model = f.Bytes("model").value_or(d.product);
        id.serial = f.Bytes("serial").value_or(userSerial_);
        id.firmware = f.Bytes("firmware").value_or(d.revision);
        // A sector size below 512 leaves the count at 0 instead of dividing by it; e.g. 1 GiB at
        // 512-byte sectors gives 2^30 / 512 = 2097152.
        const std::int64_t logical = d.sectorSize >= 512 ? d.size / d.sectorSize : 0;
        id.sectors = f.Integer("sectors", 0, std::int64_t{1} << 48).value_or(logical);
        id.lba = f.Boolean("lba").value_or(true);
        id.lba48 = f.Boolean("lba48").value_or(true);
        id.smart = f.Boolean("smart").value_or(true);
        id.smartEnabled = f.Boolean("smartEnabled").value_or(true);
        id.security = f.Boolean("security").value_or(false);
        id.locked = f.Boolean("locked").value_or(false);
        // Only "high" or "maximum" passes, and "high" sets nothing here.
        if (auto level = f.Text("securityLevel")) {
            if (*level == QLatin1String("maximum")) id.securityMaximum = true;
            else if (*level != QLatin1String("high")) f.Fail("securityLevel", "must be \"high\" or \"maximum\"");
        }
        id.hpa = f.Boolean("hpa").value_or(true);
        id.aam = f.Boolean("aam").value_or(false);
        id.streaming = f.Boolean("streaming").value_or(false);
        id.queueDepth = static_cast<std::uint16_t>(f.Integer("queueDepth", 0, 0xFFFF).value_or(0));
        // -1 passes for both UDMA fields. udmaSelected defaults to whatever udmaSupported became,
        // so a lone udmaSupported of 4 also selects 4.
        id.udmaSupported = static_cast<int>(f.Integer("udmaSupported", -1, 6).value_or(6));
        id.udmaSelected = static_cast<int>(f.Integer("udmaSelected", -1, 6).value_or(id.udmaSupported));
        id.dma = f.Boolean("dma").value_or(true);
        // The bound is 0xFFFF * 512 = 33553920 bytes.
        id.bufferBytes = static_cast<std::uint32_t>(f.Integer("bufferSize", 0, 0xFFFF * 512).value_or(0));
        id.readMultiple = static_cast<std::uint8_t>(f.Integer("readMultiple", 0, 255).value_or(16));
        // Every field is read before Take so that the first bad one is reported; an unknown key
        // found by the constructor still comes before all of them.
        if (!Take(f)) return std::nullopt;
        return BuildIdentifySector(id);
    }

    // As with identify, a string names a sector file. An object lists attributes that
    // BuildSmartSector lays out, at most 30, as the message states for the table; with no
    // attributes key the list is empty.
    std::optional<Sector> Smart(Fields& disk) {
        const QJsonValue v = disk.Value("smart");
        const QString where = disk.Where("smart");
        if (v.isString()) return SectorFile(where, v.toString());
        if (!v.isObject()) {
            Fail(where, QStringLiteral("must be a file path or an object"));
            return std::nullopt;
        }
        Fields f(v.toObject(), where, {"attributes"});
        const auto list = f.Array("attributes");
        if (!Take(f)) return std::nullopt;
        std::vector<SmartAttribute> attributes;
        const QJsonArray array = list.value_or(QJsonArray{});
        if (array.size() > 30) {
            Fail(f.Where("attributes"), QStringLiteral("holds %1 entries; the table has room for 30").arg(array.size()));
            return std::nullopt;
        }
        for (int i = 0; i < array.size(); ++i) {
            const QString at = f.Where("attributes") + QStringLiteral("[%1]").arg(i);
            if (!array.at(i).isObject()) {
                Fail(at, QStringLiteral("must be an object"));
                return std::nullopt;
            }
            Fields a(array.at(i).toObject(), at, {"id", "flags", "current", "worst", "raw"});
            SmartAttribute attr;
            // id is required and lies in 1..255; the 0 fallback only fills the field until Take
            // refuses the entry, so 0 never reaches the list.
            attr.id = static_cast<std::uint8_t>(a.Integer("id", 1, 255).value_or(0));
            attr.flags = static_cast<std::uint16_t>(a.Integer("flags", 0, 0xFFFF).value_or(0x000F));
            attr.current = static_cast<std::uint8_t>(a.Integer("current", 0, 255).value_or(100));
            // worst defaults to current, which itself defaults to 100.
            attr.worst = static_cast<std::uint8_t>(a.Integer("worst", 0, 255).value_or(attr.current));
            // raw is limited to 48 bits: at most 2^48 - 1 = 281474976710655.
            attr.raw = static_cast<std::uint64_t>(a.Integer("raw", 0, (std::int64_t{1} << 48) - 1).value_or(0));
            if (!a.Has("id")) a.Fail("id", "is missing");
            if (!Take(a)) return std::nullopt;
            attributes.push_back(attr);
        }
        return BuildSmartSector(attributes);
    }

    // With no health object the result is nullopt without a problem, so the drive's health stays
    // unset. Otherwise each absent field takes a default: available spare 100, spare threshold 10,
    // every other field 0.
    std::optional<platform::NvmeHealthLog> NvmeHealth(Fields& nvme) {
        const auto object = nvme.Object("health");
        if (!Take(nvme) || !object) return std::nullopt;
        Fields f(*object, nvme.Where("health"),
                 {"criticalWarning", "temperature", "availableSpare", "spareThreshold", "percentageUsed",
                  "dataUnitsRead", "dataUnitsWritten", "hostReadCommands", "hostWriteCommands",
                  "controllerBusyTime", "powerCycles", "powerOnHours", "unsafeShutdowns", "mediaErrors",
                  "errorLogEntries", "warningTemperatureTime", "criticalTemperatureTime",
                  "temperatureSensors"});
        platform::NvmeHealthLog h;
        h.criticalWarning = static_cast<std::uint8_t>(f.Integer("criticalWarning", 0, 255).value_or(0));
        h.compositeTemperature = static_cast<std::uint16_t>(f.Integer("temperature", 0, 0xFFFF).value_or(0));
        h.availableSpare = static_cast<std::uint8_t>(f.Integer("availableSpare", 0, 255).value_or(100));
        h.spareThreshold = static_cast<std::uint8_t>(f.Integer("spareThreshold", 0, 255).value_or(10));
        h.percentageUsed = static_cast<std::uint8_t>(f.Integer("percentageUsed", 0, 255).value_or(0));
        // The ten 128-bit counters share one loop through this key-to-field table, each read by
        // Counter, so each takes a decimal text or a whole number up to 2^53.
        const std::pair<const char*, platform::UInt128*> counters[] = {
            {"dataUnitsRead", &h.dataUnitsRead},         {"dataUnitsWritten", &h.dataUnitsWritten},
            {"hostReadCommands", &h.hostReadCommands},   {"hostWriteCommands", &h.hostWriteCommands},
            {"controllerBusyTime", &h.controllerBusyTime}, {"powerCycles", &h.powerCycles},
            {"powerOnHours", &h.powerOnHours},           {"unsafeShutdowns", &h.unsafeShutdowns},
            {"mediaErrors", &h.mediaErrors},             {"errorLogEntries", &h.errorLogEntries},
        };
        for (const auto& [key, field] : counters) *field = f.Counter(key).value_or(platform::UInt128{});
        h.warningTemperatureTime = static_cast<std::uint32_t>(f.Integer("warningTemperatureTime", 0, kMaxU32).value_or(0));
        h.criticalTemperatureTime = static_cast<std::uint32_t>(f.Integer("criticalTemperatureTime", 0, kMaxU32).value_or(0));
        const auto sensors = f.Array("temperatureSensors");
        // Take comes before the sensor list is walked, so an unknown key or a bad counter is
        // reported ahead of a bad sensor entry.
        if (!Take(f)) return std::nullopt;
        const QJsonArray list = sensors.value_or(QJsonArray{});
        // Sensors past the end of a shorter list keep whatever the NvmeHealthLog already held.
        if (list.size() > static_cast<qsizetype>(platform::kNvmeTemperatureSensors)) {
            Fail(f.Where("temperatureSensors"), QStringLiteral("holds %1 entries; the log has room for 8").arg(list.size()));
            return std::nullopt;
        }
        for (int i = 0; i < list.size(); ++i) {
            const double k = list.at(i).toDouble();
            // Array elements have no key, so each entry is checked here by hand instead of through
            // Fields: a whole kelvin value in 0..65535.
            if (!list.at(i).isDouble() || std::floor(k) != k || k < 0 || k > 0xFFFF) {
                Fail(f.Where("temperatureSensors") + QStringLiteral("[%1]").arg(i),
                     QStringLiteral("must be a temperature in kelvin from 0 to 65535 (0: not reported)"));
                return std::nullopt;
            }
            h.temperatureSensors[static_cast<std::size_t>(i)] = static_cast<std::uint16_t>(k);
        }
        return h;
    }

    // Builds one namespace: its id (default 1), its LBA formats (those given, or one format of the
    // disk's sector size), the format in use with its metadata flag packed into flbas, and its
    // size, capacity and used block counts, which default to the disk's bytes divided by the block
    // size in use.
    std::optional<NvmeNamespace> NvmeNamespaceOf(const QJsonValue& value, const QString& where, const Disk& d) {
        if (!value.isObject()) {
            Fail(where, QStringLiteral("must be an object"));
            return std::nullopt;
        }
        Fields f(value.toObject(), where,
                 {"id", "size", "capacity", "used", "lbaFormats", "formatInUse", "metadataAtEnd"});
        NvmeNamespace ns;
        ns.id = static_cast<std::uint32_t>(f.Integer("id", 1, 0xFFFFFFFE).value_or(1));
        const auto formats = f.Array("lbaFormats");
        // formatInUse is bounded to 0..15 here and checked against the actual number of formats
        // once the list is built.
        const auto inUse = f.Integer("formatInUse", 0, 15).value_or(0);
        const bool metadataAtEnd = f.Boolean("metadataAtEnd").value_or(false);
        if (!Take(f)) return std::nullopt;
        if (formats) {
            // An empty list is refused along with one longer than kNvmeMaxLbaFormats.
            if (formats->isEmpty() || formats->size() > static_cast<qsizetype>(platform::kNvmeMaxLbaFormats)) {
                Fail(f.Where("lbaFormats"), QStringLiteral("must hold 1 to 16 formats"));
                return std::nullopt;
            }
            for (int i = 0; i < formats->size(); ++i) {
                const QString at = f.Where("lbaFormats") + QStringLiteral("[%1]").arg(i);
                if (!formats->at(i).isObject()) {
                    Fail(at, QStringLiteral("must be an object"));
                    return std::nullopt;
                }
                Fields l(formats->at(i).toObject(), at, {"dataSize", "metadataSize", "relativePerformance"});
                // dataSize is required and lies in 512..2^31; the power-of-two test below lets it
                // become a shift, e.g. 4096 gives shift 12.
                const auto bytes = l.Integer("dataSize", 512, std::int64_t{1} << 31);
                if (!l.Has("dataSize")) l.Fail("dataSize", "is missing");
                platform::NvmeLbaFormat format;
                format.metadataSize = static_cast<std::uint16_t>(l.Integer("metadataSize", 0, 0xFFFF).value_or(0));
                format.relativePerformance = static_cast<std::uint8_t>(l.Integer("relativePerformance", 0, 3).value_or(0));
                if (!Take(l)) return std::nullopt;
                // *bytes is set here: a missing or out-of-range dataSize already failed Take
                // above.
                const auto n = static_cast<std::uint64_t>(*bytes);
                // n & (n - 1) clears the lowest set bit, so it is zero only for a power of two:
                // 4096 & 4095 = 0, while 1536 & 1535 = 1024.
                if ((n & (n - 1)) != 0) {
                    Fail(l.Where("dataSize"), QStringLiteral("%1 is not a power of two").arg(n));
                    return std::nullopt;
                }
                while ((std::uint64_t{1} << format.dataSizeShift) < n) ++format.dataSizeShift;
                ns.identify.lbaFormats.push_back(format);
            }
        } else {
            // One format: the disk's own sector size.
            platform::NvmeLbaFormat format;
            // Rounds the disk's sector size up to a power of two, capped at shift 31: 512 gives 9
            // and 4096 gives 12, while 520 rounds up to shift 10.
            while (format.dataSizeShift < 31 && (std::uint32_t{1} << format.dataSizeShift) < d.sectorSize) {
                ++format.dataSizeShift;
            }
            ns.identify.lbaFormats.push_back(format);
        }
        if (static_cast<std::size_t>(inUse) >= ns.identify.lbaFormats.size()) {
            Fail(f.Where("formatInUse"), QStringLiteral("names format %1 of %2").arg(inUse).arg(ns.identify.lbaFormats.size()));
            return std::nullopt;
        }
        // The low bits carry the format index and 0x10 marks metadata at the end: format 2 with
        // metadataAtEnd gives 0x12.
        ns.identify.flbas = static_cast<std::uint8_t>(inUse | (metadataAtEnd ? 0x10 : 0));
        const std::uint32_t block = ns.identify.lbaFormats[static_cast<std::size_t>(inUse)].BlockBytes();
        // A zero block size leaves 0 blocks instead of dividing by zero; e.g. a 1 GiB disk with
        // BlockBytes 4096 gives 2^30 / 2^12 = 262144.
        const std::int64_t blocks = block > 0 ? d.size / block : 0;
        ns.identify.size = static_cast<std::uint64_t>(f.Integer("size", 0, kMaxSize).value_or(blocks));
        // capacity and used both default to size, so a namespace that gives only size has all
        // three equal.
        ns.identify.capacity = static_cast<std::uint64_t>(f.Integer("capacity", 0, kMaxSize).value_or(
            static_cast<std::int64_t>(ns.identify.size)));
        ns.identify.used = static_cast<std::uint64_t>(f.Integer("used", 0, kMaxSize).value_or(
            static_cast<std::int64_t>(ns.identify.size)));
        // size, capacity and used are read after the first Take, so their problems need this
        // second one.
        if (!Take(f)) return std::nullopt;
        return ns;
    }

    // The NVMe controller of a disk on bus 17: its Identify pages and its
    // health log, answered through the protocol-specific queries.
    std::optional<NvmeDrive> Nvme(Fields& disk, const Disk& d) {
        const auto object = disk.Object("nvme");
        if (!Take(disk) || !object) return std::nullopt;
        const QString where = disk.Where("nvme");
        // The nvme object is refused on any other bus, before any of its keys are read.
        if (d.bus != kBusNvme) {
            Fail(where, QStringLiteral("needs \"bus\": 17 (NVMe)"));
            return std::nullopt;
        }
        Fields f(*object, where,
                 {"vendorId", "subsystemVendorId", "model", "serial", "firmware", "controllerId", "version",
                  "oacs", "fna", "sanicap", "oncs", "vwc", "warningTemperature", "criticalTemperature",
                  "totalCapacity", "namespaceCount", "namespace", "namespaces", "health"});
        NvmeDrive drive;
        platform::NvmeIdentifyController& c = drive.controller;
        c.vendorId = static_cast<std::uint16_t>(f.Integer("vendorId", 0, 0xFFFF).value_or(0));
        // subsystemVendorId defaults to vendorId.
        c.subsystemVendorId = static_cast<std::uint16_t>(f.Integer("subsystemVendorId", 0, 0xFFFF).value_or(c.vendorId));
        c.model = f.Bytes("model").value_or(d.product);
        c.serial = f.Bytes("serial").value_or(userSerial_);
        c.firmware = f.Bytes("firmware").value_or(d.revision);
        c.controllerId = static_cast<std::uint16_t>(f.Integer("controllerId", 0, 0xFFFF).value_or(0));
        c.oacs = static_cast<std::uint16_t>(f.Integer("oacs", 0, 0xFFFF).value_or(0));
        c.fna = static_cast<std::uint8_t>(f.Integer("fna", 0, 255).value_or(0));
        c.sanicap = static_cast<std::uint32_t>(f.Integer("sanicap", 0, kMaxU32).value_or(0));
        c.oncs = static_cast<std::uint16_t>(f.Integer("oncs", 0, 0xFFFF).value_or(0));
        c.vwc = static_cast<std::uint8_t>(f.Integer("vwc", 0, 255).value_or(0));
        c.warningTemperature = static_cast<std::uint16_t>(f.Integer("warningTemperature", 0, 0xFFFF).value_or(0));
        c.criticalTemperature = static_cast<std::uint16_t>(f.Integer("criticalTemperature", 0, 0xFFFF).value_or(0));
        // totalCapacity defaults to the disk's size in bytes.
        c.totalCapacity = f.Counter("totalCapacity").value_or(platform::UInt128(static_cast<std::uint64_t>(d.size)));
        if (const auto version = f.Text("version")) {
            // "1.4" or "1.4.0": major.minor[.tertiary].
            const QStringList parts = version->split(QLatin1Char('.'));
            bool good = parts.size() == 2 || parts.size() == 3;
            std::uint32_t value = 0;
            const int limits[] = {0xFFFF, 0xFF, 0xFF};
            const int shifts[] = {16, 8, 0};
            for (int i = 0; good && i < parts.size(); ++i) {
                bool number = false;
                const int n = parts[i].toInt(&number);
                good = number && n >= 0 && n <= limits[i];
                value |= static_cast<std::uint32_t>(n) << shifts[i];
            }
            if (!good) f.Fail("version", QStringLiteral("must read major.minor or major.minor.tertiary, such as \"1.4\""));
            c.version = value;
        }
        // The id this disk stands for; it defaults to 1 and must be among the namespaces.
        drive.namespaceId = static_cast<std::uint32_t>(f.Integer("namespace", 1, 0xFFFFFFFE).value_or(1));
        const auto namespaces = f.Array("namespaces");
        // namespaceCount is optional; when absent it later defaults to the highest namespace id.
        const auto count = f.Integer("namespaceCount", 1, 0xFFFFFFFE);
        if (!Take(f)) return std::nullopt;
        if (namespaces) {
            for (int i = 0; i < namespaces->size(); ++i) {
                auto ns = NvmeNamespaceOf(namespaces->at(i), f.Where("namespaces") + QStringLiteral("[%1]").arg(i), d);
                if (!ns) return std::nullopt;
                // Each new id is compared with those already accepted, so a duplicate is reported
                // at its second occurrence in list order.
                for (const NvmeNamespace& other : drive.namespaces) {
                    if (other.id == ns->id) {
                        Fail(f.Where("namespaces") + QStringLiteral("[%1].id").arg(i),
                             QStringLiteral("namespace %1 is listed twice").arg(ns->id));
                        return std::nullopt;
                    }
                }
                drive.namespaces.push_back(std::move(*ns));
            }
        } else {
            // With no list, one namespace is built from just the disk's own id, so it takes every
            // default: one format of the sector size and the disk's full size.
            auto ns = NvmeNamespaceOf(QJsonObject{{"id", static_cast<double>(drive.namespaceId)}},
                                      f.Where("namespaces"), d);
            if (!ns) return std::nullopt;
            drive.namespaces.push_back(std::move(*ns));
        }
        // One pass finds the highest id, for the namespaceCount default and check, and the
        // namespace this disk is.
        std::uint32_t highest = 0;
        const NvmeNamespace* own = nullptr;
        for (const NvmeNamespace& ns : drive.namespaces) {
            highest = std::max(highest, ns.id);
            if (ns.id == drive.namespaceId) own = &ns;
        }
        if (own == nullptr) {
            Fail(f.Where("namespace"), QStringLiteral("namespace %1 is not among the namespaces").arg(drive.namespaceId));
            return std::nullopt;
        }
        // The disk is its namespace: the block size in use is its sector size.
        const auto inUse = own->identify.CurrentFormat();
        // e.g. a namespace whose format in use has BlockBytes 4096 is refused on a disk of
        // sectorSize 512.
        if (!inUse || inUse->BlockBytes() != d.sectorSize) {
            Fail(f.Where("namespaces"), QStringLiteral("namespace %1 uses %2-byte blocks, the disk's sectorSize is %3")
                                            .arg(own->id).arg(inUse ? inUse->BlockBytes() : 0).arg(d.sectorSize));
            return std::nullopt;
        }
        // e.g. namespaces 1 and 3 with no namespaceCount give 3, and a namespaceCount of 2 is
        // refused.
        c.namespaceCount = static_cast<std::uint32_t>(count.value_or(highest));
        if (c.namespaceCount < highest) {
            Fail(f.Where("namespaceCount"), QStringLiteral("%1 is below the highest namespace id %2")
                                                .arg(c.namespaceCount).arg(highest));
            return std::nullopt;
        }
        // Health is read last; an absent health leaves it unset without failing, so success is
        // judged by problem, not by the result.
        drive.health = NvmeHealth(f);
        if (problem) return std::nullopt;
        return drive;
    }

    // Reads one disk in a fixed order: number and size (both required) and sectorSize, then the
    // image path, then the plain attributes, the size/sector check, the control-code lists and
    // fault ranges, and last identify, smart and nvme, which take defaults from the fields read
    // before them.
    std::optional<Disk> ReadDisk(const QJsonValue& value, int index) {
        const QString where = QStringLiteral("disks[%1]").arg(index);
        if (!value.isObject()) {
            Fail(where, QStringLiteral("must be an object"));
            return std::nullopt;
        }
        Fields f(value.toObject(), where,
                 {"number", "image", "size", "sectorSize", "bus", "maxTransfer", "vendor", "product",
                  "revision", "serial", "serialRaw", "removable", "slave", "openFails", "inUse",
                  "geometryError", "lengthError", "deviceQueryError", "identify", "smart", "refuse",
                  "answerBytes", "writeErrors", "seekErrors", "removeAfterBytes", "punchZeros",
                  "writeDelayMs", "dropWrites", "readErrors", "nvme"});
        Disk d;
        const auto number = f.Integer("number", 0, 255);
        if (!f.Has("number")) f.Fail("number", "is missing");
        d.number = static_cast<std::uint32_t>(number.value_or(0));
        const auto size = f.ByteCount("size");
        if (!f.Has("size")) f.Fail("size", "is missing");
        d.size = size.value_or(0);
        // sectorSize 0 passes; it skips the multiple check below and leaves identify's default
        // sector count at 0.
        d.sectorSize = static_cast<std::uint32_t>(f.Integer("sectorSize", 0, 65536).value_or(512));
        const auto image = f.Text("image");
        if (!Take(f)) return std::nullopt;
        // The image is checked here, before anything is created or written:
        // it must be a regular file or not exist yet. A device node (or a
        // link to one) would turn a simulated wipe into a real one.
        const auto imagePath = Resolve(f.Where("image"), image.value_or(QStringLiteral("disk%1.img").arg(d.number)));
        if (!imagePath) return std::nullopt;
        // Without an image key the file is disk<number>.img in the manifest's folder, e.g.
        // disk3.img for number 3.
        d.imagePath = imagePath->toStdString();
        // Only PathKind::Other is refused, so an image that does not exist yet passes.
        if (KindOfPath(d.imagePath) == PathKind::Other) {
            Fail(f.Where("image"), QStringLiteral("%1 is not a regular file").arg(*imagePath));
            return std::nullopt;
        }
        // An absent bus leaves Disk's default in place.
        if (auto bus = f.Integer("bus", 0, 255)) d.bus = static_cast<std::uint8_t>(*bus);
        d.maxTransfer = static_cast<std::uint32_t>(f.Integer("maxTransfer", 0, kMaxU32).value_or(131072));
        d.vendor = f.Bytes("vendor").value_or("");
        d.product = f.Bytes("product").value_or("");
        d.revision = f.Bytes("revision").value_or("");
        // Kept on the Reader because Identify and Nvme, later in this call, default their own
        // serial to it.
        userSerial_ = f.Bytes("serial").value_or("");
        if (f.Has("serial") && f.Has("serialRaw")) f.Fail("serialRaw", "cannot stand beside serial");
        // serial and serialRaw exclude each other: serialRaw is taken as the bytes given, while
        // serial goes through EncodeSerialAtaOrder. With neither, the empty serial is encoded.
        d.serialRaw = f.Has("serialRaw") ? f.Bytes("serialRaw").value_or("") : EncodeSerialAtaOrder(userSerial_);
        d.removable = f.Boolean("removable").value_or(false);
        d.slave = f.Boolean("slave").value_or(false);
        d.openFails = f.Boolean("openFails").value_or(false);
        d.inUse = f.Boolean("inUse").value_or(false);
        d.punchZeros = f.Boolean("punchZeros").value_or(false);
        d.writeDelayMs = static_cast<std::uint32_t>(f.Integer("writeDelayMs", 0, 60000).value_or(0));
        if (auto e = f.Integer("geometryError", 0, kMaxU32)) d.geometryError = static_cast<std::uint32_t>(*e);
        if (auto e = f.Integer("lengthError", 0, kMaxU32)) d.lengthError = static_cast<std::uint32_t>(*e);
        if (auto e = f.Integer("deviceQueryError", 0, kMaxU32)) d.deviceQueryError = static_cast<std::uint32_t>(*e);
        if (auto e = f.Integer("removeAfterBytes", 0, kMaxSize)) d.removeAfterBytes = *e;
        if (!Take(f)) return std::nullopt;

        // e.g. size 1000000 with sectorSize 512 is refused, as 1000000 = 1953 * 512 + 64.
        if (d.sectorSize > 0 && d.size % d.sectorSize != 0) {
            Fail(f.Where("size"), QStringLiteral("%1 is not a multiple of the sector size %2")
                                      .arg(d.size).arg(d.sectorSize));
            return std::nullopt;
        }
        if (const auto refuse = f.Array("refuse")) {
            for (int i = 0; i < refuse->size(); ++i) {
                const auto code = ControlCodeByName(refuse->at(i).toString().toStdString());
                // The isString test comes first in the condition, so a non-string entry fails
                // whatever the lookup returned.
                if (!refuse->at(i).isString() || !code) {
                    Fail(f.Where("refuse") + QStringLiteral("[%1]").arg(i),
                         QStringLiteral("must name a control code such as SMART_GET_VERSION"));
                    return std::nullopt;
                }
                d.refuse.insert(*code);
            }
        }
        if (const auto answers = f.Object("answerBytes")) {
            // Each key must be a control-code name and each value a whole byte count in 0..2^32 -
            // 1.
            for (auto it = answers->begin(); it != answers->end(); ++it) {
                const auto code = ControlCodeByName(it.key().toStdString());
                const double n = it.value().toDouble();
                if (!code) {
                    Fail(f.Where("answerBytes." + it.key()), QStringLiteral("is not a control code name"));
                    return std::nullopt;
                }
                if (!it.value().isDouble() || std::floor(n) != n || n < 0 || n > kMaxU32) {
                    Fail(f.Where("answerBytes." + it.key()), QStringLiteral("must be a byte count"));
                    return std::nullopt;
                }
                d.answerBytes[*code] = static_cast<std::uint32_t>(n);
            }
        }
        // A wrong type for refuse or answerBytes was recorded on f, while bad entries failed
        // through the Reader; this Take gathers the former.
        if (!Take(f)) return std::nullopt;
        // Each fault reader returns what it had read so far when it fails, so problem, not the
        // vector, tells whether it succeeded.
        d.writeErrors = Faults(f, "writeErrors");
        d.seekErrors = Faults(f, "seekErrors");
        if (problem) return std::nullopt;
        d.readErrors = Ranges(f, "readErrors", d.size, true);
        if (problem) return std::nullopt;
        // Only offset and length of each dropWrites range are kept.
        for (const FaultRange& r : Ranges(f, "dropWrites", d.size, false)) d.dropWrites.push_back({r.offset, r.length});
        if (problem) return std::nullopt;
        // identify, smart and nvme are read only when present, after the disk fields they take
        // defaults from; any failure ends the disk.
        if (f.Has("identify")) {
            d.identify = Identify(f, d);
            if (problem) return std::nullopt;
        }
        if (f.Has("smart")) {
            d.smart = Smart(f);
            if (problem) return std::nullopt;
        }
        if (f.Has("nvme")) {
            d.nvme = Nvme(f, d);
            if (problem) return std::nullopt;
        }
        return d;
    }

    // name is required and must not be empty; every other field has a default: deviceType 7,
    // deviceNumber 0, partition 1, openFails false, and all three answers Accept.
    std::optional<Volume> ReadVolume(const QJsonValue& value, int index) {
        const QString where = QStringLiteral("volumes[%1]").arg(index);
        if (!value.isObject()) {
            Fail(where, QStringLiteral("must be an object"));
            return std::nullopt;
        }
        Fields f(value.toObject(), where,
                 {"name", "deviceType", "deviceNumber", "partition", "openFails", "lock", "dismount",
                  "extendedIo"});
        Volume v;
        const auto name = f.Text("name");
        if (!f.Has("name")) f.Fail("name", "is missing");
        else if (name && name->isEmpty()) f.Fail("name", "must not be empty");
        v.name = name.value_or(QString()).toStdString();
        v.deviceType = static_cast<std::uint32_t>(f.Integer("deviceType", 0, kMaxU32).value_or(7));
        v.deviceNumber = static_cast<std::uint32_t>(f.Integer("deviceNumber", 0, kMaxU32).value_or(0));
        v.partition = static_cast<std::uint32_t>(f.Integer("partition", 0, kMaxU32).value_or(1));
        v.openFails = f.Boolean("openFails").value_or(false);
        v.lock = f.Answer("lock").value_or(VolumeAnswer::Accept);
        v.dismount = f.Answer("dismount").value_or(VolumeAnswer::Accept);
        v.extendedIo = f.Answer("extendedIo").value_or(VolumeAnswer::Accept);
        if (!Take(f)) return std::nullopt;
        return v;
    }

private:
    QString folder_;
    std::string userSerial_;
};

// e.g. file m.json, where disks[0].size and what "is missing" give "m.json: disks[0].size: is
// missing".
QString Message(const QString& file, const Problem& p) {
    return QStringLiteral("%1: %2: %3").arg(file, p.where, p.what);
}

}  // namespace

// Works on bytes with the folder given separately; an empty folder makes every relative path in
// the manifest a problem.
ManifestResult ParseManifest(const QByteArray& json, const QString& folder,
                             const QString& nameForMessages) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return Failure{QStringLiteral("%1: not valid JSON at offset %2: %3")
                           .arg(nameForMessages).arg(parseError.offset).arg(parseError.errorString())};
    }
    if (!doc.isObject()) {
        return Failure{QStringLiteral("%1: the manifest must be a JSON object").arg(nameForMessages)};
    }
    Reader reader(folder);
    // The top level accepts only disks and volumes, both optional; a missing array counts as
    // empty.
    Fields top(doc.object(), QString(), {"disks", "volumes"});
    const auto disks = top.Array("disks");
    const auto volumes = top.Array("volumes");
    if (!reader.Take(top)) return Failure{Message(nameForMessages, *reader.problem)};
    Machine machine;
    // Disk numbers and resolved image paths must each be unique across the disks; the first repeat
    // stops the loop.
    QSet<std::uint32_t> numbers;
    QSet<QString> images;
    const QJsonArray diskArray = disks.value_or(QJsonArray{});
    for (int i = 0; i < diskArray.size(); ++i) {
        auto disk = reader.ReadDisk(diskArray.at(i), i);
        // A failed disk has already set reader.problem, so leaving the loop is enough.
        if (!disk) break;
        if (numbers.contains(disk->number)) {
            reader.Fail(QStringLiteral("disks[%1].number").arg(i),
                        QStringLiteral("disk %1 is listed twice").arg(disk->number));
            break;
        }
        const QString image = QString::fromStdString(disk->imagePath);
        if (images.contains(image)) {
            reader.Fail(QStringLiteral("disks[%1].image").arg(i),
                        QStringLiteral("%1 backs another disk already").arg(image));
            break;
        }
        numbers.insert(disk->number);
        images.insert(image);
        machine.disks.push_back(std::move(*disk));
    }
    const QJsonArray volumeArray = volumes.value_or(QJsonArray{});
    // Volumes are not read at all once a disk problem is set.
    for (int i = 0; !reader.problem && i < volumeArray.size(); ++i) {
        auto volume = reader.ReadVolume(volumeArray.at(i), i);
        if (!volume) break;
        machine.volumes.push_back(std::move(*volume));
    }
    if (reader.problem) return Failure{Message(nameForMessages, *reader.problem)};
    return machine;
}

// Opens and reads the file itself, so a manifest read through a pipe or /dev/stdin is accepted,
// but then only absolute paths work in it.
ManifestResult LoadManifest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Failure{QStringLiteral("%1: cannot be read: %2").arg(path, file.errorString())};
    }
    // A manifest is a few kilobytes; a path such as /dev/zero must not be
    // read until memory runs out.
    const QByteArray json = file.read(kMaxManifestBytes + 1);
    // One byte past the cap is read, so getting that byte means the file is too large; a file of
    // exactly 16777216 bytes passes.
    if (json.size() > kMaxManifestBytes) {
        return Failure{QStringLiteral("%1: is larger than %2 bytes; a manifest is a small JSON text")
                           .arg(path).arg(kMaxManifestBytes)};
    }
    // Only a manifest that is a regular file has a folder for relative paths:
    // /dev/stdin would put its images in /dev.
    const bool regular = KindOfPath(path.toStdString()) == PathKind::RegularFile;
    // absolutePath gives the folder of the manifest's absolute path, so relative image paths do
    // not depend on the current folder.
    const QString folder = regular ? QFileInfo(path).absolutePath() : QString();
    ManifestResult result = ParseManifest(json, folder, path);
    if (!result) return result;
    // Image files are touched only after the whole manifest parsed, and PrepareImages runs only
    // when CheckImagesCreatable succeeded.
    Result<void, std::string> images = CheckImagesCreatable(result.Value());
    if (images) images = PrepareImages(result.Value());
    if (!images) return Failure{QStringLiteral("%1: %2").arg(path, QString::fromStdString(images.Error()))};
    return result;
}

}  // namespace cendrix::machine
