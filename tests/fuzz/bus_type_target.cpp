// The bus rule of the Linux backend. The input is five lines: the resolved
// device path, the kernel name, the MMC type, the ATA link speed and the
// SCSI host driver (missing lines are empty).
#include <algorithm>
#include <array>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "platform/linux/bus_type.h"

namespace cendrix::fuzz {

namespace lb = platform::linux_backend;

int FuzzBusType(const std::uint8_t* data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    std::array<std::string_view, 5> fields{};
    for (std::string_view& field : fields) {
        const std::size_t newline = rest.find('\n');
        field = rest.substr(0, newline);
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    }
    const std::string_view path = fields[0];
    const std::string_view name = fields[1];

    const std::uint8_t bus = lb::BusTypeFromSysfs(path, name, lb::BusHints{fields[2], fields[3], fields[4]});
    constexpr std::array<std::uint8_t, 14> kCodes{lb::kBusUnknown, lb::kBusScsi, lb::kBusAta, lb::kBus1394,
                                                  lb::kBusFibre, lb::kBusUsb, lb::kBusIscsi, lb::kBusSas,
                                                  lb::kBusSata, lb::kBusSd, lb::kBusMmc, lb::kBusVirtual,
                                                  lb::kBusFileBackedVirtual, lb::kBusNvme};
    Check(std::find(kCodes.begin(), kCodes.end(), bus) != kCodes.end(), "the bus is one of the known codes");
    if (name.starts_with("loop")) Check(bus == lb::kBusFileBackedVirtual, "a loop device is file-backed");

    const int port = lb::AtaPortNumber(path);
    Check(port >= -1, "a port number or -1");
    if (port >= 0) Check(path.find("ata") != std::string_view::npos, "a port comes from an ataN element");
    if (bus == lb::kBusAta || bus == lb::kBusSata) {
        Check(path.find("ata") != std::string_view::npos, "the ATA buses come from a libata path");
    }
    return 0;
}

}  // namespace cendrix::fuzz
