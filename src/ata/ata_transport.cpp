#include "ata/ata_transport.h"

#include <algorithm>
#include <vector>

#include "platform/control_codes.h"
#include "platform/miniport_identify.h"

namespace cendrix {

namespace {

using platform::IdeRegisters;
using platform::StorageApi;

constexpr std::uint32_t kSectorSize = platform::kAtaSectorSize;
// The answer room each request offers: a status-only answer, a sector answer
// with room to spare for drivers that pad it, and the identify answer of
// exactly header plus sector.
constexpr std::uint32_t kNoDataAnswerSize = 527;
constexpr std::uint32_t kSectorAnswerSize = 1039;
constexpr std::uint32_t kIdentifyAnswerSize = platform::kSendCmdOutSize;  // 528
constexpr std::uint32_t kVersionAnswerSize = 28;  // GETVERSIONINPARAMS and room to spare
// A command without input data is sent without the record's data byte.
constexpr auto kCommandRequestSize = static_cast<std::uint32_t>(platform::kSendCmdInHeaderSize);  // 32
constexpr auto kCommandRecordSize = static_cast<std::uint32_t>(platform::kSendCmdInSize);         // 33
constexpr auto kMiniportBufferSize = static_cast<std::uint32_t>(platform::kMiniportIdentifySize);  // 572

constexpr std::uint8_t kSmartCommand = 0xB0;
constexpr std::uint8_t kIdentifyCommand = 0xEC;
constexpr std::uint8_t kSmartReadData = 0xD0;
constexpr std::uint8_t kSmartEnable = 0xD8;
constexpr std::uint8_t kSmartDisable = 0xD9;

IdeRegisters SmartRegisters(std::uint8_t subcommand, std::uint8_t drive) {
    return IdeRegisters{subcommand, 0x01, 0x01, 0x4F, 0xC2, DriveHeadFor(drive), kSmartCommand};
}

IdeRegisters IdentifyRegisters(std::uint8_t drive) {
    return IdeRegisters{0, 1, 1, 0, 0, DriveHeadFor(drive), kIdentifyCommand};
}

// A drive number whose drive/head value would not fit a byte would address
// some other device; such a command is not sent at all.
bool DriveAddressable(std::uint8_t drive) { return drive <= kMaxAtaDrive; }

bool SectorCommand(StorageApi& storage, platform::Handle handle, std::uint32_t code,
                   std::uint8_t drive, const IdeRegisters& registers, AtaSector& data) {
    if (!DriveAddressable(drive)) return false;
    const auto request = platform::WriteSendCmdIn({kSectorSize, registers, drive});
    std::array<std::uint8_t, kSectorAnswerSize> answer{};
    std::uint32_t returned = 0;
    if (!storage.DeviceIoControl(handle, code, request.data(), kCommandRequestSize, answer.data(),
                                 kSectorAnswerSize, &returned)) {
        return false;
    }
    // A count beyond the buffer cannot be trusted to say where the sector lies.
    if (returned < kSectorSize || returned > kSectorAnswerSize) return false;
    // The sector is the last 512 bytes that came back: after the 16-byte
    // header in the standard answer, at the start from a driver that hands
    // back the bare sector.
    std::copy_n(answer.begin() + (returned - kSectorSize), kSectorSize, data.begin());
    return true;
}

bool IdentifyThroughSmart(StorageApi& storage, platform::Handle handle, std::uint8_t drive,
                          AtaSector& data) {
    std::array<std::uint8_t, kVersionAnswerSize> version{};
    std::uint32_t returned = 0;
    if (!storage.DeviceIoControl(handle, platform::kSmartGetVersion, nullptr, 0, version.data(),
                                 kVersionAnswerSize, &returned)) {
        return false;
    }
    // The drive is named by the DEV bit of drive/head alone here.
    const auto request = platform::WriteSendCmdIn({kSectorSize, IdentifyRegisters(drive), 0});
    std::array<std::uint8_t, kIdentifyAnswerSize> answer{};
    if (!storage.DeviceIoControl(handle, platform::kSmartRcvDriveData, request.data(),
                                 kCommandRecordSize, answer.data(), kIdentifyAnswerSize, &returned)) {
        return false;
    }
    // Drivers differ in the count they report; the whole answer buffer is
    // read, and whatever did not come back reads as the zeros it started with.
    const auto out = platform::ReadSendCmdOut(answer.data(), answer.size());
    if (!out) return false;
    std::copy_n(out->data.begin(), kSectorSize, data.begin());
    return true;
}

bool IdentifyThroughMiniport(StorageApi& storage, platform::Handle handle, std::uint8_t drive,
                             AtaSector& data) {
    // One buffer takes the request in and the answer out.
    std::vector<std::uint8_t> buffer =
        platform::WriteMiniportIdentify({kSectorSize, IdentifyRegisters(drive), drive});
    std::uint32_t returned = 0;
    if (!storage.DeviceIoControl(handle, platform::kIoctlScsiMiniport, buffer.data(),
                                 kMiniportBufferSize, buffer.data(), kMiniportBufferSize, &returned)) {
        return false;
    }
    const auto out =
        platform::ReadMiniportIdentifyAnswer(buffer.data(), std::min<std::size_t>(returned, buffer.size()));
    if (!out) return false;
    std::copy_n(out->data.begin(), kSectorSize, data.begin());
    return true;
}

}  // namespace

bool SmartSendNoData(StorageApi& storage, platform::Handle handle, std::uint8_t drive,
                     const IdeRegisters& registers) {
    if (!DriveAddressable(drive)) return false;
    const auto request = platform::WriteSendCmdIn({0, registers, drive});
    std::array<std::uint8_t, kNoDataAnswerSize> answer{};
    std::uint32_t returned = 0;
    return storage.DeviceIoControl(handle, platform::kSmartSendDriveCommand, request.data(),
                                   kCommandRequestSize, answer.data(), kNoDataAnswerSize, &returned);
}

bool SmartReceiveSector(StorageApi& storage, platform::Handle handle, std::uint8_t drive,
                        const IdeRegisters& registers, AtaSector& data) {
    return SectorCommand(storage, handle, platform::kSmartRcvDriveData, drive, registers, data);
}

bool SmartSendSector(StorageApi& storage, platform::Handle handle, std::uint8_t drive,
                     const IdeRegisters& registers, AtaSector& data) {
    return SectorCommand(storage, handle, platform::kSmartSendDriveCommand, drive, registers, data);
}

bool SmartEnableOperations(StorageApi& storage, platform::Handle handle, std::uint8_t drive) {
    return SmartSendNoData(storage, handle, drive, SmartRegisters(kSmartEnable, drive));
}

bool SmartDisableOperations(StorageApi& storage, platform::Handle handle, std::uint8_t drive) {
    return SmartSendNoData(storage, handle, drive, SmartRegisters(kSmartDisable, drive));
}

bool SmartReadData(StorageApi& storage, platform::Handle handle, std::uint8_t drive, AtaSector& data) {
    if (SmartReceiveSector(storage, handle, drive, SmartRegisters(kSmartReadData, drive), data)) {
        return true;
    }
    // Some drivers carry data-in SMART commands only on the send request.
    return SmartSendSector(storage, handle, drive, SmartRegisters(kSmartReadData, drive), data);
}

bool IdentifyDevice(StorageApi& storage, platform::Handle handle, std::uint8_t drive, AtaSector& data) {
    if (!DriveAddressable(drive)) return false;
    if (IdentifyThroughSmart(storage, handle, drive, data)) return true;
    return IdentifyThroughMiniport(storage, handle, drive, data);
}

}  // namespace cendrix
