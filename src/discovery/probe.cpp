#include "discovery/probe.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

#include "core/logs.h"
#include "core/text_format.h"
#include "platform/control_codes.h"
#include "platform/nvme_data.h"
#include "platform/storage_records.h"

namespace cendrix {
namespace {

using platform::StorageApi;
using WorkBuffer = std::array<std::uint8_t, 512>;

QString StatusText(bool ok) { return ok ? QStringLiteral("-1") : QStringLiteral("0"); }

// What a disk's adapter is taken to be when it does not answer: a flash
// drive's bus with 64 KiB transfers.
constexpr platform::AdapterDescriptor kSilentAdapter{
    .maxTransferBytes = 65536, .maxPhysicalPages = 1, .alignmentMask = 1, .busType = 201};

QString Latin1(const std::string& bytes) {
    return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString HexDump(const WorkBuffer& buffer) {
    QString dump = QStringLiteral("缓冲区:    ") + QStringLiteral("512") + QStringLiteral(" 字节") +
                   QLatin1Char('\n');
    for (std::size_t i = 0; i < buffer.size(); ++i) {
        dump += QStringLiteral(" %1").arg(buffer[i], 2, 16, QLatin1Char('0')).toUpper();
        if ((i + 1) % 16 == 0) dump += QLatin1Char('\n');
    }
    return dump;
}

bool IsDigitOrLatinLetterOrNul(QChar c) {
    const char16_t u = c.unicode();
    return u == 0 || (u >= '0' && u <= '9') || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
}

QChar HexByte(const QString& text, qsizetype high, qsizetype low) {
    const QString pair = QString(text[high]) + text[low];
    return QChar(static_cast<char16_t>(pair.toUInt(nullptr, 16)));
}

// Identify Controller of an NVMe disk, asked as Windows asks it: the
// protocol-specific property query of the adapter. Nothing when the query
// fails or its answer does not hold the whole page.
std::optional<platform::NvmeIdentifyController> NvmeController(StorageApi& storage,
                                                               platform::Handle handle) {
    std::vector<std::uint8_t> buffer =
        platform::WriteProtocolQuery(platform::NvmeIdentifyQuery(platform::kNvmeCnsController, 0));
    std::uint32_t returned = 0;
    const auto size = static_cast<std::uint32_t>(buffer.size());
    if (!storage.DeviceIoControl(handle, platform::kIoctlStorageQueryProperty, buffer.data(), size,
                                 buffer.data(), size, &returned)) {
        return std::nullopt;
    }
    const auto answer =
        platform::ReadProtocolDataAnswer(buffer.data(), std::min<std::size_t>(returned, buffer.size()));
    if (!answer) return std::nullopt;
    return platform::DecodeNvmeIdentifyController(answer->data.data(), answer->data.size());
}

}  // namespace

QString RepairHexSerial(const QString& serial, Logs& logs) {
    logs.AddDebugLog(QStringLiteral("正在执行 WinXP SN trick..."));
    QString t = serial.toUpper();
    t.replace(QLatin1Char('_'), QLatin1Char('2'));
    t.replace(QLatin1Char(' '), QLatin1Char('2'));
    if (t.size() != 40) return serial;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'A' && u <= 'F'))) return serial;
    }
    // Each group of four digits holds two characters; step 1 reads them as
    // two bytes in swapped order, step 2 also swaps the digits of each byte.
    logs.AddDebugLog(QStringLiteral("步骤 1..."));
    QString result;
    for (qsizetype k = 0; k < 10; ++k) {
        result += HexByte(t, 4 * k + 2, 4 * k + 3);
        result += HexByte(t, 4 * k, 4 * k + 1);
    }
    bool plain = true;
    for (QChar c : result) plain = plain && IsDigitOrLatinLetterOrNul(c);
    if (!plain) {
        logs.AddDebugLog(QStringLiteral("步骤 2..."));
        result.clear();
        for (qsizetype k = 0; k < 10; ++k) {
            result += HexByte(t, 4 * k + 3, 4 * k + 2);
            result += HexByte(t, 4 * k + 1, 4 * k);
        }
    }
    return TrimControl(result);
}

bool DetectIDESlave(StorageApi& storage, platform::Handle handle) {
    std::array<std::uint8_t, 28> version{};
    std::uint32_t returned = 0;
    if (storage.DeviceIoControl(handle, platform::kSmartGetVersion, nullptr, 0, version.data(),
                                static_cast<std::uint32_t>(version.size()), &returned)) {
        // bIDEDeviceMap: bits 1, 3, 5 and 7 mark the slaves of the two channels.
        const auto answer = platform::ReadSmartVersion(version.data(), version.size());
        return answer && (answer->ideDeviceMap & 0xAA) != 0;
    }
    WorkBuffer inquiry{};
    if (storage.DeviceIoControl(handle, platform::kIoctlScsiGetInquiryData, nullptr, 0,
                                inquiry.data(), static_cast<std::uint32_t>(inquiry.size()), &returned)) {
        // With one bus, offset 13 is the first device's TargetId.
        return (inquiry[13] & 1) != 0;
    }
    return false;
}

Result<ProbeStatus, QString> ProbeDevice(StorageApi& storage, Logs& logs, platform::Handle handle,
                                         TIdentifyDeviceData& record) {
    TIdentifyDeviceData local;
    WorkBuffer buffer{};
    std::uint32_t returned = 0;
    const auto size = static_cast<std::uint32_t>(buffer.size());

    // Geometry: the sector size. A failure with error code 0 counts as a
    // sector size of 0. Each answer is read from the whole buffer, whatever
    // count came back; an answer too short to read would count as none.
    logs.AddDebugLog(QStringLiteral("正在获取几何图形..."));
    bool ok = storage.DeviceIoControl(handle, platform::kIoctlDiskGetDriveGeometry, buffer.data(),
                                      size, buffer.data(), size, &returned);
    if (!ok && storage.GetLastError() != 0) return ProbeStatus::NotIdentified;
    logs.AddDebugLog(QStringLiteral("完成 ") + StatusText(ok));
    const auto geometry = platform::ReadDiskGeometry(buffer.data(), buffer.size());
    const std::int64_t reportedSectorSize = ok && geometry ? geometry->bytesPerSector : 0;
    logs.AddDebugLog(QStringLiteral("扇区大小 =        ") + QString::number(reportedSectorSize));

    // Length in bytes.
    buffer.fill(0);
    logs.AddDebugLog(QStringLiteral("正在获取磁盘长度..."));
    ok = storage.DeviceIoControl(handle, platform::kIoctlDiskGetLengthInfo, buffer.data(), size,
                                 buffer.data(), size, &returned);
    if (!ok) {
        const std::uint32_t error = storage.GetLastError();
        if (error != 0) {
            logs.AddDebugLog(QStringLiteral("访问设备时出错: ") +
                             QString::fromStdU16String(storage.FormatMessageW(error)));
            return ProbeStatus::NotIdentified;
        }
    }
    logs.AddDebugLog(QStringLiteral("完成 ") + StatusText(ok));
    // The Length is a signed 64-bit number: one with the top bit set is no
    // length, and would give the table a negative sector count.
    const auto lengthAnswer = platform::ReadLength(buffer.data(), buffer.size());
    const bool lengthValid =
        ok && lengthAnswer && *lengthAnswer <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const std::int64_t length = lengthValid ? static_cast<std::int64_t>(*lengthAnswer) : 0;
    logs.AddDebugLog(QStringLiteral("介质 \"长度\" =        ") + QString::number(length));

    // Adapter: bus type and transfer limit, with defaults when it is silent.
    const auto adapterQuery = platform::WritePropertyQuery({platform::kStorageAdapterProperty, 0});
    platform::AdapterDescriptor adapter = kSilentAdapter;
    buffer.fill(0);
    logs.AddDebugLog(QStringLiteral("正在查询存储属性 (适配器)..."));
    if (storage.DeviceIoControl(handle, platform::kIoctlStorageQueryProperty, adapterQuery.data(),
                                static_cast<std::uint32_t>(adapterQuery.size()), buffer.data(), size,
                                &returned)) {
        logs.AddDebugLog(QStringLiteral("完成 ") + StatusText(true));
        adapter = platform::ReadAdapterDescriptor(buffer.data(), buffer.size()).value_or(kSilentAdapter);
    } else {
        logs.AddDebugLog(QStringLiteral("跳过 ") + StatusText(false));
    }

    // Device descriptor: identity texts and the removable flag.
    const auto deviceQuery = platform::WritePropertyQuery({platform::kStorageDeviceProperty, 0});
    buffer.fill(0);
    logs.AddDebugLog(QStringLiteral("正在查询存储属性 (设备)..."));
    ok = storage.DeviceIoControl(handle, platform::kIoctlStorageQueryProperty, deviceQuery.data(),
                                 static_cast<std::uint32_t>(deviceQuery.size()), buffer.data(), size,
                                 &returned);
    if (!ok) {
        const std::uint32_t error = storage.GetLastError();
        if (error != 0) {
            return Failure{QStringLiteral("访问设备时出错: ") +
                           QString::fromStdU16String(storage.FormatMessageW(error))};
        }
    }
    logs.AddDebugLog(QStringLiteral("完成 ") + StatusText(ok));
    // 512 bytes as 32 lines of hex: worth building only for a debug log.
    if (logs.DebugOn()) logs.AddDebugLog(HexDump(buffer));

    logs.AddDebugLog(QStringLiteral("正在解析数据..."));
    const platform::DeviceDescriptor descriptor =
        platform::ReadDeviceDescriptor(buffer.data(), buffer.size()).value_or(platform::DeviceDescriptor{});
    const QString vendor = TrimControl(Latin1(descriptor.texts.vendor)) + QLatin1Char(' ');
    const QString product = TrimControl(Latin1(descriptor.texts.product));
    const QString revision = TrimControl(Latin1(descriptor.texts.revision));
    logs.AddDebugLog(QStringLiteral("供应商 ID:   ") + vendor);
    logs.AddDebugLog(QStringLiteral("产品 ID:     ") + product);
    logs.AddDebugLog(QStringLiteral("产品修订版:           ") + revision);

    // The storage layer hands the serial over in ATA byte order: swap every
    // pair back. NULs inside stay; the trim takes those at the ends.
    std::array<std::uint8_t, 512> serialBytes{};
    const std::string& rawSerial = descriptor.texts.serial;
    std::copy(rawSerial.begin(), rawSerial.end(), serialBytes.begin());
    QString serial;
    for (std::size_t k = 0; k < serialBytes.size() / 2; ++k) {
        serial += QChar(static_cast<char16_t>(serialBytes[2 * k + 1]));
        serial += QChar(static_cast<char16_t>(serialBytes[2 * k]));
    }
    serial = TrimControl(serial);
    logs.AddDebugLog(QStringLiteral("序列号:          ") + serial);

    const std::int64_t sectorCount = reportedSectorSize < 512 ? 0 : length / reportedSectorSize;
    logs.AddDebugLog(QStringLiteral("扇区:      ") + QString::number(sectorCount));
    logs.AddDebugLog(QStringLiteral("扇区大小:       ") + QString::number(reportedSectorSize));

    const bool removable = descriptor.removable;
    local.BusType = adapter.busType;
    if (local.BusType == 3 || local.BusType == 11) {
        local.IsIDESlave = DetectIDESlave(storage, handle) ? 1 : 0;
    }
    local.RemovableMedia = removable;

    const std::int64_t sectorSize = std::max<std::int64_t>(reportedSectorSize, 512);
    const std::int64_t maxTransfer = adapter.maxTransferBytes;
    local.MaximumSectorsTransfer = std::min<std::int64_t>(maxTransfer / sectorSize, 250);
    logs.AddDebugLog(QStringLiteral("最大传输:        ") + QString::number(local.MaximumSectorsTransfer));

    local.LBA = sectorCount;
    local.SectorSize = sectorSize;
    local.Model = TrimControl(vendor) + QLatin1Char(' ') + product;
    if (TrimControl(local.Model).isEmpty()) local.Model = QStringLiteral("存储设备");
    local.FW = revision.isEmpty() ? QStringLiteral("0000") : revision;
    if (serial.size() == 40) serial = RepairHexSerial(serial, logs);
    local.SN = TrimControl(serial).isEmpty() ? QStringLiteral("000000") : serial;

    // An NVMe disk names itself in its Identify Controller data: the full
    // model, serial and firmware, where the device descriptor may carry a
    // shortened or vendor-prefixed form. A text the page leaves empty, or a
    // page that cannot be had, keeps what the descriptor said.
    if (local.BusType == platform::kBusTypeNvme) {
        logs.AddDebugLog(QStringLiteral("正在读取 NVMe 控制器标识..."));
        const auto controller = NvmeController(storage, handle);
        logs.AddDebugLog(QStringLiteral("完成 ") + StatusText(controller.has_value()));
        if (controller) {
            const QString model = TrimControl(Latin1(controller->model));
            const QString nvmeSerial = TrimControl(Latin1(controller->serial));
            const QString firmware = TrimControl(Latin1(controller->firmware));
            if (!model.isEmpty()) local.Model = model;
            if (!nvmeSerial.isEmpty()) local.SN = nvmeSerial;
            if (!firmware.isEmpty()) local.FW = firmware;
            logs.AddDebugLog(QStringLiteral("NVMe 型号:       ") + local.Model);
            logs.AddDebugLog(QStringLiteral("NVMe 序列号:     ") + local.SN);
            logs.AddDebugLog(QStringLiteral("NVMe 固件:       ") + local.FW);
        }
    }

    record = local;
    return ProbeStatus::Identified;
}

}  // namespace cendrix
