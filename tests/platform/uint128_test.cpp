// The 128-bit counters of NVMe drives: read from their bytes, multiplied,
// divided and written in decimal exactly, up to the largest value. The
// expected figures were worked out with Python's unbounded integers.
#include <gtest/gtest.h>

#include <array>

#include "platform/uint128.h"

namespace cendrix::platform {
namespace {

constexpr UInt128 kMax{~0ULL, ~0ULL};
constexpr UInt128 kSample{0x0123456789abcdefULL, 0xfedcba9876543210ULL};

TEST(UInt128, ReadsSixteenBytesLeastSignificantFirst) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 1);
    EXPECT_EQ(UInt128::FromLittleEndian(bytes.data()), (UInt128{0x100f0e0d0c0b0a09ULL, 0x0807060504030201ULL}));
}

TEST(UInt128, WritesEveryValueInDecimalExactly) {
    const struct Case {
        UInt128 value;
        const char* decimal;
    } cases[] = {
        {0, "0"},
        {9, "9"},
        {~0ULL, "18446744073709551615"},
        {UInt128{1, 0}, "18446744073709551616"},
        {kSample, "1512366075204170947332355369683137040"},
        {kMax, "340282366920938463463374607431768211455"},
        {UInt128{0, 10000000000000000000ULL}, "10000000000000000000"},
        {UInt128{5, 0x6bc75e2d63100000ULL}, "100000000000000000000"},  // 10^20: a zero-padded chunk
    };
    for (const Case& c : cases) EXPECT_EQ(ToDecimal(c.value), c.decimal);
}

TEST(UInt128, MultipliesAndDividesWithoutLosingABit) {
    UInt128 product;
    ASSERT_TRUE(MultiplyChecked(kSample, 100, product));
    EXPECT_EQ(ToDecimal(product), "151236607520417094733235536968313704000");
    EXPECT_FALSE(MultiplyChecked(kSample, 1000, product));  // 1.5 * 10^39 > 2^128
    ASSERT_TRUE(MultiplyChecked(UInt128{1, 0}, 512000, product));
    EXPECT_EQ(ToDecimal(product), "9444732965739290427392000");
    EXPECT_FALSE(MultiplyChecked(kMax, 2, product));
    EXPECT_FALSE(MultiplyChecked(UInt128{1ULL << 63, 0}, 2, product));
    ASSERT_TRUE(MultiplyChecked(kMax, 1, product));
    EXPECT_EQ(product, kMax);

    std::uint64_t remainder = 0;
    const UInt128 quotient = DivideWithRemainder(kSample, 512000, remainder);
    EXPECT_EQ(ToDecimal(quotient), "2953839990633146381508506581412");
    EXPECT_EQ(remainder, 193040u);
    // A divisor above 2^63, where the running remainder overflows a word.
    const UInt128 big = DivideWithRemainder(kMax, ~0ULL, remainder);
    EXPECT_EQ(big, (UInt128{1, 1}));
    EXPECT_EQ(remainder, 0u);
}

}  // namespace
}  // namespace cendrix::platform
