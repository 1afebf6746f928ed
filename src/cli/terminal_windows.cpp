#include <windows.h>
#include <io.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <vector>

#include "cli/terminal.h"

namespace cendrix::cli {

namespace {

// The console calls its handlers on a thread of their own.
std::atomic<bool> gInterrupted{false};
// The console's code page before the program changed it; 0 when unchanged.
std::atomic<UINT> gOutputCodePage{0};

void RestoreCodePage() {
    if (const UINT previous = gOutputCodePage.exchange(0); previous != 0) ::SetConsoleOutputCP(previous);
}

// The console behind `stream`, or null for a file, a pipe or a device:
// _isatty() also says yes for NUL and serial ports; only a console has a
// console mode.
HANDLE ConsoleOf(std::FILE* stream) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || !::GetConsoleMode(handle, &mode)) return nullptr;
    return handle;
}

BOOL WINAPI OnConsoleControl(DWORD event) {
    // Ctrl-Break, closing the console, logging off: the system's default,
    // which ends the program.
    if (event != CTRL_C_EVENT) {
        RestoreCodePage();
        return FALSE;
    }
    if (!gInterrupted.exchange(true)) return TRUE;
    // The second Ctrl-C: on to the default handler, which ends the program.
    RestoreCodePage();
    return FALSE;
}

}  // namespace

void PrepareTerminal() {
    // The console outlives the program (cmd.exe goes on in it), so its code
    // page is given back at the end.
    const UINT current = ::GetConsoleOutputCP();
    if (current == 0 || current == CP_UTF8) return;  // no console, or UTF-8 already
    if (::SetConsoleOutputCP(CP_UTF8)) {
        gOutputCodePage = current;
        std::atexit(RestoreCodePage);
    }
}

bool IsTerminal(std::FILE* stream) { return ConsoleOf(stream) != nullptr; }

void PrepareDrawingWithoutDisplay() {}

const char* RightsAdvice() {
    return "opening disks needs an administrator's console: open the Command Prompt or PowerShell "
           "with \"Run as administrator\" and run cendrix-cli.exe there";
}

void WriteUtf8(std::FILE* stream, const char* text, std::size_t size) {
    const HANDLE console = ConsoleOf(stream);
    if (console == nullptr || size == 0 || size > INT_MAX) {
        std::fwrite(text, 1, size, stream);
        std::fflush(stream);
        return;
    }
    // What the C runtime holds for this stream goes first.
    std::fflush(stream);
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), nullptr, 0);
    std::vector<wchar_t> wide(static_cast<std::size_t>(length));
    ::MultiByteToWideChar(CP_UTF8, 0, text, static_cast<int>(size), wide.data(), length);
    for (std::size_t done = 0; done < wide.size();) {
        DWORD written = 0;
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 16384));
        if (!::WriteConsoleW(console, wide.data() + done, chunk, &written, nullptr) || written == 0) return;
        done += written;
    }
}

void ArmInterrupt() {
    gInterrupted = false;
    ::SetConsoleCtrlHandler(OnConsoleControl, TRUE);
}

void DisarmInterrupt() { ::SetConsoleCtrlHandler(OnConsoleControl, FALSE); }

bool Interrupted() { return gInterrupted; }

}  // namespace cendrix::cli
