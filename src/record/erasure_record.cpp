/*
 * Builds the erasure record: one compact JSON document about a device, the method requested, the
 * wipe run, the verification, SMART attributes before and after, and an overall result.
 * ErasureRecordJson assembles it from ErasureRecordInputs through small builders (Device, Method,
 * Run, Verification, Attributes). Each builder writes its keys even when values are missing, using
 * null or zero, so every record has the same shape. Shared helpers fix how values look: texts are
 * made well-formed, 64-bit quantities become decimal strings, and times are ISO 8601 with a UTC
 * offset. RecordSha256 hashes the serialised bytes exactly as given.
 */
#include "record/erasure_record.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <limits>

#include "core/text_format.h"
#include "format/wipe_loop.h"

namespace cendrix {

namespace {

// Texts from outside may hold lone surrogates (a serial read as UTF-16
// from a disk's bytes); UTF-8 cannot carry them, so they become U+FFFD
// here rather than whatever the encoder would make of them.
QString WellFormed(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A valid pair is copied as both units, and the index skips past the low surrogate.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(c);
            out.append(text[++i]);
        } else if (c.isSurrogate()) {
            // Any other surrogate is replaced: a high one not followed by a low one, or a low one
            // on its own. "A", U+D800, "B" becomes "A", U+FFFD, "B".
            out.append(QChar(QChar::ReplacementCharacter));
        } else {
            out.append(c);
        }
    }
    return out;
}

// Every text taken from outside goes through here before it becomes a JSON value.
QJsonValue Text(const QString& text) { return WellFormed(text); }

QJsonValue TextOrNull(const QString& text) {
    // An empty text becomes null, so a field left blank (operator, organisation) reads as absent
    // rather than as "".
    if (text.isEmpty()) return QJsonValue::Null;
    return Text(text);
}

// 64-bit quantities are decimal strings: a JSON reader may hold numbers as
// doubles, exact only up to 2^53.
QJsonValue Count(std::int64_t value) { return QString::number(value); }
// The largest signed value, for instance, becomes the string "9223372036854775807", which a double
// could not hold exactly.
QJsonValue Count(std::uint64_t value) { return QString::number(value); }

// ISO 8601 to the second, always with the offset from UTC ("+08:00",
// "+00:00" for UTC), however the QDateTime keeps its zone (local, UTC, an
// offset).
QJsonValue Time(const QDateTime& time) {
    // An invalid time, such as a run that never started, becomes null.
    if (!time.isValid()) return QJsonValue::Null;
    const int offset = time.offsetFromUtc();
    // offsetFromUtc is in seconds, and its sign is handled apart from its size. Five and a half
    // hours behind UTC, -19800 s, gives 330 minutes and is written "-05:30".
    const int minutes = (offset < 0 ? -offset : offset) / 60;
    // The digits come from the QDateTime in its own zone, and the suffix is that zone's offset, so
    // the two describe the same instant.
    return time.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// QByteArray::toHex gives lowercase hex digits.
QString Hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex()); }

// The disk's size in bytes; nothing when the table's figures do not make
// one (negative, or too large for 64 bits).
std::optional<std::int64_t> DiskBytes(const TIdentifyDeviceData& id) {
    std::int64_t bytes = 0;
    // __builtin_mul_overflow stores the product and returns true when it does not fit. For
    // example, 976773168 sectors of 512 bytes gives 500107862016.
    if (id.LBA < 0 || id.SectorSize < 0 || __builtin_mul_overflow(id.LBA, id.SectorSize, &bytes)) return std::nullopt;
    return bytes;
}

// IDENTIFY word 217, the nominal media rotation rate: 1 for a medium that
// does not rotate, 0401h..FFFEh for one that does (its rpm); anything else
// says nothing.
QJsonValue MediaType(const std::optional<std::array<std::uint8_t, 512>>& identify) {
    if (!identify) return QJsonValue::Null;
    // Word 217 sits at bytes 434 and 435 (217 × 2), low byte first.
    const unsigned rate = (*identify)[434] | ((*identify)[435] << 8);
    if (rate == 1) return QStringLiteral("solid-state");
    // 0x0401 is 1025 rpm. 0 (not reported), 2 to 0x0400 and 0xFFFF all give null.
    if (rate >= 0x0401 && rate <= 0xFFFE) return QStringLiteral("rotating");
    return QJsonValue::Null;
}

QString FormatOutcomeKey(FormatOutcome outcome) {
    switch (outcome) {
        case FormatOutcome::Declined: return QStringLiteral("declined");
        case FormatOutcome::LockFailed: return QStringLiteral("lock-failed");
        case FormatOutcome::NoBuffer: return QStringLiteral("no-buffer");
        case FormatOutcome::Completed: return QStringLiteral("completed");
        case FormatOutcome::CompletedWithErrors: return QStringLiteral("completed-with-errors");
        case FormatOutcome::Cancelled: return QStringLiteral("cancelled");
        case FormatOutcome::Aborted: return QStringLiteral("aborted");
    }
    // Reached only for a value outside the listed enumerators.
    return QStringLiteral("unknown");
}

QString VerifyOutcomeKey(VerifyOutcome outcome) {
    switch (outcome) {
        case VerifyOutcome::Clean: return QStringLiteral("clean");
        case VerifyOutcome::Dirty: return QStringLiteral("dirty");
        case VerifyOutcome::Cancelled: return QStringLiteral("cancelled");
        case VerifyOutcome::Aborted: return QStringLiteral("aborted");
        case VerifyOutcome::NoBuffer: return QStringLiteral("no-buffer");
    }
    return QStringLiteral("unknown");
}

QJsonObject Device(const ErasureRecordInputs& in) {
    const TIdentifyDeviceData& id = in.device.IdentifyData;
    const std::optional<std::int64_t> bytes = DiskBytes(id);
    QJsonValue identifyHash = QJsonValue::Null;
    if (in.identify) {
        // The hash covers the whole 512-byte IDENTIFY block exactly as read, so the record points
        // to the device's data without including it.
        const QByteArray raw(reinterpret_cast<const char*>(in.identify->data()), 512);
        identifyHash = Hex(QCryptographicHash::hash(raw, QCryptographicHash::Sha256));
    }
    return QJsonObject{
        {QStringLiteral("number"), static_cast<qint64>(in.device.DeviceNumber)},
        {QStringLiteral("path"), Text(in.device.DevicePath)},
        {QStringLiteral("bus"), BusTypeName(id.BusType)},
        {QStringLiteral("model"), Text(id.Model)},
        {QStringLiteral("serial"), Text(id.SN)},
        {QStringLiteral("firmware"), Text(id.FW)},
        {QStringLiteral("sectorSize"), Count(id.SectorSize)},
        {QStringLiteral("sectors"), Count(id.LBA)},
        {QStringLiteral("bytes"), bytes ? Count(*bytes) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("removable"), id.RemovableMedia},
        {QStringLiteral("mediaType"), MediaType(in.identify)},
        {QStringLiteral("identifySha256"), identifyHash},
    };
}

QJsonObject Method(const ErasureRecordInputs& in, const ErasureRequest& request) {
    // The extent the wipe reported; before it ran (refused, not confirmed),
    // the one it would have covered.
    QJsonValue extent = QJsonValue::Null;
    if (in.result.wipe) {
        extent = Count(in.result.wipe->extent);
    } else if (const auto bytes = DiskBytes(in.device.IdentifyData)) {
        // On a 500107862016-byte disk, a quick request records min(bytes, kQuickWipeExtent) and a
        // whole request records all the bytes. When the size is unknown, the extent stays null.
        extent = Count(request.quick ? std::min(*bytes, kQuickWipeExtent) : *bytes);
    }
    return QJsonObject{
        // A quick run clears only the start of the disk (the partition
        // tables): it sanitises nothing, so it claims no level.
        {QStringLiteral("level"), request.quick ? QJsonValue(QJsonValue::Null) : QStringLiteral("Clear")},
        {QStringLiteral("technique"), QStringLiteral("overwrite")},
        {QStringLiteral("pattern"), QStringLiteral("zeros")},
        {QStringLiteral("passes"), 1},
        {QStringLiteral("scope"), request.quick ? QStringLiteral("quick") : QStringLiteral("whole")},
        {QStringLiteral("extent"), extent},
    };
}

QJsonObject Run(const ErasureResult& result) {
    // Pre-filled with nulls and zeros, so a result with no wipe summary (declined, lock failed)
    // still has every key.
    QJsonObject run{
        {QStringLiteral("outcome"), FormatOutcomeKey(result.outcome)},
        {QStringLiteral("started"), QJsonValue::Null},
        {QStringLiteral("ended"), QJsonValue::Null},
        {QStringLiteral("elapsedMs"), QJsonValue::Null},
        {QStringLiteral("bytesWritten"), Count(std::int64_t{0})},
        {QStringLiteral("bytesReached"), Count(std::int64_t{0})},
        {QStringLiteral("averageBytesPerSecond"), QJsonValue::Null},
        {QStringLiteral("failedBlockCount"), Count(std::int64_t{0})},
        {QStringLiteral("failedBlocks"), QJsonArray()},
    };
    if (!result.wipe) return run;
    const WipeSummary& wipe = *result.wipe;
    run[QStringLiteral("started")] = Time(wipe.started);
    run[QStringLiteral("ended")] = Time(wipe.ended);
    run[QStringLiteral("elapsedMs")] = Count(wipe.elapsedMs);
    run[QStringLiteral("bytesWritten")] = Count(wipe.bytesWritten);
    run[QStringLiteral("bytesReached")] = Count(wipe.bytesReached);
    // Guards the divisions below against zero time and a negative count.
    if (wipe.elapsedMs > 0 && wipe.bytesWritten >= 0) {
        // Whole bytes per second, rounded down, without overflowing for any
        // size a disk can report.
        const std::int64_t whole = wipe.bytesWritten / wipe.elapsedMs;
        const std::int64_t part = wipe.bytesWritten % wipe.elapsedMs;
        // Bytes × 1000 / ms is split into quotient and remainder, so the product cannot overflow.
        // 1000000000 bytes in 3000 ms gives whole 333333 and part 1000, so 333333000 + 333 =
        // 333333333. Because part < elapsedMs, the double term stays below 1000. A `whole` too
        // large for that room saturates at the maximum instead.
        const std::int64_t perSecond =
            whole > std::numeric_limits<std::int64_t>::max() / 1000 - 1000
                ? std::numeric_limits<std::int64_t>::max()
                : whole * 1000 + static_cast<std::int64_t>(static_cast<double>(part) * 1000.0 /
                                                           static_cast<double>(wipe.elapsedMs));
        run[QStringLiteral("averageBytesPerSecond")] = Count(perSecond);
    }
    // The count is the full number of failed blocks. The list below stops at kRecordedFailedBlocks
    // entries, so the count may exceed the array's length.
    run[QStringLiteral("failedBlockCount")] = Count(wipe.failedBlockCount);
    QJsonArray blocks;
    for (std::size_t i = 0; i < wipe.failedBlocks.size() && i < kRecordedFailedBlocks; ++i) {
        const FailedBlock& b = wipe.failedBlocks[i];
        blocks.append(QJsonObject{{QStringLiteral("offset"), Count(b.offset)},
                                  {QStringLiteral("length"), Count(b.length)},
                                  {QStringLiteral("code"), static_cast<qint64>(b.code)}});
    }
    run[QStringLiteral("failedBlocks")] = blocks;
    return run;
}

QJsonValue Seed(const VerifySettings& settings) {
    // A seed is only meaningful for sampling, so a full verification records null.
    if (settings.mode != VerifyMode::Sample) return QJsonValue::Null;
    return Count(settings.seed);
}

QString ModeKey(VerifyMode mode) { return mode == VerifyMode::Sample ? QStringLiteral("sample") : QStringLiteral("full"); }

// Null when no verification was asked for or run. One that was asked for
// but not run (the wipe did not cover its extent) says so: "not-run".
QJsonValue Verification(const ErasureRecordInputs& in) {
    // With no report, the record still keeps every verification key, so "not-run" has the same
    // shape as a report.
    const std::optional<VerifyReport>& report = in.result.verify;
    if (!report) {
        if (!in.request || !in.request->verify) return QJsonValue::Null;
        const VerifySettings& settings = *in.request->verify;
        return QJsonObject{
            {QStringLiteral("mode"), ModeKey(settings.mode)},
            {QStringLiteral("seed"), Seed(settings)},
            {QStringLiteral("outcome"), QStringLiteral("not-run")},
            {QStringLiteral("started"), QJsonValue::Null},
            {QStringLiteral("ended"), QJsonValue::Null},
            {QStringLiteral("extent"), QJsonValue::Null},
            {QStringLiteral("bytesPlanned"), QJsonValue::Null},
            {QStringLiteral("bytesChecked"), Count(std::int64_t{0})},
            {QStringLiteral("cacheFlushed"), false},
            {QStringLiteral("nonZeroCount"), Count(std::int64_t{0})},
            {QStringLiteral("nonZeroRanges"), QJsonArray()},
            {QStringLiteral("unreadableCount"), Count(std::int64_t{0})},
            {QStringLiteral("unreadableRanges"), QJsonArray()},
        };
    }
    QJsonArray nonZero;
    // The ranges listed stop at kListedRanges, but the counts written below are the report's
    // totals.
    for (std::size_t i = 0; i < report->nonZero.size() && i < kListedRanges; ++i) {
        nonZero.append(QJsonObject{{QStringLiteral("offset"), Count(report->nonZero[i].offset)},
                                   {QStringLiteral("length"), Count(report->nonZero[i].length)}});
    }
    QJsonArray unreadable;
    for (std::size_t i = 0; i < report->unreadable.size() && i < kListedRanges; ++i) {
        const UnreadableRange& r = report->unreadable[i];
        unreadable.append(QJsonObject{{QStringLiteral("offset"), Count(r.offset)},
                                      {QStringLiteral("length"), Count(r.length)},
                                      {QStringLiteral("code"), static_cast<qint64>(r.code)}});
    }
    return QJsonObject{
        {QStringLiteral("mode"), ModeKey(report->settings.mode)},
        {QStringLiteral("seed"), Seed(report->settings)},
        {QStringLiteral("outcome"), VerifyOutcomeKey(report->outcome)},
        {QStringLiteral("started"), Time(in.result.verifyStarted)},
        {QStringLiteral("ended"), Time(in.result.verifyEnded)},
        {QStringLiteral("extent"), Count(report->extent)},
        {QStringLiteral("bytesPlanned"), Count(report->bytesPlanned)},
        {QStringLiteral("bytesChecked"), Count(report->bytesChecked)},
        {QStringLiteral("cacheFlushed"), report->flushed},
        {QStringLiteral("nonZeroCount"), Count(report->nonZeroCount)},
        {QStringLiteral("nonZeroRanges"), nonZero},
        {QStringLiteral("unreadableCount"), Count(report->unreadableCount)},
        {QStringLiteral("unreadableRanges"), unreadable},
    };
}

QJsonValue Attributes(const std::optional<std::vector<SmartAttribute>>& attributes) {
    if (!attributes) return QJsonValue::Null;
    QJsonArray rows;
    for (const SmartAttribute& a : *attributes) {
        // id, current and worst are plain JSON numbers; only the raw value is a decimal string.
        rows.append(QJsonObject{{QStringLiteral("id"), a.id},
                                {QStringLiteral("name"), Text(a.name)},
                                {QStringLiteral("current"), a.current},
                                {QStringLiteral("worst"), a.worst},
                                {QStringLiteral("raw"), Count(a.raw)}});
    }
    return rows;
}

}  // namespace

QString RecordResult(const ErasureRecordInputs& inputs) {
    const std::optional<VerifyReport>& verify = inputs.result.verify;
    const bool clean = verify && verify->outcome == VerifyOutcome::Clean;
    // Without a request, only a clean verification makes the result "verified"; anything else is
    // "incomplete".
    if (!inputs.request) return clean ? QStringLiteral("verified") : QStringLiteral("incomplete");
    if (!ErasureSucceeded(*inputs.request, inputs.result)) return QStringLiteral("incomplete");
    // Once the erasure succeeded, a request that asked for verification is "verified", and one
    // that did not is "written".
    return inputs.request->verify ? QStringLiteral("verified") : QStringLiteral("written");
}

QByteArray ErasureRecordJson(const ErasureRecordInputs& inputs) {
    const RecordContext& c = inputs.context;
    const QJsonObject record{
        {QStringLiteral("schema"), QString::fromLatin1(kErasureRecordSchema)},
        {QStringLiteral("tool"),
         QJsonObject{{QStringLiteral("name"), Text(c.toolName)}, {QStringLiteral("version"), Text(c.toolVersion)}}},
        {QStringLiteral("host"), QJsonObject{{QStringLiteral("name"), Text(c.hostName)},
                                             {QStringLiteral("operatingSystem"), Text(c.operatingSystem)}}},
        {QStringLiteral("people"), QJsonObject{{QStringLiteral("operator"), TextOrNull(c.operatorName)},
                                               {QStringLiteral("organisation"), TextOrNull(c.organisation)}}},
        {QStringLiteral("device"), Device(inputs)},
        {QStringLiteral("method"),
         inputs.request ? QJsonValue(Method(inputs, *inputs.request)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("run"), inputs.request ? QJsonValue(Run(inputs.result)) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("verification"), Verification(inputs)},
        {QStringLiteral("smart"), QJsonObject{{QStringLiteral("before"), Attributes(inputs.smartBefore)},
                                              {QStringLiteral("after"), Attributes(inputs.smartAfter)}}},
        {QStringLiteral("result"), RecordResult(inputs)},
    };
    // Compact output has no whitespace. QJsonObject keeps its keys sorted, so the key order here
    // is not the order of the output. The hash from RecordSha256 matches only these exact bytes.
    return QJsonDocument(record).toJson(QJsonDocument::Compact);
}

// Lowercase hex SHA-256 of the bytes exactly as given.
QString RecordSha256(const QByteArray& json) { return Hex(QCryptographicHash::hash(json, QCryptographicHash::Sha256)); }

}  // namespace cendrix
