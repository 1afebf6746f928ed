// cendrix: the desktop program.
#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>

#include "app/elevation.h"
#include "app/platform_info.h"
#include "core/project_links.h"
#include "machine/backend_choice.h"
#include "shell/desktop_program.h"

int main(int argc, char** argv) {
    // Before any window: a user who may open no disk gets the rights through
    // pkexec, and a restarted program takes back its environment.
    const cendrix::ElevationOutcome elevation = cendrix::ElevateIfNeeded(argc, argv);
    if (elevation.exitStatus) return *elevation.exitStatus;
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(cendrix::kProductName);

    // The machine is chosen by CENDRIX_MACHINE (a manifest or "demo"); the
    // command line keeps only the debug switch.
    auto backend = cendrix::machine::ChooseBackend(QString());
    if (!backend) {
        QMessageBox::critical(nullptr, cendrix::kProductName, backend.Error());
        return cendrix::shell::kExitFatal;
    }

    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();

    cendrix::SystemClock clock;
    cendrix::shell::DesktopLauncher launcher;
    cendrix::shell::DesktopProgram program({
        *backend->storage,
        clock,
        launcher,
        cendrix::shell::QuitApplication,
        {arguments, QDir::toNativeSeparators(QCoreApplication::applicationFilePath()),
         cendrix::CurrentPlatformInfo(), elevation.debugNote},
        [](const QString& name) { return QStandardPaths::findExecutable(name); },
    });
    program.Start();
    return app.exec();
}
