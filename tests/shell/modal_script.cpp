/*
 * Answers expected modal windows from a 10 ms polling timer: each poll reads the application's
 * active modal widget and, if its name matches the front queued step, pops and runs that step.
 * QTimer fires inside whichever event loop is running, so polling continues while a modal exec()
 * blocks. The queue lives in a State shared by the script and every armed timer, so a pending
 * timer keeps it alive after the script is destroyed and stops on seeing stopped.
 */
#include "modal_script.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QtTest/QTest>
#include <deque>
#include <gtest/gtest.h>

namespace cendrix::testing {

namespace {
constexpr int kPollMs = 10;
// A modal window that no step answers is closed after this long, so that a
// failing test fails instead of hanging.
constexpr int kUnansweredMs = 5000;
}  // namespace

// A window with no object name is matched by its class name, such as QMessageBox.
QString ModalName(const QWidget* widget) {
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

struct ModalScript::State {
    struct Step {
        QString name;
        std::function<void(QWidget*)> act;
    };
    std::deque<Step> steps;
    bool stopped = false;
    QPointer<QWidget> unanswered;
    QElapsedTimer unansweredFor;

    static void Schedule(const std::shared_ptr<State>& self) {
        QTimer::singleShot(kPollMs, [self] { Poll(self); });
    }

    static void Poll(const std::shared_ptr<State>& self) {
        if (self->stopped) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal == nullptr) {
            // Clearing unanswered when no modal shows restarts the 5000 ms clock for the next
            // window.
            self->unanswered = nullptr;
            Schedule(self);
            return;
        }
        if (!self->steps.empty() && ModalName(modal) == self->steps.front().name) {
            Step step = std::move(self->steps.front());
            self->steps.pop_front();
            self->unanswered = nullptr;
            // The next poll is armed before acting: the step may block in a
            // nested modal loop, where the following steps must still run.
            Schedule(self);
            step.act(modal);
            return;
        }
        // A modal window seen for the first time starts the clock; the same one still unmatched
        // after 5000 ms is reported and then rejected or closed, which ends its loop.
        if (self->unanswered != modal) {
            self->unanswered = modal;
            self->unansweredFor.start();
        } else if (self->unansweredFor.elapsed() > kUnansweredMs) {
            ADD_FAILURE() << "unexpected modal window " << ModalName(modal).toStdString()
                          << (self->steps.empty() ? std::string(" (no step left)")
                                                  : " (expected " + self->steps.front().name.toStdString() + ")");
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
            else modal->close();
            self->unanswered = nullptr;
        }
        Schedule(self);
    }
};

ModalScript::ModalScript() : state_(std::make_shared<State>()) { State::Schedule(state_); }

// Setting stopped ends the polling; any step left unrun counts as a failure.
ModalScript::~ModalScript() {
    state_->stopped = true;
    EXPECT_EQ(state_->steps.size(), 0u) << "modal windows expected but never shown";
}

void ModalScript::Expect(const QString& name, std::function<void(QWidget*)> act) {
    state_->steps.push_back({name, std::move(act)});
}

int ModalScript::Pending() const { return static_cast<int>(state_->steps.size()); }

// done is tested before the deadline, so a condition already true returns true even when ms is 0.
bool WaitFor(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(kPollMs);
    }
    return true;
}

}  // namespace cendrix::testing
