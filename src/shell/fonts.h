// The fonts and the look each window takes when it is created.
#pragma once

#include <QFont>
#include <QStringList>

class QWidget;

namespace cendrix::shell {

// Whether the system has the newer desktop fonts and themes the two
// adjustments below look for. Windows from Vista on; every other desktop
// this program runs on.
bool IsVistaOrLater();

// The desktop's general font (the font of icon titles and dialogs); the
// application's default font when the desktop names none.
void SetIconTitleFont(QFont& font);
void SetDefaultGuiFont(QFont& font);

// Calibri two points larger when Calibri is installed and the font is not
// Calibri already (in any mix of capitals); otherwise nothing changes.
void SetCalibriFont(QFont& font);
void SetCalibriFont(QFont& font, const QStringList& installedFamilies);

// The explorer look for a list. Qt's Windows style already draws item views
// that way and other desktops have no such theme, so there is nothing to do.
void SetExplorerTheme(QWidget* window);

// The fixed-pitch font of the two reports, whose columns rely on it, at
// 9 pt: the first family that really is fixed-pitch of Courier New, the
// desktop's fixed font, the common monospaced families and then any the
// font database calls fixed-pitch; the desktop's fixed font when none is.
QFont ReportFont();

// A font of the windows' design: Tahoma when installed, else the family of
// `base`, at the given size.
QFont DesignFont(const QFont& base, qreal pointSize, bool bold);

}  // namespace cendrix::shell
