#include <unistd.h>

#include <csignal>

#include <QByteArray>

#include "cli/terminal.h"

namespace cendrix::cli {

namespace {

// Set by the SIGINT handler, read by Interrupted(): the handler may do
// nothing but store into a flag of this type.
volatile std::sig_atomic_t gInterrupted = 0;
struct sigaction gPrevious {};

void OnInterrupt(int) { gInterrupted = 1; }

}  // namespace

void PrepareTerminal() {}

bool IsTerminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }

void PrepareDrawingWithoutDisplay() { qputenv("QT_QPA_PLATFORM", QByteArrayLiteral("offscreen")); }

const char* RightsAdvice() { return "opening disks needs root: run cendrix-cli with sudo, or as root"; }

void WriteUtf8(std::FILE* stream, const char* text, std::size_t size) {
    std::fwrite(text, 1, size, stream);
    std::fflush(stream);
}

void ArmInterrupt() {
    gInterrupted = 0;
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    // The handler falls back to the default once it has run, so a second
    // Ctrl-C ends the program.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigaction(SIGINT, &action, &gPrevious);
}

void DisarmInterrupt() { sigaction(SIGINT, &gPrevious, nullptr); }

bool Interrupted() { return gInterrupted != 0; }

}  // namespace cendrix::cli
