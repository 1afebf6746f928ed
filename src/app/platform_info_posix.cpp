// The platform line's figures on Linux and other POSIX systems: the kernel's
// release and the distribution's name.
#include <QFile>
#include <QSysInfo>

#include "app/platform_info.h"

namespace cendrix {

PlatformInfo CurrentPlatformInfo() {
    PlatformInfo info;
    // The release of uname (6.1.0-...).
    ReadVersionNumbers(QSysInfo::kernelVersion(), info);
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        QFile file(QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly)) {
            info.servicePack = PrettyNameFromOsRelease(file.readAll());
            break;
        }
    }
    // currentCpuArchitecture() is the system's architecture even for a 32-bit
    // process on a 64-bit system, which is what the line reports.
    info.sixtyFourBit = IsSixtyFourBitArchitecture(QSysInfo::currentCpuArchitecture());
    info.ntFamily = true;
    return info;
}

}  // namespace cendrix
