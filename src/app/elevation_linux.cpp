// The restart with rights on Linux: through pkexec, as root.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <vector>

#include "app/elevation.h"

// Passed to posix_spawn, so the child, pkexec, starts with this process's whole environment.
extern char** environ;

namespace cendrix {

namespace {

std::optional<int> RunAndWait(const QString& program, const QStringList& arguments) {
    // These byte arrays own the characters that argv points into, so they must outlive the spawn;
    // argv[0] is the program itself and the list ends with nullptr.
    std::vector<QByteArray> bytes;
    bytes.push_back(program.toLocal8Bit());
    for (const QString& argument : arguments) bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes) argv.push_back(b.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn does no path search, so program must be a path; a nonzero result means the child
    // was never started.
    if (::posix_spawn(&child, bytes.front().constData(), nullptr, nullptr, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    // Retried when a signal interrupts the wait (EINTR); any other failure means no status is
    // known.
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return std::nullopt;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // E.g. a child killed by SIGTERM (15) gives 143.
    return 128 + WTERMSIG(status);
}

}  // namespace

bool RunsWithRights() { return ::geteuid() == 0; }

ElevationOutcome ElevateIfNeeded(int& argc, char** argv) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const CarriedCommandLine line = TakeBackCarriedEnvironment(arguments, argc, argv);
    ElevationInputs inputs;
    inputs.arguments = line.arguments;
    inputs.restarted = line.restarted;
    // Resolves the running binary's real path; an unresolvable path is empty, and PlanElevation
    // then plans no restart.
    inputs.programPath = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    inputs.environment = QProcessEnvironment::systemEnvironment();
    const ElevationProbes probes{
        RunsWithRights,
        RealDiskAccess,
        [] { return QStandardPaths::findExecutable(QStringLiteral("pkexec")); },
        RunAndWait,
    };
    return Elevate(inputs, probes);
}

}  // namespace cendrix
