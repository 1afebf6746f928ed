// What a fuzz target does when a parser breaks its contract. By default it
// prints the broken promise and aborts, so that libFuzzer keeps the input
// as a crash; the corpus replay test collects the messages instead, to name
// the file that broke it.
#pragma once

namespace cendrix::fuzz {

using FailureHandler = void (*)(const char* what);

// nullptr restores the default (print and abort).
void SetFailureHandler(FailureHandler handler);

// Reports `what` when `holds` is false.
void Check(bool holds, const char* what);

}  // namespace cendrix::fuzz
