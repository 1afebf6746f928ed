/*
 * Small palette and position helpers. Each changes only the palette role or the position it names
 * and keeps the rest of the widget's palette.
 */
#include "shell/window_look.h"

#include <QColor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace cendrix::shell {

void CentreOnScreen(QWidget* window) {
    // A window not yet placed may have no screen, so the primary screen stands in. With no screen
    // at all, the window stays where it is.
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    QRect frame = window->frameGeometry();
    // The frame includes the decorations, so the title bar counts in the centring.
    frame.moveCenter(area.center());
    window->move(frame.topLeft());
}

void FillWhite(QWidget* widget) {
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, Qt::white);
    widget->setPalette(p);
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette p = widget->palette();
    p.setColor(QPalette::WindowText, colour);
    widget->setPalette(p);
}

}  // namespace cendrix::shell
