/*
 * Sends each failed Check to one process-wide handler, which by default prints the message and
 * aborts.
 */
#include "fuzz/check.h"

#include <cstdio>
#include <cstdlib>

namespace cendrix::fuzz {

namespace {

void PrintAndAbort(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

FailureHandler handler = PrintAndAbort;

}  // namespace

// A null handler falls back to the print-and-abort default.
void SetFailureHandler(FailureHandler newHandler) { handler = newHandler != nullptr ? newHandler : PrintAndAbort; }

void Check(bool holds, const char* what) {
    if (!holds) handler(what);
}

}  // namespace cendrix::fuzz
