#include "shell/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>
#include <QOperatingSystemVersion>
#include <optional>

namespace cendrix::shell {

namespace {

bool Installed(const QString& family) {
    return QFontDatabase::families().contains(family, Qt::CaseInsensitive);
}

}  // namespace

bool IsVistaOrLater() {
#if defined(Q_OS_WIN)
    // Vista is Windows 6.0; Qt 6 names no version before Windows 7.
    return QOperatingSystemVersion::current() >= QOperatingSystemVersion(QOperatingSystemVersion::Windows, 6, 0);
#else
    return true;
#endif
}

void SetDefaultGuiFont(QFont& font) { font = QGuiApplication::font(); }

void SetIconTitleFont(QFont& font) {
    const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (general.family().isEmpty()) {
        SetDefaultGuiFont(font);
        return;
    }
    font = general;
}

void SetCalibriFont(QFont& font) { SetCalibriFont(font, QFontDatabase::families()); }

void SetCalibriFont(QFont& font, const QStringList& installedFamilies) {
    if (!IsVistaOrLater()) return;
    const QString calibri = QStringLiteral("Calibri");
    if (font.family().compare(calibri, Qt::CaseInsensitive) == 0) return;
    if (!installedFamilies.contains(calibri, Qt::CaseInsensitive)) return;
    if (font.pointSizeF() > 0) {
        font.setPointSizeF(font.pointSizeF() + 2);
    } else {
        // A font sized in pixels: two points at the usual 96 dots per inch.
        font.setPixelSize(font.pixelSize() + 3);
    }
    font.setFamily(calibri);
}

void SetExplorerTheme(QWidget* window) { (void)window; }

namespace {

// A 9-point font of `family` when the font the system really gives for it
// is fixed-pitch. Some monospaced families (Noto Sans Mono among them) do
// not say so in their tables, and the reports' columns would not line up.
std::optional<QFont> FixedPitchReportFont(const QString& family) {
    if (family.isEmpty()) return std::nullopt;
    QFont font(family);
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(9);
    if (!QFontInfo(font).fixedPitch()) return std::nullopt;
    font.setFixedPitch(true);
    return font;
}

// Monospaced families common on the desktops this program runs on, tried
// after Courier New and the system's own fixed font.
const char* const kCommonFixedFamilies[] = {
    "Consolas",        "Lucida Console",  "DejaVu Sans Mono", "Liberation Mono",
    "Cousine",         "Noto Mono",       "Ubuntu Mono",      "Source Code Pro",
    "Nimbus Mono PS",  "FreeMono",        "Courier",
};

}  // namespace

QFont ReportFont() {
    QStringList candidates;
    if (Installed(QStringLiteral("Courier New"))) candidates << QStringLiteral("Courier New");
    const QFont systemFixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    candidates << systemFixed.family();
    for (const char* family : kCommonFixedFamilies) {
        if (Installed(QLatin1String(family))) candidates << QLatin1String(family);
    }
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family)) candidates << family;
    }
    for (const QString& family : candidates) {
        if (auto font = FixedPitchReportFont(family)) return *font;
    }
    // No fixed-pitch family at all: the system's fixed font is the best left.
    QFont font = systemFixed;
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(9);
    return font;
}

QFont DesignFont(const QFont& base, qreal pointSize, bool bold) {
    QFont font = base;
    if (Installed(QStringLiteral("Tahoma"))) font.setFamily(QStringLiteral("Tahoma"));
    font.setPointSizeF(pointSize);
    font.setBold(bold);
    return font;
}

}  // namespace cendrix::shell
