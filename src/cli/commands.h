// The commands of cendrix-cli. Each reads the arguments from its own name
// on and returns what to run once the backend is chosen, or the status to
// end with at once: its usage printed for --help, or a wrong argument
// reported. It opens nothing while reading them.
#pragma once

#include <QStringList>

#include "cli/command_line.h"

namespace cendrix::cli {

// The disks found, one line each, or as JSON.
Invocation ParseList(const QStringList& args, GlobalOptions& globals);
// The device details report of disk DISK.
Invocation ParseInfo(const QStringList& args, GlobalOptions& globals);
// One S.M.A.R.T. report of disk DISK.
Invocation ParseSmart(const QStringList& args, GlobalOptions& globals);
// Overwrites disk DISK with zeros.
Invocation ParseFormat(const QStringList& args, GlobalOptions& globals);
// Reads disk DISK back and checks that it is all zeros.
Invocation ParseVerify(const QStringList& args, GlobalOptions& globals);

}  // namespace cendrix::cli
