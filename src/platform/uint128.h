// An unsigned 128-bit whole number, for the counters NVMe drives keep in 16
// bytes (data units read and written, power-on hours, ...). Plain C++ with
// two 64-bit halves: the compilers this program builds with do not all have
// a 128-bit integer type, and a counter must be shown exactly, never wrapped
// or rounded through floating point.
#pragma once

#include <cstdint>
#include <string>

namespace cendrix::platform {

struct UInt128 {
    std::uint64_t high = 0;
    std::uint64_t low = 0;

    constexpr UInt128() = default;
    constexpr UInt128(std::uint64_t value) : low(value) {}  // NOLINT: a widening, as for built-in types
    constexpr UInt128(std::uint64_t high_, std::uint64_t low_) : high(high_), low(low_) {}

    // The 16 bytes at `bytes`, least significant first (NVMe's order).
    static UInt128 FromLittleEndian(const std::uint8_t* bytes);

    friend constexpr bool operator==(const UInt128&, const UInt128&) = default;
    friend constexpr bool operator<(const UInt128& a, const UInt128& b) {
        return a.high != b.high ? a.high < b.high : a.low < b.low;
    }
    bool FitsIn64() const { return high == 0; }
};

// value * factor, or nothing when the product needs more than 128 bits.
bool MultiplyChecked(const UInt128& value, std::uint64_t factor, UInt128& product);
// value / divisor (divisor > 0), with the remainder.
UInt128 DivideWithRemainder(const UInt128& value, std::uint64_t divisor, std::uint64_t& remainder);
// The value in decimal digits.
std::string ToDecimal(const UInt128& value);

}  // namespace cendrix::platform
