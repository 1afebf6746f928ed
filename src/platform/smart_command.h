// The records of the SMART requests (SMART_RCV_DRIVE_DATA,
// SMART_SEND_DRIVE_COMMAND): SENDCMDINPARAMS carries one ATA command to a
// disk, SENDCMDOUTPARAMS brings its status and data back. The transport
// writes the first and reads the second; the backends do the reverse.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace cendrix::platform {

inline constexpr std::size_t kAtaSectorSize = 512;

// The ATA registers of a command, in the order of the first seven bytes of
// IDEREGS (its eighth byte is reserved).
struct IdeRegisters {
    std::uint8_t features = 0;      // SMART subcommand; 0 for IDENTIFY DEVICE
    std::uint8_t sectorCount = 0;
    std::uint8_t sectorNumber = 0;  // LBA bits 0-7
    std::uint8_t cylLow = 0;        // LBA bits 8-15
    std::uint8_t cylHigh = 0;       // LBA bits 16-23
    std::uint8_t driveHead = 0;     // device register: 0xA0 | (drive << 4)
    std::uint8_t command = 0;       // ATA command code
};

// SENDCMDINPARAMS, 33 bytes, packed:
//   0  cBufferSize (4)   room for data the caller offers (512, or 0)
//   4  IDEREGS (8)       the seven registers, then a reserved byte
//  12  bDriveNumber (1)
//  13  bReserved (3), dwReserved (16)
//  32  bBuffer (1)       the first byte of input data
// A command without input data is sent as the 32 bytes before bBuffer.
struct SendCmdIn {
    std::uint32_t bufferSize = 0;
    IdeRegisters regs;
    std::uint8_t driveNumber = 0;
};
inline constexpr std::size_t kSendCmdInSize = 33;
inline constexpr std::size_t kSendCmdInHeaderSize = 32;

// Every byte not named by `command` is zero.
std::array<std::uint8_t, kSendCmdInSize> WriteSendCmdIn(const SendCmdIn& command);
// Needs the 32 bytes before bBuffer.
std::optional<SendCmdIn> ReadSendCmdIn(const std::uint8_t* in, std::size_t size);

// SENDCMDOUTPARAMS, 16 bytes and the data:
//   0  cBufferSize (4)    512 with a data sector, 0 without
//   4  DRIVERSTATUS (12)  bDriverError, bIDEError (the ATA error register),
//                         two reserved bytes, two reserved dwords
//  16  bBuffer            the data sector, if any
struct SendCmdOut {
    std::uint32_t bufferSize = 0;
    std::uint8_t driverError = 0;
    std::uint8_t ideError = 0;
    // Everything after the header, whatever cBufferSize says: drivers do
    // not agree on it.
    std::span<const std::uint8_t> data;
};
inline constexpr std::size_t kSendCmdOutHeaderSize = 16;
inline constexpr std::size_t kSendCmdOutSize = kSendCmdOutHeaderSize + kAtaSectorSize;  // 528

// The header alone when `sector` is null, else the header and the 512
// bytes at `sector`.
std::vector<std::uint8_t> WriteSendCmdOut(const std::uint8_t* sector, std::uint8_t ideError = 0);
// Needs the 16-byte header; `data` views the rest of the `size` bytes.
std::optional<SendCmdOut> ReadSendCmdOut(const std::uint8_t* answer, std::size_t size);

}  // namespace cendrix::platform
