/*
 * Builds and parses the two SMART request records byte by byte at fixed little-endian offsets, so
 * the compiler's struct layout never enters the wire format. The writer and the reader of the
 * input record share one table of member pointers for the seven register bytes, which keeps both
 * in the same order.
 */
#include "platform/smart_command.h"

#include <cstring>

#include "platform/byte_order.h"

namespace cendrix::platform {

namespace {

constexpr std::size_t kRegistersAt = 4;
constexpr std::size_t kDriveNumberAt = 12;
// Both offsets count from the start of the output record: DRIVERSTATUS begins at 4, so
// bDriverError is its byte 0 and bIDEError its byte 1.
constexpr std::size_t kDriverErrorAt = 4;
constexpr std::size_t kIdeErrorAt = 5;

// IDEREGS names its registers in this order, from byte 0.
constexpr std::uint8_t IdeRegisters::*kRegisterOrder[] = {
    &IdeRegisters::features, &IdeRegisters::sectorCount, &IdeRegisters::sectorNumber,
    &IdeRegisters::cylLow,   &IdeRegisters::cylHigh,     &IdeRegisters::driveHead,
    &IdeRegisters::command,
};

}  // namespace

std::array<std::uint8_t, kSendCmdInSize> WriteSendCmdIn(const SendCmdIn& command) {
    std::array<std::uint8_t, kSendCmdInSize> record{};
    StoreLe32(record.data(), command.bufferSize);
    std::size_t at = kRegistersAt;
    // This fills bytes 4 to 10; byte 11, the reserved eighth IDEREGS byte, stays zero from the
    // value-initialised array.
    for (const auto field : kRegisterOrder) record[at++] = command.regs.*field;
    record[kDriveNumberAt] = command.driveNumber;
    return record;
}

std::optional<SendCmdIn> ReadSendCmdIn(const std::uint8_t* in, std::size_t size) {
    // Exactly 32 bytes is accepted, for a command sent without input data; bBuffer is never read.
    if (in == nullptr || size < kSendCmdInHeaderSize) return std::nullopt;
    SendCmdIn command;
    command.bufferSize = LoadLe32(in);
    std::size_t at = kRegistersAt;
    for (const auto field : kRegisterOrder) command.regs.*field = in[at++];
    command.driveNumber = in[kDriveNumberAt];
    return command;
}

std::vector<std::uint8_t> WriteSendCmdOut(const std::uint8_t* sector, std::uint8_t ideError) {
    // With a sector the record is 528 bytes and says cBufferSize 512; without one it is 16 bytes
    // whose only nonzero byte can be bIDEError.
    std::vector<std::uint8_t> record(sector != nullptr ? kSendCmdOutSize : kSendCmdOutHeaderSize, 0);
    record[kIdeErrorAt] = ideError;
    if (sector != nullptr) {
        StoreLe32(record.data(), static_cast<std::uint32_t>(kAtaSectorSize));
        std::memcpy(record.data() + kSendCmdOutHeaderSize, sector, kAtaSectorSize);
    }
    return record;
}

std::optional<SendCmdOut> ReadSendCmdOut(const std::uint8_t* answer, std::size_t size) {
    if (answer == nullptr || size < kSendCmdOutHeaderSize) return std::nullopt;
    SendCmdOut out;
    out.bufferSize = LoadLe32(answer);
    out.driverError = answer[kDriverErrorAt];
    out.ideError = answer[kIdeErrorAt];
    // The size check above keeps this subtraction from wrapping, and a 16-byte answer gives an
    // empty span; the span views the caller's buffer.
    out.data = std::span<const std::uint8_t>(answer + kSendCmdOutHeaderSize, size - kSendCmdOutHeaderSize);
    return out;
}

}  // namespace cendrix::platform
