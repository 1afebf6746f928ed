/*
 * Builds a DesktopProgram over a simulated machine and records what it does. The constructor wires
 * the program to the fixture's storage, clock and launcher, plus an exit callback that logs each
 * status. It then hooks a ShowCounter onto the debug and chooser windows, so each Show is counted
 * or logged with the debug memo's line count. RunStartUp and StartWithLastDisk drive start-up, and
 * ExclusiveOpens inspects the simulated storage's open requests.
 */
#include "desktop_fixture.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest/QTest>

namespace cendrix::testing {

class ShowCounter : public QObject {
public:
    explicit ShowCounter(DesktopFixture& fixture) : fixture_(fixture) {}

protected:
    // Returns false so every event still reaches its window; debugShows gets the memo's block
    // count at the moment of each show.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            shell::DesktopProgram& p = *fixture_.program;
            if (watched == &p.Debug()) fixture_.debugShows.append(p.Debug().Memo1->document()->blockCount());
            if (watched == &p.Chooser()) ++fixture_.chooserShows;
        }
        return false;
    }

private:
    DesktopFixture& fixture_;
};

sim::Machine ThreeDisks() {
    sim::Machine m;
    m.disks = {MakeDisk(0, 200000), MakeDisk(2, 100000, 512, 7), MakeDisk(5, 300000, 4096, 10)};
    m.volumes = {{"C:", 7, 0, 1}, {"E:", 7, 2, 1}, {"F:", 7, 0, 2}};
    return m;
}

QStringList MemoLines(const QPlainTextEdit* memo) { return memo->toPlainText().split(QLatin1Char('\n')); }

QStringList Unstamped(const QStringList& lines) {
    QStringList out;
    // Drops the first kStamp.size() characters of each line, whatever they are.
    for (const QString& line : lines) out.append(line.mid(kStamp.size()));
    return out;
}

DesktopFixture::DesktopFixture(sim::Machine machine, QStringList arguments) : world(std::move(machine)) {
    program = std::make_unique<shell::DesktopProgram>(shell::DesktopInputs{
        storage,
        world.clock,
        launcher,
        [this](int status) {
            ends.append(status);
            // The program's exit reaches the real application only when quitForReal is set.
            if (quitForReal) shell::QuitApplication(status);
        },
        {std::move(arguments), QStringLiteral("/opt/cendrix/bin/cendrix"), TestPlatform()},
        [](const QString& name) {
            // Only gnome-disks is found; every other name gives an empty path.
            return name == QLatin1String("gnome-disks") ? QStringLiteral("/usr/bin/gnome-disks") : QString();
        },
        TestLocale(),
    });
    counter_ = std::make_unique<ShowCounter>(*this);
    program->Debug().installEventFilter(counter_.get());
    program->Chooser().installEventFilter(counter_.get());
}

DesktopFixture::~DesktopFixture() {
    program->Debug().removeEventFilter(counter_.get());
    program->Chooser().removeEventFilter(counter_.get());
}

bool DesktopFixture::RunStartUp() {
    program->Start();
    return WaitFor([this] { return program->Outcome().has_value(); });
}

bool DesktopFixture::StartWithLastDisk() {
    // The scripted handler clicks Continue on the chooser, and start-up must then end Ready.
    script.Expect(QStringLiteral("TFmChoose"),
                  [this](QWidget*) { QTest::mouseClick(program->Chooser().btContinue, Qt::LeftButton); });
    return RunStartUp() && program->Outcome() == StartUpOutcome::Ready;
}

int DesktopFixture::ExclusiveOpens() {
    int count = 0;
    for (const sim::Request& r : Storage().RequestsOf(sim::Request::Kind::Open)) {
        // An open counts as exclusive when it asks for write access and shares nothing, a share
        // mask of 0.
        if ((r.access & platform::kGenericWrite) != 0 && r.share == 0) ++count;
    }
    return count;
}

}  // namespace cendrix::testing
