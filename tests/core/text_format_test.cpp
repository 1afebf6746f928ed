/*
 * Tests the text helpers the reports are built from: thousands grouping, decimal capacity texts
 * and their 128-bit forms, display-column padding for Chinese labels, the device caption, bus
 * names and trimming. The 128-bit forms must match the 64-bit ones on unit boundaries and on 20000
 * random values, and must stay exact past 2^64.
 */
#include "core/text_format.h"

#include <gtest/gtest.h>

#include <random>

#include "core/device_table.h"

namespace cendrix {
namespace {

TEST(GroupThousands, GroupsFromTheRightAndLeavesFourDigitsAlone) {
    // Grouping starts at five digits: 9999 stays as it is, 10000 becomes 10,000.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {1234, "1234"},
        {9999, "9999"},
        {10000, "10,000"},
        {12345, "12,345"},
        {100000, "100,000"},
        {123456, "123,456"},
        {1234567, "1,234,567"},
        {10240000, "10,240,000"},
        {999999999999, "999,999,999,999"},
        {500107862016, "500,107,862,016"},
        {INT64_MAX, "9,223,372,036,854,775,807"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(GroupThousands(value), QString::fromUtf8(text)) << value;
    }
}

TEST(GroupThousands, NegativeNumbersKeepTheirSignWithoutALeadingSeparator) {
    // The sign comes before the groups, and a six-digit magnitude gets no comma right after the
    // minus.
    EXPECT_EQ(GroupThousands(-12345), QStringLiteral("-12,345"));
    EXPECT_EQ(GroupThousands(-123456), QStringLiteral("-123,456"));
}

TEST(FormatCapacity, UsesDecimalUnitsCutToHundredths) {
    const QLocale c(QLocale::C);
    // The unit switches to KB at 99999 bytes, to MB at 9999999 and to GB at 9999999999, and it
    // stays GB for terabytes. Values are cut to hundredths and trailing zeros dropped: 123456 is
    // 123.456 KB, printed 123.45.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 字节"},
        {512, "512 字节"},
        {99998, "99998 字节"},
        {99999, "99.99 KB"},
        {123456, "123.45 KB"},
        {9999998, "9999.99 KB"},
        {9999999, "9.99 MB"},
        {12345678, "12.34 MB"},
        {9999999999, "9.99 GB"},
        {500107862016, "500.1 GB"},
        {1000204886016, "1000.2 GB"},
        {2000000000000, "2000 GB"},
        {4000787030016, "4000.78 GB"},
        {-5, "-5 字节"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(FormatCapacity(bytes, c), QString::fromUtf8(text)) << bytes;
    }
}

TEST(FormatCapacity, WritesTheLocalesDecimalSeparator) {
    // The decimal separator follows the locale, so German uses a comma.
    EXPECT_EQ(FormatCapacity(500107862016, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("500,1 GB"));
}

using platform::UInt128;

// UInt128 takes the high word first, so {1, 0} is 2^64.
constexpr UInt128 kTwoTo64{1, 0};
constexpr UInt128 kMax128{UINT64_MAX, UINT64_MAX};

// The 128-bit forms must give the 64-bit forms' texts wherever both apply:
// the reports mix them, and a counter must not change its look when it
// crosses 2^63.
TEST(NumberTexts128, AgreeWithThe64BitFormsOnEveryStepBoundary) {
    const QLocale c(QLocale::C);
    const QLocale german(QLocale::German, QLocale::Germany);
    const std::int64_t cases[] = {
        0, 1, 512, 999, 1000, 9999, 10000, 99998, 99999, 100000, 123456, 999999, 1000000,
        9999998, 9999999, 10000000, 12345678, 9999999998, 9999999999, 10000000000,
        500107862016, 1000204886016, 2000000000000, 4000787030016, 1000000000009,
        std::int64_t{1} << 53, (std::int64_t{1} << 53) + 1, 999999999999999999,
        1000000000000000000, INT64_MAX - 1, INT64_MAX,
    };
    for (const std::int64_t value : cases) {
        // Every case is non-negative, so widening keeps the value unchanged.
        const UInt128 wide(static_cast<std::uint64_t>(value));
        EXPECT_EQ(GroupThousands(wide), GroupThousands(value)) << value;
        EXPECT_EQ(FormatCapacity(wide, c), FormatCapacity(value, c)) << value;
        EXPECT_EQ(FormatCapacity(wide, german), FormatCapacity(value, german)) << value;
    }
}

TEST(NumberTexts128, AgreeWithThe64BitFormsOnRandomCounts) {
    // The fixed seed makes the 20000 draws the same on every run.
    std::mt19937_64 random(128);
    const QLocale c(QLocale::C);
    for (int round = 0; round < 20000; ++round) {
        // Every magnitude equally often: a random width, then random bits.
        const int bits = 1 + round % 63;
        const auto value = static_cast<std::int64_t>(random() >> (64 - bits));
        const UInt128 wide(static_cast<std::uint64_t>(value));
        ASSERT_EQ(GroupThousands(wide), GroupThousands(value)) << value;
        ASSERT_EQ(FormatCapacity(wide, c), FormatCapacity(value, c)) << value;
    }
}

TEST(NumberTexts128, WriteCountsPast64BitsExactly) {
    const QLocale c(QLocale::C);
    struct Case {
        UInt128 value;
        const char* grouped;
        const char* capacity;
    };
    // 10000 is grouped, but its capacity text stays in bytes. Past 2^64 the capacity is cut the
    // same way: 2^64 bytes are 18446744073.709... GB, printed 18446744073.7.
    const Case cases[] = {
        {0, "0", "0 字节"},
        {9999, "9999", "9999 字节"},
        {10000, "10,000", "10000 字节"},
        {UInt128(INT64_MAX), "9,223,372,036,854,775,807", "9223372036.85 GB"},
        {UInt128(UINT64_MAX), "18,446,744,073,709,551,615", "18446744073.7 GB"},
        {kTwoTo64, "18,446,744,073,709,551,616", "18446744073.7 GB"},
        {UInt128(1, 1), "18,446,744,073,709,551,617", "18446744073.7 GB"},
        // 10^21 + 19,999,999: 1.9999999 hundredths of a GB, cut to one.
        {UInt128(54, 3875820019704212735u), "1,000,000,000,000,019,999,999", "1000000000000.01 GB"},
        {kMax128, "340,282,366,920,938,463,463,374,607,431,768,211,455", "340282366920938463463374607431.76 GB"},
    };
    for (const Case& k : cases) {
        const std::string decimal = platform::ToDecimal(k.value);
        EXPECT_EQ(GroupThousands(k.value), QString::fromUtf8(k.grouped)) << decimal;
        EXPECT_EQ(FormatCapacity(k.value, c), QString::fromUtf8(k.capacity)) << decimal;
    }
    EXPECT_EQ(FormatCapacity(kMax128, QLocale(QLocale::German, QLocale::Germany)),
              QStringLiteral("340282366920938463463374607431,76 GB"));
}

TEST(PadToColumns, CountsChineseCharactersAsTwoColumns) {
    // Each Chinese character counts as two columns, so 温度: is 2 + 2 + 1 = 5.
    EXPECT_EQ(DisplayColumns(QStringLiteral("温度:")), 5);
    EXPECT_EQ(DisplayColumns(QStringLiteral("NVMe 版本:")), 10);
    EXPECT_EQ(DisplayColumns(QStringLiteral("（，）")), 6);  // full-width punctuation
    // A character beyond the BMP is two UTF-16 units but one wide character, so it counts two
    // columns, not four.
    EXPECT_EQ(DisplayColumns(QString::fromUtf8("\xF0\xA0\x80\x80")), 2);  // beyond the BMP: one wide character
    EXPECT_EQ(PadToColumns(QStringLiteral("温度:"), 8), QStringLiteral("温度:   "));
    // Padding never cuts: a label already at or past the width comes back unchanged.
    EXPECT_EQ(PadToColumns(QStringLiteral("PCI 厂商 ID:"), 12), QStringLiteral("PCI 厂商 ID:"));
    EXPECT_EQ(PadToColumns(QStringLiteral("严重警告:"), 4), QStringLiteral("严重警告:"));
}

TEST(DeviceCaption, JoinsTheEntrysPiecesWithTheirBlanks) {
    TDeviceTables table;
    // The caption uses DeviceNumber, not the table index, so entry 2 shows as [1].
    TDeviceTable& e = table[2];
    e.DeviceNumber = 1;
    e.IdentifyData.Model = QStringLiteral(" ABC");  // vendor-less models begin with a blank
    e.IdentifyData.FW = QStringLiteral("1.0");
    // The serial does not appear in the caption.
    e.IdentifyData.SN = QStringLiteral("not shown");
    e.IdentifyData.LBA = 976773168;
    e.IdentifyData.SectorSize = 512;
    // The model's leading blank makes two blanks after [1], and 976773168 sectors of 512 bytes
    // give 500.1 GB.
    EXPECT_EQ(DeviceCaption(table, 2, QLocale(QLocale::C)),
              QStringLiteral("[1]  ABC    1.0    [500.1 GB]    (976773168 512-字节扇区)"));
}

TEST(BusTypeName, NamesTheKnownCodesAndCallsTheRestUnknown) {
    // 0, 16, 18 to 199 and 202 are unknown, while 200 and 201 are named.
    const std::pair<std::int64_t, const char*> cases[] = {
        {1, "SCSI"}, {2, "ATAPI"}, {3, "ATA"}, {4, "IEEE 1394"}, {5, "SSA"}, {6, "FIBRE"},
        {7, "USB"}, {8, "RAID"}, {9, "ISCSI"}, {10, "SAS"}, {11, "SATA"}, {12, "SD"},
        {13, "MMC"}, {14, "VIRTUAL"}, {15, "FBVIRTUAL"}, {200, "IMAGE"}, {201, "FLASH"},
        {17, "NVMe"},
        {0, "未知"}, {16, "未知"}, {18, "未知"}, {199, "未知"}, {202, "未知"},
        // Only the low 32 bits select the name.
        {(std::int64_t{1} << 32) | 11, "SATA"},
    };
    for (const auto& [code, name] : cases) {
        EXPECT_EQ(BusTypeName(code), QString::fromUtf8(name)) << code;
    }
}

TEST(TrimControl, RemovesControlCharactersAndBlanksAtTheEndsOnly) {
    // The leading NUL and tab and the trailing blank, CR, LF and 0x1F go, while the NUL inside
    // stays.
    const QString text = QString(QChar(0)) + QStringLiteral("\t A\0B C \r\n") + QChar(0x1F);
    EXPECT_EQ(TrimControl(text), QStringLiteral("A\0B C"));
    EXPECT_EQ(TrimControl(QStringLiteral("    ")), QString());
    // TrimBlanks removes spaces only and keeps the tab.
    EXPECT_EQ(TrimBlanks(QStringLiteral(" \tC: D: ")), QStringLiteral("\tC: D:"));
}

}  // namespace
}  // namespace cendrix
