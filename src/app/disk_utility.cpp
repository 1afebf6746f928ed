/*
 * Picks the disk tool the chooser's link starts: a fixed console command on Windows, or elsewhere
 * the first of three programs that find locates.
 */
#include "app/disk_utility.h"

namespace cendrix {

ExternalCommand DiskManagementCommand(const ExecutableFinder& find) {
#if defined(Q_OS_WIN)
    (void)find;
    return {QStringLiteral("mmc.exe"), {QStringLiteral("diskmgmt.msc")}};
#else
    for (const char* name : {"gnome-disks", "partitionmanager", "gparted"}) {
        const QString path = find(QString::fromLatin1(name));
        if (!path.isEmpty()) return {path, {}};
    }
    // No tool is on the path, so Found() is false.
    return {};
#endif
}

}  // namespace cendrix
