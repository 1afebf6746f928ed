// The libFuzzer program of one target; CMake names its entry function in
// CENDRIX_FUZZ_ENTRY (FuzzIdentify, FuzzProbe, ...).
#include "fuzz/targets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return cendrix::fuzz::CENDRIX_FUZZ_ENTRY(data, size);
}
