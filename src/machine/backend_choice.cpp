#include "machine/backend_choice.h"

#include <QDir>
#include <QStandardPaths>

#include "machine/manifest.h"
#include "platform/real_storage.h"
#include "platform/sim/demo_machine.h"
#include "platform/sim/sim_storage.h"

namespace cendrix::machine {

QString DemoImageFolder() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) base = QDir::tempPath();
    return base + QStringLiteral("/cendrix/demo");
}

BackendChoice ChooseBackend(const QString& machine) {
    BackendChoice choice;
    QString name = machine;
    if (name.isEmpty()) name = qEnvironmentVariable("CENDRIX_MACHINE");

    if (name.isEmpty()) {
        auto real = platform::MakeRealStorage();
        choice.description = QStringLiteral("real disks");
        if (real) choice.storage = std::move(real).Value();
        else choice.error = QString::fromStdString(real.Error());
        return choice;
    }

    if (name == QLatin1String("demo")) {
        const QString folder = DemoImageFolder();
        if (!QDir().mkpath(folder)) {
            choice.error = QStringLiteral("demo: the image folder %1 cannot be created").arg(folder);
            return choice;
        }
        platform::sim::Machine demo = platform::sim::DemoMachine(folder.toStdString());
        Result<void, std::string> images = platform::sim::CheckImagesCreatable(demo);
        if (images) images = platform::sim::PrepareImages(demo);
        if (!images) {
            choice.error = QStringLiteral("demo: %1").arg(QString::fromStdString(images.Error()));
            return choice;
        }
        auto storage = std::make_unique<platform::sim::SimStorage>(std::move(demo));
        storage->SetRecording(false);  // a program reads no request record
        choice.storage = std::move(storage);
        choice.description = QStringLiteral("demo machine (%1)").arg(folder);
        return choice;
    }

    ManifestResult manifest = LoadManifest(name);
    if (!manifest) {
        choice.error = manifest.Error();
        return choice;
    }
    auto storage = std::make_unique<platform::sim::SimStorage>(std::move(manifest).Value());
    storage->SetRecording(false);
    choice.storage = std::move(storage);
    choice.description = QStringLiteral("simulated machine %1").arg(name);
    return choice;
}

}  // namespace cendrix::machine
