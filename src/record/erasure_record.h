// The erasure record: what was erased, how, with what outcome and what the
// read-back found, as one JSON document (docs/erasure-record.md) and as a
// printable A4 page drawn from exactly those bytes. The JSON bytes are the
// record; the page shows their SHA-256 at its foot, so that a signed paper
// can be matched to its file and neither can be changed unnoticed.
#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/device_table.h"
#include "format/erasure_run.h"
#include "platform/result.h"
#include "smart/smart_report.h"

namespace cendrix {

// The value of the record's "schema" key; a reader refuses any other.
inline constexpr char kErasureRecordSchema[] = "cendrix-erasure-record/1";

// Who made the record, where, and for whom. Empty people are left out
// (null in the record).
struct RecordContext {
    QString toolName;
    QString toolVersion;
    QString hostName;
    QString operatingSystem;
    QString operatorName;
    QString organisation;
};

struct ErasureRecordInputs {
    RecordContext context;
    TDeviceTable device;
    std::optional<std::array<std::uint8_t, 512>> identify;  // when the disk answered
    std::optional<ErasureRequest> request;                  // empty: a verification alone
    ErasureResult result;
    std::optional<std::vector<SmartAttribute>> smartBefore;  // empty: the disk gave none
    std::optional<std::vector<SmartAttribute>> smartAfter;
};

// The record's overall result:
//  "verified"   every block of the extent written and the verification
//               asked for found every byte it checked zero; for a
//               verification alone, every byte it checked zero;
//  "written"    every block written, no verification asked for;
//  "incomplete" anything else (a cancelled, aborted or refused wipe, failed
//               blocks, a verification cancelled or not clean, or a wipe
//               that did not get as far as its verification).
QString RecordResult(const ErasureRecordInputs& inputs);

// The record as compact UTF-8 JSON (QJsonDocument::toJson(Compact)): the
// exact bytes of a .json record and of the SHA-256 on the page. The same
// inputs give the same bytes. Texts from outside (model, serial, firmware,
// path, names) go in with lone UTF-16 surrogates replaced by U+FFFD, so
// that the bytes are valid UTF-8 and read back as they were written.
QByteArray ErasureRecordJson(const ErasureRecordInputs& inputs);

// The SHA-256 of the record's bytes, in lower-case hexadecimal.
QString RecordSha256(const QByteArray& json);

// Whether an installed font has every Chinese character the page prints.
// Needs a QGuiApplication (false without one).
bool ChineseFontAvailable();

// The one-page A4 PDF of a record, drawn from the JSON bytes read back.
// Needs a QGuiApplication and a Chinese font; refuses bytes that are not a
// record of this schema.
[[nodiscard]] Result<QByteArray, QString> ErasureRecordPdf(const QByteArray& json);

// The two files a record is written as, by the extension of their name.
enum class RecordFormat { Json, Pdf };
// ".json" or ".pdf", in either case; nothing for any other name.
std::optional<RecordFormat> RecordFormatOf(const QString& path);

// Writes the record to `path`, by its extension (either case): ".json" the
// bytes as they are, ".pdf" the page; any other is refused. The file is
// replaced whole or not at all. The error is a Chinese sentence without
// the path, which both programs put after the file's name.
[[nodiscard]] Result<void, QString> WriteErasureRecord(const QByteArray& json, const QString& path);

}  // namespace cendrix
