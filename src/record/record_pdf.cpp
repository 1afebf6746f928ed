// The record's printed page: one A4 sheet drawn with Qt's own PDF writer
// from the page texts of record_page.h, in one font that has every Chinese
// character of the page, so that no glyph is left to a fallback that might
// print a box.
#include <QBuffer>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QSaveFile>
#include <functional>

#include "record/erasure_record.h"
#include "record/record_page.h"

namespace cendrix {

namespace {

// The page is laid out in points; the writer's resolution makes one point
// ten device units, fine enough that rounding never shows.
constexpr int kResolution = 720;
// Ten device units per point (720 / 72). Every point value is multiplied by kUnit before it
// reaches the painter, and every length measured on the device is divided by it.
constexpr double kUnit = kResolution / 72.0;
constexpr double kPageWidth = 595.28;  // A4 in points
constexpr double kPageHeight = 841.89;
constexpr double kMarginX = 40;
constexpr double kMarginTop = 34;
constexpr double kMarginBottom = 28;
// 595.28 − 2 × 40 = 515.28 points. Every full-width line and rule on the page uses this width.
constexpr double kContentWidth = kPageWidth - 2 * kMarginX;
constexpr double kLabelWidth = 64;
constexpr double kColumnGap = 14;
constexpr double kSignatureHeight = 74;
constexpr double kFooterHeight = 34;

// Fonts and painting need a QGuiApplication. Under a plain QCoreApplication, or with no
// application at all, the cast gives null, and the PDF is refused before any font is looked at.
bool GuiRunning() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// Only code points above space must be in the face; space and control characters are not tested,
// and Drawable passes them through in the same way.
bool Covers(const QRawFont& raw, const QString& text) {
    for (const char32_t c : text.toUcs4()) {
        if (c > 0x20 && !raw.supportsCharacter(c)) return false;
    }
    return true;
}

// NoFontMerging keeps Qt from borrowing glyphs from other families, so supportsCharacter answers
// for this family alone. The writing system picks the face Qt would use for Simplified Chinese
// text.
QRawFont RawFont(const QString& family) {
    QFont font(family);
    font.setStyleStrategy(QFont::NoFontMerging);
    return QRawFont::fromFont(font, QFontDatabase::SimplifiedChinese);
}

// The first family, among those that say they write Simplified Chinese,
// that has every character of the page's fixed texts and of ASCII; the
// common sans faces first, proportional before monospaced.
std::optional<QString> PageFamily() {
    // Without a GUI this returns before the cache is touched, so a later call made under a GUI
    // still searches.
    if (!GuiRunning()) return std::nullopt;
    // The outer optional marks that the search has run, and the inner one holds its result. A
    // search that found no family is remembered as well, so it is done at most once per process.
    static std::optional<std::optional<QString>> chosen;
    if (chosen) return *chosen;
    QString needed = PageFixedTexts();
    // Printable ASCII, 0x21 to 0x7E, is required as well, so that digits, Latin letters and hex
    // values from the record print in the same face as the Chinese.
    for (char c = 0x21; c < 0x7F; ++c) needed.append(QLatin1Char(c));
    const QStringList families = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    QStringList order;
    // Preferred names are added only when installed. All families without "Mono" come next, then
    // the monospaced ones, so the first family that covers `needed` wins in this order.
    for (const char* preferred : {"Noto Sans CJK SC", "Source Han Sans SC", "Noto Sans SC", "WenQuanYi Micro Hei",
                                  "Microsoft YaHei", "PingFang SC", "SimHei", "Droid Sans Fallback"}) {
        const QString name = QString::fromLatin1(preferred);
        if (families.contains(name, Qt::CaseInsensitive)) order.append(name);
    }
    for (const QString& f : families) {
        if (!f.contains(QLatin1String("Mono"), Qt::CaseInsensitive)) order.append(f);
    }
    for (const QString& f : families) {
        if (f.contains(QLatin1String("Mono"), Qt::CaseInsensitive)) order.append(f);
    }
    // Set to an empty result before the loop, so that a search in which no family covers the texts
    // still counts as done.
    chosen.emplace();
    for (const QString& family : order) {
        const QRawFont raw = RawFont(family);
        if (raw.isValid() && Covers(raw, needed)) {
            chosen->emplace(family);
            break;
        }
    }
    return *chosen;
}

struct Palette {
    QColor border;
    QColor fill;
};

// Any result other than "verified" or "written", "incomplete" among them, is drawn in red.
Palette ResultPalette(const QString& result) {
    if (result == QLatin1String("verified")) return {QColor(0x1f, 0x7a, 0x3a), QColor(0xe7, 0xf4, 0xea)};
    if (result == QLatin1String("written")) return {QColor(0x9a, 0x6f, 0x00), QColor(0xfd, 0xf3, 0xd6)};
    return {QColor(0xb3, 0x26, 0x1e), QColor(0xfb, 0xe7, 0xe6)};
}

// Lays the page out from the top, and draws it when given a painter; the
// same code measures and draws, so that what fits when measured is what is
// drawn.
class PageDrawing {
public:
    // With a null painter the object only measures: Text and Rule draw nothing, but y_ advances
    // exactly as it does when drawing.
    PageDrawing(QPaintDevice& device, const QString& family, QPainter* painter)
        : device_(device), family_(family), raw_(RawFont(family)), painter_(painter) {}

    // The bottom of the part above the signatures, in points.
    double Body(const RecordPage& page) {
        y_ = kMarginTop;
        const QFont title = Font(18, true);
        Text(title, page.title, kMarginX, kContentWidth, Qt::AlignHCenter);
        y_ += LineHeight(title) + 6;

        const QFont banner = Font(11, true);
        // The banner box is one line plus 10 points: 5 above the text and 5 below it.
        const double bannerHeight = LineHeight(banner) + 10;
        if (painter_ != nullptr) {
            const Palette palette = ResultPalette(page.result);
            painter_->save();
            painter_->setPen(QPen(palette.border, 1.2 * kUnit));
            painter_->setBrush(palette.fill);
            painter_->drawRect(Rect(kMarginX, y_, kContentWidth, bannerHeight));
            painter_->restore();
            painter_->setPen(palette.border);
        }
        y_ += 5;
        Text(banner, page.resultText, kMarginX + 8, kContentWidth - 16, Qt::AlignLeft);
        if (painter_ != nullptr) painter_->setPen(Qt::black);
        // y_ stood 5 points into the box, so adding bannerHeight − 5 reaches the box's bottom; the
        // further 8 points are the gap below it.
        y_ += bannerHeight - 5 + 8;

        for (const PageSection& section : page.sections) Section(section);
        Smart(page);
        // ErasureRecordPdf compares this height with its limit to choose the page's PageLimits.
        return y_;
    }

    void Signatures(const RecordPage& page) {
        // The signature block is placed from the bottom, not after the body: 841.89 − 28 − 34 − 74
        // = 705.89 points. This is why the body must be measured to end above it.
        y_ = kPageHeight - kMarginBottom - kFooterHeight - kSignatureHeight;
        Heading(QStringLiteral("签名"));
        const QFont body = Font(9, false);
        const double row = 26;
        // Two rows: the operator, with the recorded name filled in, and the checker, whose name is
        // left blank for writing by hand.
        for (const auto& [who, name] : {std::pair{QStringLiteral("操作员"), page.operatorName},
                                        std::pair{QStringLiteral("核验人"), QString()}}) {
            // Each row advances 26 points in all: this step plus the line height added at its end.
            // The text sits at the bottom of the row.
            y_ += row - LineHeight(body);
            double x = kMarginX;
            Text(body, who, x, 44, Qt::AlignLeft);
            x += 48;
            // 48 + 3 * (28 + 14) - 14 + 140 + 90 + 110 = 500 points, within the width.
            for (const auto& [label, width, filled] : {std::tuple{QStringLiteral("姓名"), 140.0, name},
                                                       std::tuple{QStringLiteral("日期"), 90.0, QString()},
                                                       std::tuple{QStringLiteral("签名"), 110.0, QString()}}) {
                Text(body, label, x, 26, Qt::AlignLeft);
                x += 28;
                // Only a filled field gets text, inset 2 points at each side of its blank line.
                if (!filled.isEmpty()) Text(body, filled, x + 2, width - 4, Qt::AlignLeft);
                // The blank line runs one point below the text's line box, across the field's
                // whole width.
                Rule(x, y_ + LineHeight(body) + 1, width, 0.6, Qt::black);
                x += width + 14;
            }
            y_ += LineHeight(body);
        }
    }

    void Footer(const RecordPage& page) {
        // 841.89 − 28 − 34 + 6 = 785.89 points, the height of the rule that opens the footer.
        y_ = kPageHeight - kMarginBottom - kFooterHeight + 6;
        Rule(kMarginX, y_, kContentWidth, 0.5, Qt::gray);
        y_ += 4;
        const QFont hash = Font(8, false);
        Text(hash, QStringLiteral("记录文件（JSON）的 SHA-256：") + page.sha256, kMarginX, kContentWidth, Qt::AlignLeft);
        y_ += LineHeight(hash) + 1;
        const QFont note = Font(7, false);
        Pen(Qt::darkGray);
        Text(note, QStringLiteral("本页由该 JSON 记录文件生成；核对时请计算文件的 SHA-256 并与上面的值比对。"), kMarginX,
             kContentWidth, Qt::AlignLeft);
        Pen(Qt::black);
    }

private:
    // Each font is made fresh with NoFontMerging, so a missing glyph is never filled in from
    // another family; Drawable replaces such characters before drawing.
    QFont Font(double points, bool bold) const {
        QFont font(family_);
        font.setPointSizeF(points);
        font.setBold(bold);
        font.setStyleStrategy(QFont::NoFontMerging);
        return font;
    }

    // The metrics are taken on the 720-dpi device, so the line spacing comes in device units and
    // is turned back into points here.
    double LineHeight(const QFont& font) const { return QFontMetricsF(font, &device_).lineSpacing() / kUnit; }

    static QRectF Rect(double x, double y, double w, double h) { return {x * kUnit, y * kUnit, w * kUnit, h * kUnit}; }

    void Pen(const QColor& color) {
        if (painter_ != nullptr) painter_->setPen(color);
    }

    // A character the font lacks (only a text from outside can hold one)
    // is printed as its code rather than left to a fallback glyph.
    QString Drawable(const QString& text) const {
        QString out;
        for (const char32_t c : text.toUcs4()) {
            if (c <= 0x20 || raw_.supportsCharacter(c)) {
                out.append(QString::fromUcs4(&c, 1));
            } else {
                out += QStringLiteral("\\u{") + QString::number(static_cast<uint>(c), 16).toUpper() + u'}';
            }
        }
        return out;
    }

    // One line at the current height, cut with an ellipsis to its width.
    void Text(const QFont& font, const QString& text, double x, double width, Qt::Alignment align) {
        // In measuring mode nothing is measured here at all. Callers advance y_ themselves, so
        // both passes move down the page in the same steps.
        if (painter_ == nullptr) return;
        const QFontMetricsF metrics(font, &device_);
        // elidedText takes its width in device units; a value too long for its column ends with an
        // ellipsis instead of running over.
        const QString shown = metrics.elidedText(Drawable(text), Qt::ElideRight, width * kUnit);
        painter_->setFont(font);
        // AlignTop is always added, so the top of the text sits at y_ whatever horizontal
        // alignment the caller asked for.
        painter_->drawText(Rect(x, y_, width, LineHeight(font)), static_cast<int>(align | Qt::AlignTop), shown);
    }

    void Rule(double x, double y, double width, double thickness, const QColor& color) {
        if (painter_ == nullptr) return;
        painter_->save();
        painter_->setPen(QPen(color, thickness * kUnit));
        painter_->drawLine(QPointF(x * kUnit, y * kUnit), QPointF((x + width) * kUnit, y * kUnit));
        painter_->restore();
    }

    void Heading(const QString& text) {
        const QFont heading = Font(10, true);
        Text(heading, text, kMarginX, kContentWidth, Qt::AlignLeft);
        // Each heading takes its line height plus 1 point, then a grey rule, then 3 points before
        // the first item.
        y_ += LineHeight(heading) + 1;
        Rule(kMarginX, y_, kContentWidth, 0.5, Qt::gray);
        y_ += 3;
    }

    // The label gets kLabelWidth less 4 points of gap; the value gets the rest of the column.
    void Item(const PageItem& item, double x, double width) {
        const QFont body = Font(8.5, false);
        Pen(Qt::darkGray);
        Text(body, item.label, x, kLabelWidth - 4, Qt::AlignLeft);
        Pen(Qt::black);
        Text(body, item.value, x + kLabelWidth, width - kLabelWidth, Qt::AlignLeft);
    }

    void Section(const PageSection& section) {
        Heading(section.heading);
        const double row = LineHeight(Font(8.5, false)) * 1.18;
        // (515.28 − 14) / 2 = 250.64 points per column.
        const double half = (kContentWidth - kColumnGap) / 2;
        const PageItem* left = nullptr;
        // A narrow item still waiting for a partner is drawn alone in the left column on a row of
        // its own.
        auto flush = [&] {
            if (left == nullptr) return;
            Item(*left, kMarginX, half);
            left = nullptr;
            y_ += row;
        };
        // For narrow A, narrow B, wide C, narrow D the rows are A|B, then C across the page, then
        // D alone once the loop ends. A wide item flushes a waiting narrow item first, so the
        // order of items is kept.
        for (const PageItem& item : section.items) {
            if (item.wide) {
                flush();
                Item(item, kMarginX, kContentWidth);
                y_ += row;
            } else if (left == nullptr) {
                left = &item;
            } else {
                Item(*left, kMarginX, half);
                Item(item, kMarginX + half + kColumnGap, half);
                left = nullptr;
                y_ += row;
            }
        }
        flush();
        const QFont note = Font(7.5, false);
        for (const QString& line : section.notes) {
            // Notes are indented to the value column, under the items' values.
            Text(note, line, kMarginX + kLabelWidth, kContentWidth - kLabelWidth, Qt::AlignLeft);
            y_ += LineHeight(note) * 1.12;
        }
        y_ += 5;
    }

    void Smart(const RecordPage& page) {
        Heading(page.smartHeading);
        const QFont cell = Font(7.5, false);
        const QFont head = Font(7.5, true);
        const double row = LineHeight(cell) * 1.12;
        // ID, name, then current, worst and raw before and after.
        const double widths[] = {26, 173, 36, 36, 84, 36, 36, 84};
        auto drawRow = [&](const QFont& font, const QStringList& cells, const std::function<bool(int)>& strong) {
            double x = kMarginX;
            // Cells past the eighth are ignored; a shorter list leaves the columns on its right
            // empty.
            for (int i = 0; i < cells.size() && i < 8; ++i) {
                const QFont f = strong(i) ? Font(7.5, true) : font;
                Text(f, cells[i], x, widths[i] - 4, i >= 2 ? Qt::AlignRight : Qt::AlignLeft);
                x += widths[i];
            }
            y_ += row;
        };
        const auto none = [](int) { return false; };
        // The group titles and column titles appear only when there are rows; smartNote can still
        // print on its own below the heading.
        if (!page.smartRows.empty()) {
            // beforeX = 40 + 26 + 173 = 239 points, and each group is 36 + 36 + 84 = 156 points
            // wide.
            const double beforeX = kMarginX + widths[0] + widths[1];
            const double groupWidth = widths[2] + widths[3] + widths[4];
            Text(head, QStringLiteral("擦除前"), beforeX, groupWidth, Qt::AlignHCenter);
            Text(head, QStringLiteral("擦除后"), beforeX + groupWidth, groupWidth, Qt::AlignHCenter);
            y_ += row;
            // Each group title is underlined, inset 6 points from its left and 4 from its right.
            Rule(beforeX + 6, y_ - 1, groupWidth - 10, 0.4, Qt::gray);
            Rule(beforeX + groupWidth + 6, y_ - 1, groupWidth - 10, 0.4, Qt::gray);
            drawRow(head,
                    {QStringLiteral("ID"), QStringLiteral("名称"), QStringLiteral("当前"), QStringLiteral("最差"),
                     QStringLiteral("原始值"), QStringLiteral("当前"), QStringLiteral("最差"), QStringLiteral("原始值")},
                    none);
            for (const SmartRow& r : page.smartRows) {
                // A side whose table lacks the attribute is shown as three dashes.
                const QStringList before = r.before.isEmpty() ? QStringList{QStringLiteral("—"), QStringLiteral("—"),
                                                                            QStringLiteral("—")}
                                                              : r.before;
                const QStringList after = r.after.isEmpty() ? QStringList{QStringLiteral("—"), QStringLiteral("—"),
                                                                          QStringLiteral("—")}
                                                            : r.after;
                // A value that changed during the erasure is set in bold.
                const auto changed = [&](int i) {
                    // Only the after columns (5 to 7) can be bold, each compared with the before
                    // value in the same position (i − 5). Rows where either side is missing are
                    // never marked, so dashes are not compared.
                    return i >= 5 && !r.before.isEmpty() && !r.after.isEmpty() && before[i - 5] != after[i - 5];
                };
                drawRow(cell, QStringList{r.id, r.name} + before + after, changed);
            }
        }
        if (!page.smartNote.isEmpty()) {
            Pen(Qt::darkGray);
            Text(cell, page.smartNote, kMarginX, kContentWidth, Qt::AlignLeft);
            Pen(Qt::black);
            y_ += row;
        }
    }

    QPaintDevice& device_;
    QString family_;
    QRawFont raw_;
    QPainter* painter_;
    double y_ = 0;
};

// From the fullest page down to the barest, the first that fits above the
// signatures. The barest lists nothing and cuts every value to one line, so
// it always fits; should it not, the page is refused rather than cut.
constexpr PageLimits kLimitSteps[] = {{60, 5}, {40, 5}, {30, 4}, {24, 3}, {16, 3}, {10, 2}, {6, 1}, {0, 0}};

}  // namespace

// False without a GUI as well as when no installed family covers the page's texts.
bool ChineseFontAvailable() { return PageFamily().has_value(); }

Result<QByteArray, QString> ErasureRecordPdf(const QByteArray& json) {
    // Checked here only for its own message; PageFamily would also give nothing without a GUI.
    if (!GuiRunning()) return Failure{QStringLiteral("没有图形环境，无法生成 PDF")};
    const std::optional<QString> family = PageFamily();
    if (!family) return Failure{QStringLiteral("没有安装含中文字形的字体，无法生成 PDF（请安装中文字体，或保存为 .json）")};

    // The PDF is built in memory; it reaches a file only through the caller.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // With zero margins the painter's origin is the sheet's corner, and the kMargin constants
    // alone set the page's margins.
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
    // 720 dpi, matching kResolution, so that kUnit converts points to device units correctly.
    writer.setResolution(kResolution);
    writer.setCreator(QStringLiteral("Cendrix"));

    // 841.89 − 28 − 34 − 74 − 6 = 699.89 points: the body must end 6 points above the signature
    // block.
    const double limit = kPageHeight - kMarginBottom - kFooterHeight - kSignatureHeight - 6;
    std::optional<RecordPage> fitted;
    // The page is rebuilt with each step's limits, from the fullest to the barest. A refusal by
    // BuildRecordPage ends the search at once with its message.
    for (const PageLimits& limits : kLimitSteps) {
        Result<RecordPage, QString> page = BuildRecordPage(json, limits);
        if (!page) return Failure{page.Error()};
        // The measuring pass uses the same writer and family as the drawing, so its metrics are
        // those of the drawn page.
        PageDrawing measure(writer, *family, nullptr);
        if (measure.Body(page.Value()) <= limit) {
            fitted = std::move(page).Value();
            break;
        }
    }
    if (!fitted) return Failure{QStringLiteral("记录的内容超出一页，无法生成 PDF")};

    writer.setTitle(fitted->title);
    QPainter painter;
    if (!painter.begin(&writer)) return Failure{QStringLiteral("无法生成 PDF")};
    PageDrawing drawing(writer, *family, &painter);
    // Body, then signatures, then footer. The later two set y_ from fixed heights, so the body's
    // own height does not move them.
    drawing.Body(*fitted);
    drawing.Signatures(*fitted);
    drawing.Footer(*fitted);
    painter.end();
    // painter.end() finishes the PDF, so the buffer then holds the whole document.
    return buffer.data();
}

std::optional<RecordFormat> RecordFormatOf(const QString& path) {
    // The suffix is lower-cased, so ".JSON" and ".Pdf" are accepted. It is what follows the last
    // dot: "a.tar.json" gives "json".
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("json")) return RecordFormat::Json;
    if (suffix == QLatin1String("pdf")) return RecordFormat::Pdf;
    return std::nullopt;
}

Result<void, QString> WriteErasureRecord(const QByteArray& json, const QString& path) {
    const std::optional<RecordFormat> format = RecordFormatOf(path);
    if (!format) return Failure{QStringLiteral("文件名须以 .json 或 .pdf 结尾")};
    // A JSON record is saved as its bytes unchanged; a PDF is built from the same bytes.
    QByteArray bytes = json;
    if (*format == RecordFormat::Pdf) {
        Result<QByteArray, QString> pdf = ErasureRecordPdf(json);
        if (!pdf) return Failure{pdf.Error()};
        bytes = std::move(pdf).Value();
    }
    // Written beside the target and renamed over it: a record is never left
    // half-written under its name.
    QSaveFile file(path);
    // A failed open, a short write or a failed commit all end here with the file's error text.
    // Without commit, QSaveFile discards its temporary file and leaves any existing file
    // untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        return Failure{QStringLiteral("无法写入文件（%1）").arg(file.errorString())};
    }
    return {};
}

}  // namespace cendrix
