// The terminal as each system has it: whether a stream is one, the text
// encoding it shows, and Ctrl-C as the Stop button (terminal_posix.cpp,
// terminal_windows.cpp).
#pragma once

#include <cstddef>
#include <cstdio>

namespace cendrix::cli {

// Makes the terminal show the UTF-8 the program writes: a Windows console
// has a code page of its own, which gets its old value back when the
// program ends; a POSIX terminal takes the bytes as they come. Called once,
// first thing in main.
void PrepareTerminal();

// Whether `stream` is a terminal (a console on Windows) rather than a file
// or a pipe.
bool IsTerminal(std::FILE* stream);

// Writes UTF-8 text to `stream` and flushes it. A Windows console gets it
// as UTF-16, whatever its code page and the C runtime's text mode make of
// bytes; files and pipes get the bytes.
void WriteUtf8(std::FILE* stream, const char* text, std::size_t size);

// What a user who may open no disk must do on this system, after a colon:
// "run cendrix-cli as root", or on Windows from an administrator's console.
const char* RightsAdvice();

// Lets Qt's graphical side start without a display, for drawing a PDF: the
// offscreen platform on Linux; Windows draws without one as it is.
void PrepareDrawingWithoutDisplay();

// While armed, the first Ctrl-C only sets a flag, read by Interrupted();
// the second ends the program at once, as Ctrl-C does when not armed. The
// flag is cleared by arming.
void ArmInterrupt();
void DisarmInterrupt();
bool Interrupted();

}  // namespace cendrix::cli
