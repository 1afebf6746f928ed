/*
 * Turns Qt's mouse events on the label into signals. leftPressed_ remembers a left press, so that
 * a click needs that press and a later left release inside the label.
 */
#include "shell/link_label.h"

#include <QMouseEvent>

#include "shell/window_look.h"

namespace cendrix::shell {

LinkLabel::LinkLabel(QWidget* parent) : QLabel(parent) {}

void LinkLabel::SetTextColour(const QColor& colour) { shell::SetTextColour(this, colour); }

QColor LinkLabel::TextColour() const { return palette().color(QPalette::WindowText); }

void LinkLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    emit mouseEntered();
}

void LinkLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    emit mouseLeft();
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) leftPressed_ = true;
    emit mousePressed(event->button());
    // The event is accepted, so presses on the label do not also reach its parent.
    event->accept();
}

void LinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    // A release outside the label, or one with no left press before it, is no click. For example,
    // pressing, dragging out and releasing emits mouseReleased but not clicked.
    const bool click = event->button() == Qt::LeftButton && leftPressed_ &&
                       rect().contains(event->position().toPoint());
    if (event->button() == Qt::LeftButton) leftPressed_ = false;
    emit mouseReleased(event->button());
    event->accept();
    // clicked comes after mouseReleased, so the owner sees the release first.
    if (click) emit clicked();
}

}  // namespace cendrix::shell
