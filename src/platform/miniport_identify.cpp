/*
 * Builds and parses the single buffer of an IOCTL_SCSI_MINIPORT identify exchange, in both
 * directions. Two functions write and read the request; two write and read the answer. The
 * SENDCMDINPARAMS and SENDCMDOUTPARAMS records are left to the smart_command writers and readers,
 * and only the SRB_IO_CONTROL header in front of them is built or checked here. An answer is made
 * from the accepted request's own header, so its signature, timeout and control code echo what
 * came in.
 */
#include "platform/miniport_identify.h"

#include <cstring>
#include <string_view>

#include "platform/byte_order.h"
#include "platform/control_codes.h"

namespace cendrix::platform {

namespace {

constexpr std::string_view kSignature = "SCSIDISK";
constexpr std::size_t kSignatureAt = 4;
constexpr std::size_t kTimeoutAt = 12;
constexpr std::size_t kControlCodeAt = 16;
constexpr std::size_t kReturnCodeAt = 20;
constexpr std::size_t kLengthAt = 24;
// Counts what follows the 28-byte header, the SENDCMDINPARAMS header plus one sector; 28 + 544
// gives the 572-byte buffer.
constexpr std::uint32_t kLength = kSendCmdInHeaderSize + kAtaSectorSize;  // 544

}  // namespace

std::vector<std::uint8_t> WriteMiniportIdentify(const SendCmdIn& command) {
    // Zero-filled first, so ReturnCode and any bytes after the record stay 0 without being
    // written.
    std::vector<std::uint8_t> buffer(kMiniportIdentifySize, 0);
    StoreLe32(buffer.data(), static_cast<std::uint32_t>(kSrbIoControlSize));
    std::memcpy(buffer.data() + kSignatureAt, kSignature.data(), kSignature.size());
    StoreLe32(buffer.data() + kTimeoutAt, kMiniportTimeoutSeconds);
    StoreLe32(buffer.data() + kControlCodeAt, kIoctlScsiMiniportIdentify);
    StoreLe32(buffer.data() + kLengthAt, kLength);
    const auto record = WriteSendCmdIn(command);
    std::memcpy(buffer.data() + kSrbIoControlSize, record.data(), record.size());
    return buffer;
}

std::optional<SendCmdIn> ReadMiniportIdentify(const std::uint8_t* in, std::size_t size) {
    // Only the signature and control code are checked; HeaderLength and Length are not.
    // ReadSendCmdIn gets the bytes after the header and judges their size itself.
    if (in == nullptr || size < kSrbIoControlSize + kSendCmdInHeaderSize) return std::nullopt;
    if (std::memcmp(in + kSignatureAt, kSignature.data(), kSignature.size()) != 0) return std::nullopt;
    if (LoadLe32(in + kControlCodeAt) != kIoctlScsiMiniportIdentify) return std::nullopt;
    return ReadSendCmdIn(in + kSrbIoControlSize, size - kSrbIoControlSize);
}

std::vector<std::uint8_t> WriteMiniportIdentifyAnswer(const std::uint8_t* request,
                                                      const std::uint8_t* sector) {
    std::vector<std::uint8_t> answer(kMiniportIdentifySize, 0);
    // Copies the whole header from `request`, which must hold at least 28 bytes. ReturnCode is
    // then set to 0, whatever the request carried.
    std::memcpy(answer.data(), request, kSrbIoControlSize);
    StoreLe32(answer.data() + kReturnCodeAt, 0);
    const std::vector<std::uint8_t> out = WriteSendCmdOut(sector);
    std::memcpy(answer.data() + kSrbIoControlSize, out.data(), out.size());
    return answer;
}

std::optional<SendCmdOut> ReadMiniportIdentifyAnswer(const std::uint8_t* answer, std::size_t size) {
    // Requires the full 556 bytes, so the sector lies wholly inside the answer before
    // ReadSendCmdOut reads it.
    if (answer == nullptr || size < kMiniportAnswerNeeded) return std::nullopt;
    return ReadSendCmdOut(answer + kSrbIoControlSize, size - kSrbIoControlSize);
}

}  // namespace cendrix::platform
