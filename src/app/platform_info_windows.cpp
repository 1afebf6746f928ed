// The platform line's figures on Windows. GetVersionEx answers what the
// program's manifest claims to support rather than what runs, so the
// numbers come from ntdll's RtlGetVersion, which tells the truth.
#include <windows.h>

#include "app/platform_info.h"

namespace cendrix {

namespace {

// RtlGetVersion's own shape: declared by the driver kit, not by windows.h.
using RtlGetVersionCall = LONG(WINAPI*)(OSVERSIONINFOEXW*);

bool SystemIsSixtyFourBit() {
    // GetNativeSystemInfo gives the machine's architecture even to a 32-bit
    // process under WOW64.
    SYSTEM_INFO system{};
    ::GetNativeSystemInfo(&system);
    switch (system.wProcessorArchitecture) {
        case PROCESSOR_ARCHITECTURE_AMD64:
        case PROCESSOR_ARCHITECTURE_ARM64:
        case PROCESSOR_ARCHITECTURE_IA64:
            return true;
        default:
            return false;
    }
}

}  // namespace

PlatformInfo CurrentPlatformInfo() {
    PlatformInfo info;
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto call = ntdll == nullptr ? nullptr
                                       : reinterpret_cast<RtlGetVersionCall>(
                                             reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
    if (call != nullptr && call(&version) == 0) {
        info.major = version.dwMajorVersion;
        info.minor = version.dwMinorVersion;
        info.build = version.dwBuildNumber;
        info.servicePack = QString::fromWCharArray(version.szCSDVersion);
        // Every Windows since 2000 has this platform id; the old 9x family
        // does not.
        info.ntFamily = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
    }
    info.sixtyFourBit = SystemIsSixtyFourBit();
    return info;
}

}  // namespace cendrix
