#include "platform/drive_path.h"

namespace cendrix::platform {

namespace {

constexpr std::u16string_view kPrefix = u"\\\\.\\PhysicalDrive";
constexpr std::size_t kMaxDigits = 3;

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

std::u16string PhysicalDrivePath(std::uint32_t number) {
    std::u16string digits;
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

std::optional<std::uint32_t> ParsePhysicalDrivePath(std::u16string_view path) {
    if (!HasPhysicalDrivePrefix(path)) return std::nullopt;
    const std::u16string_view digits = path.substr(kPrefix.size());
    if (digits.empty() || digits.size() > kMaxDigits || (digits.size() > 1 && digits[0] == u'0')) {
        return std::nullopt;
    }
    std::uint32_t number = 0;
    for (const char16_t c : digits) {
        if (!IsDigit(c)) return std::nullopt;
        number = number * 10 + static_cast<std::uint32_t>(c - u'0');
    }
    return number;
}

}  // namespace cendrix::platform
