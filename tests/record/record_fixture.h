// Inputs of erasure records as the runs give them, and what reads the
// records back: the JSON as an object, the PDF as text through pdftotext.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "record/erasure_record.h"

namespace cendrix::testing {

// A fixed local time at +08:00, `seconds` after 2024-05-06 09:30:00.
QDateTime At(int seconds);

// A 500 GB SATA disk with its IDENTIFY data (a solid-state medium) and
// S.M.A.R.T. tables before and after, people and host named.
ErasureRecordInputs SataDisk();

// The wipe of SataDisk as it ended: `outcome`, over `extent` bytes, with
// every block written when the outcome is Completed.
WipeSummary Wipe(FormatOutcome outcome, std::int64_t extent, bool quick = false);

// A clean verification of `extent` bytes.
VerifyReport CleanVerify(std::int64_t extent, VerifySettings settings = {});

QJsonObject Parse(const QByteArray& json);

// Qt's graphical side on the offscreen platform, made once for the program.
void EnsureGui();

// The page's text as pdftotext reads it; nothing when pdftotext is not
// installed. `pages` gets the page count from pdfinfo.
std::optional<QString> PdfText(const QByteArray& pdf, int* pages = nullptr);

}  // namespace cendrix::testing
