// Reads a simulated machine from its JSON manifest (docs/machine-manifest.md).
#pragma once

#include <QString>

#include "platform/result.h"
#include "platform/sim/sim_machine.h"

namespace cendrix::machine {

using platform::sim::Machine;

// The machine, or a message naming the file, the key and the problem.
using ManifestResult = Result<Machine, QString>;

// Parses and checks the manifest, then creates the missing images. A
// manifest that cannot be used creates and writes nothing.
ManifestResult LoadManifest(const QString& path);

// Parses and checks only; relative paths are resolved against `folder`, or
// refused when `folder` is empty (a manifest that is not a regular file).
ManifestResult ParseManifest(const QByteArray& json, const QString& folder,
                             const QString& nameForMessages);

}  // namespace cendrix::machine
