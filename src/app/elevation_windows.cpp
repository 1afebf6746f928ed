// The restart with rights on Windows: the program itself, started through
// the "runas" verb, which shows the system's consent prompt, elevated.
#include <windows.h>
#include <shellapi.h>

#include <QString>
#include <string>

#include "app/elevation.h"

namespace cendrix {

bool RunsWithRights() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    const bool elevated = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
                          elevation.TokenIsElevated != 0;
    ::CloseHandle(token);
    return elevated;
}

namespace {

QString ModulePath() {
    // Paths may be longer than MAX_PATH; the call says so by filling the
    // buffer to the brim.
    std::wstring path(MAX_PATH, L'\0');
    for (int attempt = 0; attempt < 6; ++attempt) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return QString::fromStdWString(path);
        }
        path.resize(path.size() * 2);
    }
    return {};
}

std::optional<int> RunElevatedAndWait(const QString& program, const QStringList& arguments) {
    const std::wstring file = program.toStdWString();
    const std::wstring parameters = WindowsCommandLine(arguments).toStdWString();
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!::ShellExecuteExW(&info)) {
        if (::GetLastError() == ERROR_CANCELLED) return kRunAsDeclined;
        return std::nullopt;
    }
    if (info.hProcess == nullptr) return std::nullopt;
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD status = 0;
    const BOOL known = ::GetExitCodeProcess(info.hProcess, &status);
    ::CloseHandle(info.hProcess);
    if (!known) return std::nullopt;
    return static_cast<int>(status);
}

}  // namespace

ElevationOutcome ElevateIfNeeded(int& argc, char** argv) {
    // The wide command line, not argv: argv is in the ANSI code page, which
    // may not hold every character of an argument.
    QStringList arguments;
    int count = 0;
    if (LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        for (int i = 1; i < count; ++i) arguments << QString::fromWCharArray(wide[i]);
        ::LocalFree(wide);
    }
    const CarriedCommandLine line = TakeBackCarriedEnvironment(arguments, argc, argv);
    ElevationInputs inputs;
    inputs.arguments = line.arguments;
    inputs.restarted = line.restarted;
    inputs.programPath = ModulePath();
    inputs.environment = QProcessEnvironment::systemEnvironment();
    inputs.elevator = Elevator::RunAs;
    const ElevationProbes probes{
        RunsWithRights,
        RealDiskAccess,
        [] { return QString(); },
        RunElevatedAndWait,
    };
    return Elevate(inputs, probes);
}

}  // namespace cendrix
