// IDENTIFY DEVICE through a SCSI miniport driver: IOCTL_SCSI_MINIPORT with
// the control code IOCTL_SCSI_MINIPORT_IDENTIFY. One 572-byte buffer takes
// the request in and the answer out.
//
// SRB_IO_CONTROL, the 28-byte header of both:
//   0  HeaderLength (4)  28
//   4  Signature (8)     "SCSIDISK"
//  12  Timeout (4)       seconds
//  16  ControlCode (4)   IOCTL_SCSI_MINIPORT_IDENTIFY
//  20  ReturnCode (4)    the driver's status; 0 in the request
//  24  Length (4)        what follows the header: 544
// The request has SENDCMDINPARAMS at 28; the answer the same header, then
// SENDCMDOUTPARAMS at 28 with the sector at 44..555, then zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/smart_command.h"

namespace cendrix::platform {

inline constexpr std::size_t kSrbIoControlSize = 28;
inline constexpr std::size_t kMiniportIdentifySize = 572;
inline constexpr std::uint32_t kMiniportTimeoutSeconds = 120;
// The answer up to the end of its sector.
inline constexpr std::size_t kMiniportAnswerNeeded = kSrbIoControlSize + kSendCmdOutSize;  // 556

std::vector<std::uint8_t> WriteMiniportIdentify(const SendCmdIn& command);
// The command of a request with this signature and control code, of at
// least the header and the 32 bytes of SENDCMDINPARAMS before its data.
std::optional<SendCmdIn> ReadMiniportIdentify(const std::uint8_t* in, std::size_t size);

// `request` is a request ReadMiniportIdentify accepted: its header comes
// back with ReturnCode 0, the 512 bytes at `sector` as the data.
std::vector<std::uint8_t> WriteMiniportIdentifyAnswer(const std::uint8_t* request,
                                                      const std::uint8_t* sector);
// Needs the whole sector, kMiniportAnswerNeeded bytes.
std::optional<SendCmdOut> ReadMiniportIdentifyAnswer(const std::uint8_t* answer, std::size_t size);

}  // namespace cendrix::platform
