/*
 * Builds and reads back \\.\PhysicalDriveN paths. Writing puts N's decimal digits after the
 * prefix. Reading accepts the prefix in any ASCII case, followed by a canonical decimal of at most
 * 999, so rebuilding a parsed path gives the same text apart from letter case.
 */
#include "platform/drive_path.h"

namespace cendrix::platform {

namespace {

constexpr std::u16string_view kPrefix = u"\\\\.\\PhysicalDrive";
constexpr std::uint64_t kMaxNumber = 999;  // three digits at most

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::u16string PhysicalDrivePath(std::uint32_t number) {
    std::u16string digits;
    // The do/while makes 0 give "0". Each digit is inserted in front, so 42 gives "2" and then
    // "42".
    do {
        digits.insert(digits.begin(), static_cast<char16_t>(u'0' + number % 10));
        number /= 10;
    } while (number != 0);
    return std::u16string(kPrefix) + digits;
}

bool HasPhysicalDrivePrefix(std::u16string_view path) {
    if (path.size() < kPrefix.size()) return false;
    for (std::size_t i = 0; i < kPrefix.size(); ++i) {
        if (FoldAscii(path[i]) != FoldAscii(kPrefix[i])) return false;
    }
    return true;
}

std::optional<std::uint64_t> ParseCanonicalDecimal(std::u16string_view text, std::uint64_t maximum) {
    if (text.empty() || (text.size() > 1 && text[0] == u'0')) return std::nullopt;
    std::uint64_t number = 0;
    for (const char16_t c : text) {
        if (!IsDigit(c)) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - u'0');
        // The bound is tested before multiplying, so number*10+digit never passes maximum or
        // wraps. With maximum 999, 99 followed by 9 passes because 99 <= (999-9)/10, while 100
        // followed by any digit fails. The digit > maximum test keeps maximum - digit from
        // wrapping.
        if (digit > maximum || number > (maximum - digit) / 10) return std::nullopt;
        number = number * 10 + digit;
    }
    return number;
}

std::optional<std::uint32_t> ParsePhysicalDrivePath(std::u16string_view path) {
    if (!HasPhysicalDrivePrefix(path)) return std::nullopt;
    const auto number = ParseCanonicalDecimal(path.substr(kPrefix.size()), kMaxNumber);
    if (!number) return std::nullopt;
    return static_cast<std::uint32_t>(*number);
}

}  // namespace cendrix::platform
