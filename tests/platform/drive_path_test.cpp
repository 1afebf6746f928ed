/*
 * Checks the mapping between physical drive numbers and device paths. PhysicalDrivePath writes a
 * number into the path, and ParsePhysicalDrivePath reads it back only from the canonical spelling
 * and only up to 999. HasPhysicalDrivePrefix says whether a path starts with the drive prefix, and
 * ParseCanonicalDecimal takes bare digits up to a given maximum. The prefix is matched without
 * regard to case for ASCII letters only, while the number must be plain decimal with no leading
 * zero.
 */
#include "platform/drive_path.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/text_codec.h"

namespace cendrix::platform {
namespace {

// The whole 32-bit range is written, up to 4294967295, with no padding or separators.
TEST(PhysicalDrivePath, WritesTheNumberInDecimal) {
    EXPECT_EQ(PhysicalDrivePath(0), u"\\\\.\\PhysicalDrive0");
    EXPECT_EQ(PhysicalDrivePath(7), u"\\\\.\\PhysicalDrive7");
    EXPECT_EQ(PhysicalDrivePath(10), u"\\\\.\\PhysicalDrive10");
    EXPECT_EQ(PhysicalDrivePath(255), u"\\\\.\\PhysicalDrive255");
    EXPECT_EQ(PhysicalDrivePath(4294967295u), u"\\\\.\\PhysicalDrive4294967295");
}

// Every number from 0 to 999 must survive a write and a read; 1000 is the first that is written
// but not read.
TEST(PhysicalDrivePath, EveryNumberOfUpToThreeDigitsReadsBack) {
    for (std::uint32_t n = 0; n <= 999; ++n) {
        ASSERT_EQ(ParsePhysicalDrivePath(PhysicalDrivePath(n)), n) << n;
    }
    // A path the writer can make but no disk is read from.
    EXPECT_EQ(ParsePhysicalDrivePath(PhysicalDrivePath(1000)), std::nullopt);
}

// Each case checks the prefix answer and the parsed number apart: a path can carry the prefix and
// still not parse, as with leading zeros, signs, spaces, trailing text or non-ASCII digits.
TEST(PhysicalDrivePath, ReadsOnlyTheCanonicalSpelling) {
    struct Case {
        std::u16string path;
        std::optional<std::uint32_t> number;
        bool prefix;
    };
    // The case with the NUL passes its length, 19, so the NUL after the 1 stays part of the string
    // instead of ending it.
    const Case cases[] = {
        {u"\\\\.\\physicaldrive2", 2, true},
        {u"\\\\.\\PHYSICALDRIVE12", 12, true},
        {u"\\\\.\\pHySiCaLdRiVe999", 999, true},
        {u"\\\\.\\PhysicalDrive", std::nullopt, true},
        {u"\\\\.\\PhysicalDrive00", std::nullopt, true},
        {u"\\\\.\\PhysicalDrive01", std::nullopt, true},
        {u"\\\\.\\PhysicalDrive1000", std::nullopt, true},
        {u"\\\\.\\PhysicalDrive4294967296", std::nullopt, true},   // 0 in 32 bits
        {u"\\\\.\\PhysicalDrive18446744073709551617", std::nullopt, true},
        {u"\\\\.\\PhysicalDrive-1", std::nullopt, true},
        {u"\\\\.\\PhysicalDrive+1", std::nullopt, true},
        {u"\\\\.\\PhysicalDrive 1", std::nullopt, true},
        {u"\\\\.\\PhysicalDrive1 ", std::nullopt, true},
        {u"\\\\.\\PhysicalDrive1\n", std::nullopt, true},
        {u"\\\\.\\PhysicalDrive0x1", std::nullopt, true},
        {u"\\\\.\\PhysicalDrive1x", std::nullopt, true},
        {std::u16string(u"\\\\.\\PhysicalDrive1\0", 19), std::nullopt, true},
        {u"\\\\.\\PhysicalDrive\uFF11", std::nullopt, true},            // a full-width digit
        {u"\\\\.\\PhysicalDrive\u0661", std::nullopt, true},            // an Arabic-Indic digit
        {u"\\\\.\\Phys\u0130calDrive1", std::nullopt, false},          // no folding beyond ASCII
        {u"\\\\.\\PhysicalDriv", std::nullopt, false},
        {u"\\\\?\\PhysicalDrive1", std::nullopt, false},
        {u"\\\\.\\C:", std::nullopt, false},
        {u"PhysicalDrive1", std::nullopt, false},
        {u"", std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Converted to UTF-8 only to show the failing path in the test output.
        const std::string shown = Utf16ToUtf8(c.path);
        EXPECT_EQ(HasPhysicalDrivePrefix(c.path), c.prefix) << shown;
        EXPECT_EQ(ParsePhysicalDrivePath(c.path), c.number) << shown;
    }
}

// Disk numbers and seeds: the bounds hold exactly, and nothing wraps.
TEST(CanonicalDecimal, TakesOnlyPlainDigitsUpToTheMaximum) {
    // The largest 64-bit value, so the cases reach the bound where one more would wrap.
    constexpr std::uint64_t kMax = 18446744073709551615ULL;
    const struct Case {
        std::u16string text;
        std::uint64_t maximum;
        std::optional<std::uint64_t> number;
    } cases[] = {
        {u"0", 255, 0},
        {u"255", 255, 255},
        {u"256", 255, std::nullopt},
        {u"7", 5, std::nullopt},  // one digit above a maximum below 9
        {u"5", 5, 5},
        {u"0", 0, 0},
        {u"1", 0, std::nullopt},
        {u"18446744073709551615", kMax, kMax},
        {u"18446744073709551616", kMax, std::nullopt},
        {u"99999999999999999999", kMax, std::nullopt},
        {u"00", 255, std::nullopt},
        {u"01", 255, std::nullopt},
        {u"+1", 255, std::nullopt},
        {u"-0", 255, std::nullopt},
        {u" 1", 255, std::nullopt},
        {u"1 ", 255, std::nullopt},
        {u"", 255, std::nullopt},
        {u"\uFF11", 255, std::nullopt},
    };
    // A value exactly at the maximum is taken and one above it is refused; leading zeros other
    // than a lone 0, signs, spaces and empty text are refused whatever the maximum.
    for (const Case& c : cases) {
        EXPECT_EQ(ParseCanonicalDecimal(c.text, c.maximum), c.number) << Utf16ToUtf8(c.text) << " <= " << c.maximum;
    }
}

}  // namespace
}  // namespace cendrix::platform
