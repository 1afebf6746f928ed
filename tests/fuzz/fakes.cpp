/*
 * Implements the control requests of the two fake disks. AtaDisk accepts only its own handle,
 * SMART_GET_VERSION and three transport control codes. It reads the command registers through the
 * platform record readers and answers IDENTIFY or SMART READ DATA from its stored sectors through
 * Answer, which can misreport the byte count as its options ask. ScriptedDisk ignores what was
 * asked and takes one answer per request from its byte stream by advancing a cursor, so the order
 * of requests decides which bytes each one gets. Both set lastError_ on every call, and success
 * sets it to 0.
 */
#include "fuzz/fakes.h"

#include <algorithm>
#include <cstring>

#include "platform/control_codes.h"
#include "platform/miniport_identify.h"
#include "platform/smart_command.h"
#include "platform/storage_records.h"

namespace cendrix::fuzz {

namespace p = platform;

namespace {

constexpr std::uint8_t kIdentifyCommand = 0xEC;
constexpr std::uint8_t kSmartCommand = 0xB0;
constexpr std::uint8_t kSmartReadData = 0xD0;
constexpr std::uint8_t kSmartEnable = 0xD8;
constexpr std::uint8_t kSmartDisable = 0xD9;
constexpr std::uint32_t kInsufficientBuffer = 122;
constexpr std::uint32_t kInvalidHandle = 6;

}  // namespace

// Copies at most 512 bytes, and the value-initialised array leaves the rest zero: a 100-byte input
// gives 100 data bytes followed by 412 zeros.
Sector SectorOf(const std::uint8_t* data, std::size_t size) {
    Sector sector{};
    std::copy_n(data, std::min(size, sector.size()), sector.begin());
    return sector;
}

bool AtaDisk::DeviceIoControl(platform::Handle handle, std::uint32_t controlCode, const void* in,
                              std::uint32_t inSize, void* out, std::uint32_t outSize,
                              std::uint32_t* bytesReturned) {
    // Cleared first so that every failure path below reports zero bytes.
    if (bytesReturned != nullptr) *bytesReturned = 0;
    if (handle != kDiskHandle) return Fail(kInvalidHandle);
    const auto* input = static_cast<const std::uint8_t*>(in);
    switch (controlCode) {
        case p::kSmartGetVersion:
            if (options_.noSmartVersion) return Fail(kInvalidFunction);
            return Answer(p::SmartVersionRecord(options_.slave ? 0x02 : 0x01), false, controlCode, out,
                          outSize, bytesReturned);
        case p::kSmartRcvDriveData:
        case p::kSmartSendDriveCommand:
        case p::kIoctlScsiMiniport:
            break;
        default:
            return Fail(kInvalidFunction);
    }
    // The command: the request itself, or behind the miniport's header.
    const bool miniport = controlCode == p::kIoctlScsiMiniport;
    // A miniport request carries the command behind its header, and the other codes are read as a
    // send-command record. A malformed input yields no command, and the error code then depends on
    // the transport.
    const auto command = miniport ? p::ReadMiniportIdentify(input, inSize) : p::ReadSendCmdIn(input, inSize);
    if (!command) return Fail(miniport ? kInvalidFunction : kInvalidParameter);
    const p::IdeRegisters& r = command->regs;
    // The drive answers only when the DEV bit names it.
    if (((r.driveHead & 0x10) != 0) != options_.slave) return Fail(kIoDevice);

    if (r.command == kIdentifyCommand) {
        // IDENTIFY is taken only on SMART_RCV_DRIVE_DATA and the miniport. A buffer smaller than a
        // sector is refused before the command is counted.
        if (controlCode == p::kSmartSendDriveCommand) return Fail(kInvalidFunction);
        if (command->bufferSize < p::kAtaSectorSize) return Fail(kInsufficientBuffer);
        // Counted before the refusal checks, so refused commands count too. With failFirstIdentify
        // the first call fails and the second one (identifyCommands == 2) is answered.
        ++identifyCommands;
        if (options_.refuseIdentify || (options_.failFirstIdentify && identifyCommands == 1)) return Fail(kIoDevice);
        // The answer is computed before it is copied: the miniport request
        // and its answer share one buffer.
        std::vector<std::uint8_t> answer = miniport ? p::WriteMiniportIdentifyAnswer(input, identify_.data())
                                                    : p::WriteSendCmdOut(identify_.data());
        // dataCommand is true only off the miniport, so only that answer can be cut down to the
        // bare sector.
        return Answer(std::move(answer), !miniport, controlCode, out, outSize, bytesReturned);
    }
    // Apart from IDENTIFY, only the SMART command with cylinder registers 0x4F and 0xC2 is taken,
    // and never through the miniport.
    if (r.command != kSmartCommand || miniport || r.cylLow != 0x4F || r.cylHigh != 0xC2) {
        return Fail(kInvalidFunction);
    }
    switch (r.features) {
        case kSmartEnable:
        case kSmartDisable:
            // Enable and disable are taken only as send commands. Their answer has dataCommand
            // false, so answerBytes changes its count but never strips its header.
            if (controlCode != p::kSmartSendDriveCommand) return Fail(kInvalidFunction);
            smartSubcommands.push_back(r.features);
            return Answer(p::WriteSendCmdOut(nullptr), false, controlCode, out, outSize, bytesReturned);
        case kSmartReadData:
            // READ DATA works on both SMART codes unless noSmartReceive refuses it on
            // SMART_RCV_DRIVE_DATA. Each answered subcommand is appended in arrival order.
            if (controlCode == p::kSmartRcvDriveData && options_.noSmartReceive) return Fail(kInvalidFunction);
            if (command->bufferSize < p::kAtaSectorSize) return Fail(kInsufficientBuffer);
            smartSubcommands.push_back(r.features);
            return Answer(p::WriteSendCmdOut(smart_.data()), true, controlCode, out, outSize, bytesReturned);
        default:
            return Fail(kInvalidFunction);
    }
}

bool AtaDisk::Answer(std::vector<std::uint8_t> answer, bool dataCommand, std::uint32_t controlCode, void* out,
                     std::uint32_t outSize, std::uint32_t* bytesReturned) {
    std::size_t from = 0;
    auto count = static_cast<std::uint32_t>(answer.size());
    // With answerBytes set, every answer except the version record reports that count instead of
    // its real size. A count of 512 on a data command starts the copy after the send-command
    // header, so the caller gets the bare sector.
    if (options_.answerBytes && controlCode != p::kSmartGetVersion) {
        count = *options_.answerBytes;
        if (count == p::kAtaSectorSize && dataCommand) from = p::kSendCmdOutHeaderSize;
    }
    if (out != nullptr) {
        // Never copies more than the caller's buffer holds, yet bytesReturned may still report
        // more than was copied.
        std::memcpy(out, answer.data() + from, std::min<std::size_t>(answer.size() - from, outSize));
    }
    if (bytesReturned != nullptr) *bytesReturned = count;
    lastError_ = 0;
    return true;
}

bool ScriptedDisk::DeviceIoControl(platform::Handle, std::uint32_t, const void*, std::uint32_t, void* out,
                                   std::uint32_t outSize, std::uint32_t* bytesReturned) {
    ++requests;
    if (bytesReturned != nullptr) *bytesReturned = 0;
    // A used-up stream fails every later request with code 1, and requests still counts those
    // calls.
    if (at_ >= size_) {
        lastError_ = 1;
        return false;
    }
    const std::uint8_t header = data_[at_++];
    // A header from 0x80 up consumes only itself: 0x85 fails with code 5.
    if (header >= 0x80) {
        lastError_ = header - 0x80u;
        return false;
    }
    // The length is big-endian over the header and the next byte: 0x01 then 0x02 gives 258. If the
    // stream ends after the header, the length is 256 and is then clamped to 0.
    std::size_t length = std::size_t{header} << 8;
    if (at_ < size_) length |= data_[at_++];
    // Clamped to what remains, so a short stream gives a short answer instead of a read past its
    // end.
    length = std::min(length, size_ - at_);
    const std::size_t copied = out != nullptr ? std::min<std::size_t>(length, outSize) : 0;
    if (copied > 0) std::memcpy(out, data_ + at_, copied);
    // The cursor skips the whole answer even when the caller's buffer took less, so the next
    // request starts at the following header.
    at_ += length;
    if (bytesReturned != nullptr) *bytesReturned = static_cast<std::uint32_t>(copied);
    lastError_ = 0;
    return true;
}

}  // namespace cendrix::fuzz
