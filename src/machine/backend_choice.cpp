/*
 * Picks the storage backend from one name: empty, after falling back to CENDRIX_MACHINE, means the
 * platform's real disks; "demo" builds the demo machine with its images in a per-user folder;
 * anything else is loaded as a manifest path. Both simulated cases wrap their Machine in a
 * SimStorage with recording switched off. Each failure comes back as a text that names the step
 * that failed.
 */
#include "machine/backend_choice.h"

#include <QDir>
#include <QStandardPaths>

#include "machine/manifest.h"
#include "platform/real_storage.h"
#include "platform/sim/demo_machine.h"
#include "platform/sim/sim_storage.h"

namespace cendrix::machine {

QString DemoImageFolder() {
    // The user's cache: ~/.cache on Linux. On Windows Qt's cache location is
    // %LOCALAPPDATA%\cache, while the local application data folder itself
    // is where programs keep such files.
#if defined(Q_OS_WIN)
    constexpr auto kLocation = QStandardPaths::GenericDataLocation;
#else
    constexpr auto kLocation = QStandardPaths::GenericCacheLocation;
#endif
    QString base = QStandardPaths::writableLocation(kLocation);
    // When Qt reports no writable location, the system temp folder stands in, so the returned
    // folder never hangs off an empty base.
    if (base.isEmpty()) base = QDir::tempPath();
    return base + QStringLiteral("/cendrix/demo");
}

Result<BackendChoice, QString> ChooseBackend(const QString& machine) {
    BackendChoice choice;
    QString name = machine;
    // An explicit argument wins over the environment variable, and only when both are empty are
    // the real disks used.
    if (name.isEmpty()) name = qEnvironmentVariable("CENDRIX_MACHINE");

    if (name.isEmpty()) {
        auto real = platform::MakeRealStorage();
        if (!real) return Failure{QString::fromStdString(real.Error())};
        choice.storage = std::move(real).Value();
        choice.description = QStringLiteral("real disks");
        choice.realDisks = true;
        return choice;
    }

    if (name == QLatin1String("demo")) {
        const QString folder = DemoImageFolder();
        // The folder must exist before the images are checked and prepared; mkpath also succeeds
        // when the folder is already there.
        if (!QDir().mkpath(folder)) {
            return Failure{QStringLiteral("demo: the image folder %1 cannot be created").arg(folder)};
        }
        platform::sim::Machine demo = platform::sim::DemoMachine(folder.toStdString());
        Result<void, std::string> images = platform::sim::CheckImagesCreatable(demo);
        // PrepareImages runs only after CheckImagesCreatable succeeded, and the error of whichever
        // step failed first is the one reported.
        if (images) images = platform::sim::PrepareImages(demo);
        if (!images) return Failure{QStringLiteral("demo: %1").arg(QString::fromStdString(images.Error()))};
        auto storage = std::make_unique<platform::sim::SimStorage>(std::move(demo));
        storage->SetRecording(false);  // a program reads no request record
        choice.storage = std::move(storage);
        choice.description = QStringLiteral("demo machine (%1)").arg(folder);
        return choice;
    }

    ManifestResult manifest = LoadManifest(name);
    if (!manifest) return Failure{manifest.Error()};
    auto storage = std::make_unique<platform::sim::SimStorage>(std::move(manifest).Value());
    // As with the demo machine, recording is off.
    storage->SetRecording(false);
    choice.storage = std::move(storage);
    choice.description = QStringLiteral("simulated machine %1").arg(name);
    return choice;
}

}  // namespace cendrix::machine
