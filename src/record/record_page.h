// The printed page of an erasure record as texts, read back from the
// record's JSON bytes: what the PDF draws, without the drawing. Long lists
// (failed blocks, ranges, S.M.A.R.T. rows) are cut to the limits given and
// say how many they leave out, so that the page can be fitted to one sheet
// without dropping anything silently.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/result.h"

namespace cendrix {

struct PageItem {
    QString label;
    QString value;
    bool wide = false;  // a whole line; otherwise two items share one
};

struct PageSection {
    QString heading;
    std::vector<PageItem> items;
    QStringList notes;  // lines below the items: listed blocks and ranges, their summary
};

struct SmartRow {
    QString id;
    QString name;
    QStringList before;  // current, worst, raw; empty when the table lacks the attribute
    QStringList after;
};

struct RecordPage {
    QString title;
    QString result;      // "verified" | "written" | "incomplete"
    QString resultText;  // the banner: the verdict and, when incomplete, why
    std::vector<PageSection> sections;
    QString smartHeading;
    QString smartNote;             // when there is no table, or rows were left out
    std::vector<SmartRow> smartRows;
    QString operatorName;          // printed above the operator's signature line
    QString sha256;                // of the JSON bytes
};

struct PageLimits {
    int smartRows = 40;  // attribute rows shown
    int listed = 5;      // failed blocks, non-zero and unreadable ranges shown, each
};

// The fixed texts of the page, every character a font must have for it.
QString PageFixedTexts();

// Builds the page from the record's bytes; refuses bytes that are not a
// JSON object with this schema. Every value is made printable: control
// characters appear as \xNN or \uNNNN.
[[nodiscard]] Result<RecordPage, QString> BuildRecordPage(const QByteArray& json, const PageLimits& limits);

}  // namespace cendrix
