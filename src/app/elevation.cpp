/*
 * Decides whether the program must restart itself with rights, and carries its environment across
 * that restart as command-line arguments. PlanElevation reads the inputs and the probes
 * (privilege, a disk survey, pkexec's path) and returns a plan. Elevate runs that plan through
 * probes.run and turns the child's status, or the failure to start it, into an outcome. In the
 * restarted program, TakeBackCarriedEnvironment splits the arguments at kElevatedMarker, sets the
 * whitelisted NAME=VALUE pairs and shortens argc/argv. WindowsCommandLine quotes arguments for the
 * runas path, and ProbeDiskAccess counts which physical drives open for reading through a
 * StorageApi.
 */
#include "app/elevation.h"

#include <memory>

#include "discovery/enumeration.h"
#include "platform/real_storage.h"
#include "platform/unique_handle.h"
#include "platform/win32_errors.h"

namespace cendrix {

namespace {

// A non-empty value means a simulated machine is chosen, which PlanElevation treats as needing no
// rights; the same name is also among the carried variables.
const QString kMachineVariable = QStringLiteral("CENDRIX_MACHINE");

// The start of every note: which disk refused, and the system's words.
QString NoDiskNote(const DiskSurvey& access, const QString& why) {
    // Gives the form "...(" + refusal + "): " + why; the plan's note has an empty why, so
    // Elevate's reason follows straight after the colon.
    return QStringLiteral("无法打开任何磁盘 (") + access.refusal + QStringLiteral("): ") + why;
}

// NAME=VALUE for each carried variable that is set. Without XAUTHORITY the
// X server's cookie is in the user's home, which is not root's.
QStringList CarriedAssignments(const QProcessEnvironment& environment) {
    QStringList assignments;
    for (const QString& name : CarriedVariables()) {
        if (environment.contains(name)) {
            // A variable that is set is carried even when its value is empty, because contains()
            // decides and not the value.
            assignments << name + QLatin1Char('=') + environment.value(name);
        } else if (name == QLatin1String("XAUTHORITY") && environment.contains(QStringLiteral("DISPLAY")) &&
                   !environment.value(QStringLiteral("HOME")).isEmpty()) {
            // Example: HOME=/home/u with DISPLAY set and no XAUTHORITY gives
            // XAUTHORITY=/home/u/.Xauthority.
            assignments << name + QLatin1Char('=') + environment.value(QStringLiteral("HOME")) +
                               QStringLiteral("/.Xauthority");
        }
    }
    return assignments;
}

}  // namespace

// The function-local static is built once, on the first call; a NAME=VALUE argument whose name is
// not in this list is dropped by TakeCarriedEnvironment.
const QStringList& CarriedVariables() {
    static const QStringList names = {
        QStringLiteral("DISPLAY"),         QStringLiteral("XAUTHORITY"),       QStringLiteral("WAYLAND_DISPLAY"),
        QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("QT_QPA_PLATFORM"),
        QStringLiteral("CENDRIX_MACHINE"), QStringLiteral("CENDRIX_ALLOW_DISKS"), QStringLiteral("LANG"),
        QStringLiteral("LANGUAGE"),        QStringLiteral("LC_ALL"),           QStringLiteral("LC_CTYPE"),
        QStringLiteral("LC_NUMERIC"),      QStringLiteral("LC_TIME"),          QStringLiteral("LC_COLLATE"),
        QStringLiteral("LC_MONETARY"),     QStringLiteral("LC_MESSAGES"),      QStringLiteral("LC_PAPER"),
        QStringLiteral("LC_NAME"),         QStringLiteral("LC_ADDRESS"),       QStringLiteral("LC_TELEPHONE"),
        QStringLiteral("LC_MEASUREMENT"),  QStringLiteral("LC_IDENTIFICATION"),
    };
    return names;
}

CarriedCommandLine TakeCarriedEnvironment(const QStringList& arguments) {
    CarriedCommandLine line;
    // Only the first marker splits the line; everything after it, even a second marker, is read as
    // assignments.
    const qsizetype marker = arguments.indexOf(kElevatedMarker);
    line.restarted = marker >= 0;
    // first(marker) keeps exactly the arguments before the marker, e.g. [a, marker, X=1] gives
    // arguments [a].
    line.arguments = line.restarted ? arguments.first(marker) : arguments;
    if (!line.restarted) return line;
    for (const QString& assignment : arguments.sliced(marker + 1)) {
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        // Skips items without '=' (-1) and items with an empty name ('=' at 0); only the first '='
        // splits, so a value may itself contain '='.
        if (equals <= 0) continue;
        const QString name = assignment.left(equals);
        // Only what a restart carries: the restarted program runs as root.
        if (CarriedVariables().contains(name)) line.variables.emplace_back(name, assignment.mid(equals + 1));
    }
    return line;
}

CarriedCommandLine TakeBackCarriedEnvironment(const QStringList& arguments, int& argc, char** argv) {
    const CarriedCommandLine line = TakeCarriedEnvironment(arguments);
    if (line.restarted) {
        // Values are converted to the local 8-bit encoding before they are set.
        for (const auto& [name, value] : line.variables) qputenv(name.toLocal8Bit().constData(), value.toLocal8Bit());
        // kept is the program name plus the user's arguments, e.g. argv [prog, -x, marker,
        // DISPLAY=:0] gives kept 2, so argc becomes 2 and argv[2] is nulled; the kept < argc test
        // never lets argc grow.
        const int kept = 1 + static_cast<int>(line.arguments.size());
        if (kept < argc) {
            argc = kept;
            argv[argc] = nullptr;
        }
    }
    return line;
}

ElevationPlan PlanElevation(const ElevationInputs& inputs, const ElevationProbes& probes) {
    ElevationPlan plan;
    const bool runAs = inputs.elevator == Elevator::RunAs;
    // A simulated machine needs no rights; neither does a privileged program.
    if (!inputs.environment.value(kMachineVariable).isEmpty() || probes.isPrivileged()) return plan;
    const DiskSurvey access = probes.diskAccess();
    // Some disk opens, or there is no disk that rights would open.
    if (access.opened > 0 || access.refused == 0) return plan;
    // A restarted program that still opens no disk only gets a note, so it cannot restart in a
    // loop.
    if (inputs.restarted) {
        plan.debugNote = NoDiskNote(access, runAs ? QStringLiteral("以管理员身份重新启动后仍没有权限")
                                                  : QStringLiteral("通过 pkexec 重新启动后仍没有权限"));
        return plan;
    }
    // findPkexec is asked only for the Pkexec elevator.
    const QString pkexec = runAs ? QString() : probes.findPkexec();
    // Neither elevator can restart without the program's own path, and Pkexec also needs pkexec.
    if (inputs.programPath.isEmpty() || (!runAs && pkexec.isEmpty())) {
        plan.debugNote = NoDiskNote(access, runAs ? QStringLiteral("找不到程序自身的路径, 无法以管理员身份重新启动")
                                                  : QStringLiteral("程序没有 root 权限, 也找不到 pkexec"));
        return plan;
    }
    plan.restart = true;
    if (runAs) {
        plan.program = inputs.programPath;
    } else {
        plan.program = pkexec;
        plan.arguments << inputs.programPath;
    }
    // Example: Pkexec, path /opt/c, user argument --调试, DISPLAY=:0 gives program pkexec and
    // arguments [/opt/c, --调试, --cendrix-elevated, DISPLAY=:0].
    plan.arguments << inputs.arguments << kElevatedMarker << CarriedAssignments(inputs.environment);
    // Kept for the case the restart does not happen after all.
    plan.debugNote = NoDiskNote(access, QString());
    return plan;
}

ElevationOutcome Elevate(const ElevationInputs& inputs, const ElevationProbes& probes) {
    ElevationOutcome outcome;
    const ElevationPlan plan = PlanElevation(inputs, probes);
    // No restart: the plan's note, possibly empty, is passed on unchanged.
    if (!plan.restart) {
        outcome.debugNote = plan.debugNote;
        return outcome;
    }
    const bool runAs = inputs.elevator == Elevator::RunAs;
    // 127 is read as pkexec's own failure only under Pkexec; under RunAs a child ending with 127
    // is passed on as its status.
    constexpr int kNotAuthorized = 127;  // pkexec: refused, failed, or no agent to ask
    const std::optional<int> status = probes.run(plan.program, plan.arguments);
    if (!status) {
        outcome.debugNote = plan.debugNote + (runAs ? QStringLiteral("无法以管理员身份重新启动")
                                                    : QStringLiteral("pkexec 无法启动"));
    } else if (!runAs && *status == kNotAuthorized) {
        outcome.debugNote = plan.debugNote + QStringLiteral("pkexec 未能取得权限 (状态 127)");
    } else {
        outcome.exitStatus = *status;
    }
    return outcome;
}

QString WindowsCommandLine(const QStringList& arguments) {
    QString line;
    for (const QString& argument : arguments) {
        if (!line.isEmpty()) line += QLatin1Char(' ');
        // An empty argument is never plain, so it becomes "" and still counts as a separate
        // argument.
        const bool plain = !argument.isEmpty() && !argument.contains(QLatin1Char(' ')) &&
                           !argument.contains(QLatin1Char('\t')) && !argument.contains(QLatin1Char('"'));
        if (plain) {
            line += argument;
            continue;
        }
        // Inside quotes, backslashes are literal except before a quote (the
        // argument's own, or the closing one), where each counts double.
        line += QLatin1Char('"');
        // Backslashes are held back until the next character decides whether they must be doubled.
        qsizetype backslashes = 0;
        for (const QChar c : argument) {
            if (c == QLatin1Char('\\')) {
                ++backslashes;
                continue;
            }
            if (c == QLatin1Char('"')) {
                // Example: a\"b gives three backslashes before the quote, so it is written as
                // "a\\\"b".
                line += QString(backslashes * 2 + 1, QLatin1Char('\\'));
            } else {
                line += QString(backslashes, QLatin1Char('\\'));
            }
            backslashes = 0;
            line += c;
        }
        line += QString(backslashes * 2, QLatin1Char('\\'));
        line += QLatin1Char('"');
    }
    return line;
}

DiskSurvey ProbeDiskAccess(platform::StorageApi& storage) {
    DiskSurvey access;
    // The enumeration's own open, over the numbers it walks.
    for (unsigned n = 0; n <= 255 && access.opened == 0; ++n) {
        const QString path = PhysicalDrivePath(n);
        platform::UniqueHandle disk(
            storage, storage.CreateFileW(path.toStdU16String(), platform::kGenericRead,
                                         platform::kShareRead | platform::kShareWrite,
                                         platform::kOpenExisting, 0));
        if (disk) {
            ++access.opened;
            continue;
        }
        const std::uint32_t code = storage.GetLastError();
        // Not-found codes mean no disk at that number and count neither way; any other error
        // counts as a refusal.
        if (code == platform::kErrorFileNotFound || code == platform::kErrorPathNotFound) continue;  // no such disk
        // Post-increment: only the first refusal's path and text are kept, and later refusals only
        // raise the count.
        if (access.refused++ == 0) {
            access.refusal = path + QStringLiteral(": ") + QString::fromStdU16String(storage.FormatMessageW(code));
        }
    }
    return access;
}

DiskSurvey RealDiskAccess() {
    auto real = platform::MakeRealStorage();
    // Without a real backend the empty survey (0 opened, 0 refused) makes PlanElevation plan no
    // restart.
    if (!real) return {};
    const std::unique_ptr<platform::StorageApi> storage = std::move(real).Value();
    return ProbeDiskAccess(*storage);
}

}  // namespace cendrix
