// The erasure record on device texts from outside: the bytes give the
// model, serial, firmware, path and operator (as UTF-16 with its lone
// surrogates, or as UTF-8 of any bytes) and the disk's figures. The record
// must be valid UTF-8 JSON that reads back to the texts given (lone
// surrogates as U+FFFD), the same bytes each time; its page texts must
// hold no control character and keep to their limits.
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>
#include <cstring>

#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "platform/byte_order.h"
#include "record/erasure_record.h"
#include "record/record_page.h"

namespace cendrix::fuzz {

namespace {

// The texts as the record promises to keep them.
QString Expected(const QString& text) {
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out.append(text[i]);
            out.append(text[++i]);
        } else {
            out.append(text[i].isSurrogate() ? QChar(QChar::ReplacementCharacter) : text[i]);
        }
    }
    return out;
}

QString Piece(const std::uint8_t* data, std::size_t size, bool wide) {
    if (!wide) return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString text;
    for (std::size_t i = 0; i + 1 < size; i += 2) text.append(QChar(platform::LoadLe16(data + i)));
    return text;
}

bool Printable(const QString& text) {
    for (const QChar c : text) {
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029)) return false;
    }
    return true;
}

}  // namespace

int FuzzRecord(const std::uint8_t* data, std::size_t size) {
    // 8 bytes of sectors, 4 of sector size, 1 of flags, then five texts
    // split at 0xFF bytes.
    if (size < 13) return 0;
    ErasureRecordInputs in;
    in.device.IdentifyData.LBA = static_cast<std::int64_t>(platform::LoadLe64(data));
    in.device.IdentifyData.SectorSize = platform::LoadLe32(data + 8);
    const std::uint8_t flags = data[12];
    const bool wide = (flags & 1) != 0;
    QString texts[5];
    std::size_t start = 13;
    for (int i = 0; i < 5 && start <= size; ++i) {
        const auto* end = static_cast<const std::uint8_t*>(std::memchr(data + start, 0xFF, size - start));
        const std::size_t stop = end != nullptr ? static_cast<std::size_t>(end - data) : size;
        texts[i] = Piece(data + start, stop - start, wide);
        start = stop + 1;
    }
    in.device.IdentifyData.Model = texts[0];
    in.device.IdentifyData.SN = texts[1];
    in.device.IdentifyData.FW = texts[2];
    in.device.DevicePath = texts[3];
    in.context.operatorName = texts[4];
    in.device.IdentifyData.BusType = flags >> 3;
    if ((flags & 2) != 0) in.request = ErasureRequest{(flags & 4) != 0, std::nullopt};
    in.result.outcome = (flags & 0x40) != 0 ? FormatOutcome::Completed : FormatOutcome::Aborted;
    in.smartBefore = std::vector<SmartAttribute>{{194, texts[0], 100, 100, static_cast<std::uint64_t>(flags)}};

    const QByteArray json = ErasureRecordJson(in);
    Check(json == ErasureRecordJson(in), "the same inputs give the same bytes");
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    (void)strict.decode(json);
    Check(!strict.hasError(), "the record is valid UTF-8");
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    Check(error.error == QJsonParseError::NoError && doc.isObject(), "the record reads back as a JSON object");
    const QJsonObject root = doc.object();
    const QJsonObject device = root.value(QStringLiteral("device")).toObject();
    Check(device.value(QStringLiteral("model")).toString() == Expected(texts[0]), "the model reads back");
    Check(device.value(QStringLiteral("serial")).toString() == Expected(texts[1]), "the serial reads back");
    Check(device.value(QStringLiteral("firmware")).toString() == Expected(texts[2]), "the firmware reads back");
    Check(device.value(QStringLiteral("path")).toString() == Expected(texts[3]), "the path reads back");
    Check(root.value(QStringLiteral("result")).toString() == RecordResult(in), "the result is RecordResult's");
    Check(root.value(QStringLiteral("schema")).toString() == QLatin1String(kErasureRecordSchema), "the schema is named");

    for (const PageLimits limits : {PageLimits{}, PageLimits{0, 0}}) {
        const Result<RecordPage, QString> page = BuildRecordPage(json, limits);
        Check(page.Ok(), "the record's own bytes make a page");
        if (!page) continue;
        Check(page->sha256 == RecordSha256(json) && page->sha256.size() == 64, "the page carries the bytes' hash");
        Check(static_cast<int>(page->smartRows.size()) <= std::max(limits.smartRows, 0), "the rows keep to the limit");
        Check(Printable(page->operatorName) && Printable(page->resultText), "the page's texts are printable");
        for (const PageSection& s : page->sections) {
            for (const PageItem& item : s.items) Check(Printable(item.value), "every value is printable");
            for (const QString& note : s.notes) Check(Printable(note), "every note is printable");
        }
        for (const SmartRow& r : page->smartRows) Check(Printable(r.name), "every attribute name is printable");
    }
    return 0;
}

}  // namespace cendrix::fuzz
