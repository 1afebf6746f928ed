// The desktop program's rights. A user who may open no disk gets them as
// the program starts, before any window exists: the program restarts itself
// with them and waits for the restarted one. On Linux the restart goes
// through pkexec and the restarted program runs as root; on Windows through
// the "runas" verb of ShellExecuteExW (the system's consent prompt), and it
// runs as an elevated administrator.
//
// Neither restart hands the program this process's environment (pkexec
// starts it with a minimal one; an elevated program gets the account's own),
// so the variables the program needs (the display, the machine's choice, the
// disks allowed, the locale) travel as arguments behind a marker, after the
// user's own arguments, so that "--调试" stays the first. The restarted
// program takes them back and drops them from its command line; the marker
// also keeps it from restarting again. Where no restart can be had the
// program goes on without the rights, and its debug log says why no disk
// could be opened.
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "platform/storage_api.h"

namespace cendrix {

// The argument behind which a restarted program finds its environment, as
// NAME=VALUE arguments.
inline const QString kElevatedMarker = QStringLiteral("--cendrix-elevated");

// The variables a restarted program gets back, in this order: those of the
// display, the machine's choice, and the locale. No other variable is taken
// from the command line.
const QStringList& CarriedVariables();

// What opening the disks for reading showed.
struct DiskSurvey {
    int opened = 0;   // disks that opened
    int refused = 0;  // disks that are there but refused (rights, not absence)
    QString refusal;  // the first refusal: the disk's path and the system's text
};

// How a restart gets the rights.
enum class Elevator {
    Pkexec,  // pkexec runs the program (Linux)
    RunAs,   // the program itself, started with the "runas" verb (Windows)
};

// The status a restart gives when the user declined it: pkexec's for a
// dismissed authentication, and Windows' ERROR_CANCELLED for a consent
// prompt answered "No". Either ends the program, as the user asked.
inline constexpr int kPkexecDismissed = 126;
inline constexpr int kRunAsDeclined = 1223;

// What the decision asks of the machine; tests answer for it.
struct ElevationProbes {
    // Root on Linux; on Windows a process whose token is elevated.
    std::function<bool()> isPrivileged;
    std::function<DiskSurvey()> diskAccess;
    std::function<QString()> findPkexec;  // its path; empty when not installed; asked only for Pkexec
    // Runs `program` with `arguments` (with the rights, for RunAs) and waits
    // for it: its exit status (128 plus the signal when a signal ended it;
    // kRunAsDeclined when the consent prompt was declined), or nullopt when
    // it could not be started.
    std::function<std::optional<int>(const QString& program, const QStringList& arguments)> run;
};

// A command line split at the marker.
struct CarriedCommandLine {
    QStringList arguments;  // the user's arguments, before the marker
    std::vector<std::pair<QString, QString>> variables;  // carried ones only, in their order
    bool restarted = false;  // the marker was there
};

CarriedCommandLine TakeCarriedEnvironment(const QStringList& arguments);

// In a restarted program: TakeCarriedEnvironment on its `arguments` (argv
// without the program), the carried variables set in the environment, and
// argc/argv cut before the marker so that the application sees the user's
// arguments only.
CarriedCommandLine TakeBackCarriedEnvironment(const QStringList& arguments, int& argc, char** argv);

struct ElevationInputs {
    QStringList arguments;  // the user's arguments (after TakeCarriedEnvironment)
    bool restarted = false;
    QString programPath;    // the running program, absolute
    QProcessEnvironment environment;
    Elevator elevator = Elevator::Pkexec;
};

struct ElevationPlan {
    bool restart = false;
    QString program;          // pkexec, or for RunAs the program itself
    QStringList arguments;    // for pkexec the program path first; then the user's
                              // arguments, the marker, the variables
    QString debugNote;        // when going on without a disk to open: why
};

// Restart only when the program works on the real disks (no simulated
// machine is chosen), has no rights yet, was not restarted already, and no
// disk there opens for reading although some are there; on Linux only
// where pkexec is installed.
ElevationPlan PlanElevation(const ElevationInputs& inputs, const ElevationProbes& probes);

struct ElevationOutcome {
    std::optional<int> exitStatus;  // set: end with it, the restarted program has run
    QString debugNote;              // else: a line for the debug log, or empty
};

// Plans and, when it says so, runs the restart. The restarted program's
// status is the program's; a user who dismissed the authentication or
// declined the consent prompt ends it too (with the status above). When the
// restart could not be started, or pkexec refused (127), the program goes
// on and the note says why.
ElevationOutcome Elevate(const ElevationInputs& inputs, const ElevationProbes& probes);

// The whole step at the very start of main(), before the application object
// exists: takes back carried variables (setting them in the environment and
// cutting the marker and what follows from argc/argv), then Elevate with the
// probes of this machine.
ElevationOutcome ElevateIfNeeded(int& argc, char** argv);

// Whether this process has the rights a restart would give: root on Linux,
// an elevated token on Windows.
bool RunsWithRights();

// `arguments` as one Windows command line, each quoted so that the C
// runtime's and CommandLineToArgvW's splitting gives them back unchanged
// (blanks, quotes, trailing backslashes, empty arguments).
QString WindowsCommandLine(const QStringList& arguments);

// What opening each disk number for reading, as the enumeration does, shows
// on `storage`; it stops at the first disk that opens.
DiskSurvey ProbeDiskAccess(platform::StorageApi& storage);
// The same on the platform's real disks (none opened where there is no
// real backend).
DiskSurvey RealDiskAccess();

}  // namespace cendrix
