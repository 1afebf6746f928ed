// The sysfs texts the Linux backend reads: a "dev" attribute, and the VPD
// pages 0x80 (serial) and 0x89 (ATA information, with IDENTIFY data) with
// the identity texts of that data. The input is handed to each as it is.
#include <algorithm>
#include <string>

#include "fuzz/check.h"
#include "fuzz/fakes.h"
#include "fuzz/targets.h"
#include "platform/linux/storage_records.h"
#include "platform/linux/sysfs.h"

namespace cendrix::fuzz {

namespace lb = platform::linux_backend;

namespace {

// Space, tab, newline and NUL; a trimmed serial starts and ends with none of them.
bool Blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\0'; }

// Whenever ParseDevNumbers accepts, the text must be only digits and a single colon, with no
// newline or sign; printing the pair in decimal and parsing it again must give it back, e.g. "8:1"
// gives 8 and 1, printed again as "8:1".
void CheckDevNumbers(const std::string& text) {
    const auto dev = lb::ParseDevNumbers(text);
    if (!dev) return;
    Check(std::count(text.begin(), text.end(), ':') == 1 &&
              std::all_of(text.begin(), text.end(), [](char c) { return c == ':' || (c >= '0' && c <= '9'); }),
          "a device number is digits, a colon and digits");
    const auto again = lb::ParseDevNumbers(std::to_string(dev->major) + ":" + std::to_string(dev->minor));
    Check(again && again->major == dev->major && again->minor == dev->minor, "a device number reads back");
}

void CheckVpd80(const std::string& page) {
    const std::string serial = lb::SerialFromVpd80(page);
    // Byte 1 holds the page code, and bytes 2 and 3 hold the page length, big-endian; a page
    // shorter than 4 bytes or of another code must give an empty serial.
    if (page.size() < 4 || static_cast<unsigned char>(page[1]) != 0x80) {
        Check(serial.empty(), "another page gives no serial");
        return;
    }
    const std::size_t length = (static_cast<unsigned char>(page[2]) << 8) | static_cast<unsigned char>(page[3]);
    // The serial is bounded by the stated length and by the bytes after the 4-byte header: a
    // 100-byte page stating length 16 allows at most 16 bytes.
    Check(serial.size() <= std::min(length, page.size() - 4), "the serial lies inside the page's length");
    Check(serial.empty() || page.find(serial, 4) != std::string::npos, "the serial is part of the page");
    Check(serial.empty() || (!Blank(serial.front()) && !Blank(serial.back())), "the serial is trimmed");
}

void CheckVpd89(const std::string& page) {
    Sector sector{};
    const bool found = lb::IdentifyFromVpd89(page, sector.data());
    // 572 is the 60-byte offset plus the 512-byte IDENTIFY sector; a shorter page, or another page
    // code, is refused.
    Check(found == (page.size() >= 572 && static_cast<unsigned char>(page[1]) == 0x89),
          "page 0x89 with its whole IDENTIFY data is taken");
    if (!found) return;
    Check(std::equal(sector.begin(), sector.end(), page.begin() + 60,
                     [](std::uint8_t a, char b) { return a == static_cast<unsigned char>(b); }),
          "the IDENTIFY data lies at offset 60");
    const platform::DeviceTexts texts = lb::TextsFromIdentify(sector.data());
    // The vendor stays empty from IDENTIFY data, and the product, revision and serial are bounded
    // by 40, 8 and 20 characters.
    Check(texts.vendor.empty() && texts.product.size() <= 40 && texts.revision.size() <= 8 && texts.serial.size() <= 20,
          "the identity texts are no longer than their words");
    Sector swapped = sector;
    // Applied twice, the order restore must give back the original sector, so it only swaps and
    // never changes a byte's value.
    lb::RestoreIdentifyTextOrder(swapped.data());
    lb::RestoreIdentifyTextOrder(swapped.data());
    Check(swapped == sector, "restoring the text order twice changes nothing");
}

}  // namespace

int FuzzSysfsText(const std::uint8_t* data, std::size_t size) {
    // The input, NULs included, becomes one string handed unchanged to each of the three checks.
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckDevNumbers(text);
    CheckVpd80(text);
    CheckVpd89(text);
    return 0;
}

}  // namespace cendrix::fuzz
