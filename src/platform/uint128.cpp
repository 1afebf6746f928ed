#include "platform/uint128.h"

#include <algorithm>

namespace cendrix::platform {

namespace {

// 64 x 64 -> 128 bits from 32-bit halves.
UInt128 Multiply64(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t aLow = a & 0xffffffffu, aHigh = a >> 32;
    const std::uint64_t bLow = b & 0xffffffffu, bHigh = b >> 32;
    const std::uint64_t lowLow = aLow * bLow;
    const std::uint64_t highLow = aHigh * bLow;
    const std::uint64_t lowHigh = aLow * bHigh;
    const std::uint64_t highHigh = aHigh * bHigh;
    const std::uint64_t middle = (lowLow >> 32) + (highLow & 0xffffffffu) + (lowHigh & 0xffffffffu);
    return {highHigh + (highLow >> 32) + (lowHigh >> 32) + (middle >> 32), (middle << 32) | (lowLow & 0xffffffffu)};
}

}  // namespace

UInt128 UInt128::FromLittleEndian(const std::uint8_t* bytes) {
    UInt128 value;
    for (int i = 7; i >= 0; --i) value.low = (value.low << 8) | bytes[i];
    for (int i = 15; i >= 8; --i) value.high = (value.high << 8) | bytes[i];
    return value;
}

bool MultiplyChecked(const UInt128& value, std::uint64_t factor, UInt128& product) {
    const UInt128 low = Multiply64(value.low, factor);
    const UInt128 high = Multiply64(value.high, factor);
    // value.high * factor must fit in 64 bits and leave room for the carry.
    if (high.high != 0) return false;
    const std::uint64_t top = high.low + low.high;
    if (top < high.low) return false;
    product = {top, low.low};
    return true;
}

UInt128 DivideWithRemainder(const UInt128& value, std::uint64_t divisor, std::uint64_t& remainder) {
    // Long division one bit at a time: 128 steps, plenty fast for texts.
    UInt128 quotient;
    std::uint64_t rest = 0;
    for (int bit = 127; bit >= 0; --bit) {
        const std::uint64_t next = bit >= 64 ? (value.high >> (bit - 64)) & 1 : (value.low >> bit) & 1;
        const bool carry = (rest >> 63) != 0;  // rest * 2 would overflow: it is then surely >= divisor
        rest = (rest << 1) | next;
        if (carry || rest >= divisor) {
            rest -= divisor;
            if (bit >= 64) {
                quotient.high |= std::uint64_t{1} << (bit - 64);
            } else {
                quotient.low |= std::uint64_t{1} << bit;
            }
        }
    }
    remainder = rest;
    return quotient;
}

std::string ToDecimal(const UInt128& value) {
    if (value.FitsIn64()) return std::to_string(value.low);
    std::string digits;
    UInt128 rest = value;
    // Nineteen digits at a time: 10^19 is the largest power of ten below 2^64.
    constexpr std::uint64_t kChunk = 10000000000000000000ULL;
    while (!rest.FitsIn64()) {
        std::uint64_t part = 0;
        rest = DivideWithRemainder(rest, kChunk, part);
        std::string chunk = std::to_string(part);
        digits.insert(0, std::string(19 - chunk.size(), '0') + chunk);
    }
    return std::to_string(rest.low) + digits;
}

}  // namespace cendrix::platform
