/*
 * Hands the desktop requests to Qt: QDesktopServices opens pages, QProcess starts detached
 * programs, and the application's event loop ends the program.
 */
#include "shell/launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QProcess>

namespace cendrix::shell {

void DesktopLauncher::OpenUrl(const QUrl& url) { QDesktopServices::openUrl(url); }

void DesktopLauncher::StartProgram(const ExternalCommand& command) {
    // A command whose program was not found starts nothing.
    if (!command.Found()) return;
    QProcess::startDetached(command.program, command.arguments);
}

void QuitApplication(int exitCode) { QCoreApplication::exit(exitCode); }

}  // namespace cendrix::shell
