/*
 * Turns Windows SMART requests into SG_IO ATA PASS-THROUGH (16) commands and turns their results
 * back into Windows error codes. PlanSmartRequest admits only IDENTIFY and a few SMART subcommands
 * and picks the data direction, and Ata16Cdb copies the IDE registers into the CDB.
 * JudgeAtaPassThrough reads the host, driver and SCSI status, then the sense data, into a Windows
 * error plus the drive's ATA error and status registers. IsMiniportIdentify recognizes a miniport
 * buffer carrying IDENTIFY. None of these functions keeps state or performs I/O.
 */
#include "platform/linux/ata_passthrough.h"

#include <algorithm>

#include "platform/control_codes.h"
#include "platform/miniport_identify.h"
#include "platform/win32_errors.h"

namespace cendrix::platform::linux_backend {

namespace {

constexpr std::uint8_t kAtaIdentify = 0xEC;
constexpr std::uint8_t kAtaSmart = 0xB0;
constexpr std::uint8_t kSmartReadData = 0xD0;
constexpr std::uint8_t kSmartReadThresholds = 0xD1;
constexpr std::uint8_t kSmartEnable = 0xD8;
constexpr std::uint8_t kSmartDisable = 0xD9;
constexpr std::uint8_t kSmartReturnStatus = 0xDA;

constexpr std::uint8_t kAtaPassThrough16 = 0x85;

// SCSI status, host and driver codes of SG_IO.
constexpr std::uint8_t kStatusGood = 0x00;
constexpr std::uint8_t kStatusCheckCondition = 0x02;
constexpr std::uint8_t kStatusBusy = 0x08;
constexpr std::uint8_t kStatusReservationConflict = 0x18;
constexpr std::uint16_t kHostNoConnect = 0x01;
constexpr std::uint16_t kHostTimeOut = 0x03;
constexpr std::uint16_t kHostBadTarget = 0x04;
constexpr std::uint16_t kDriverTimeout = 0x06;
constexpr std::uint16_t kDriverSense = 0x08;

// Sense keys.
constexpr std::uint8_t kNoSense = 0x0;
constexpr std::uint8_t kRecoveredError = 0x1;
constexpr std::uint8_t kNotReady = 0x2;
constexpr std::uint8_t kIllegalRequest = 0x5;

constexpr std::uint8_t kAtaStatusErr = 0x01;

struct Sense {
    std::uint8_t key = 0;
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    bool hasAta = false;
    std::uint8_t ataError = 0;
    std::uint8_t ataStatus = 0;
};

// A null pointer, fewer than 4 bytes, or an unrecognized response code leaves every field zero.
Sense ReadSense(const std::uint8_t* s, std::size_t length) {
    Sense sense;
    if (s == nullptr || length < 4) return sense;
    const std::uint8_t response = s[0] & 0x7F;
    if (response == 0x72 || response == 0x73) {
        // Descriptor format; the ATA Status Return descriptor (type 9)
        // carries the registers.
        sense.key = s[1] & 0x0F;
        sense.asc = s[2];
        sense.ascq = s[3];
        // Descriptors end at 8 plus the additional length in byte 7, capped by the bytes returned.
        // For example, byte 7 = 14 with 32 bytes returned gives end 22.
        const std::size_t end = length < 8 ? length : std::min<std::size_t>(length, 8u + s[7]);
        // The test at + 2 <= end keeps each descriptor's two-byte header inside the data. Each
        // step advances by 2 plus that descriptor's own length byte.
        for (std::size_t at = 8; at + 2 <= end;) {
            const std::uint8_t type = s[at];
            const std::size_t size = 2u + s[at + 1];
            // The ATA descriptor is read only when all 14 of its bytes fit, with the error at
            // offset 3 and the status at offset 13. A later type-9 descriptor overwrites an
            // earlier one.
            if (type == 0x09 && at + 14 <= end) {
                sense.hasAta = true;
                sense.ataError = s[at + 3];
                sense.ataStatus = s[at + 13];
            }
            at += size;
        }
    } else if ((response == 0x70 || response == 0x71) && length >= 14) {
        // Fixed format; the information field holds error and status.
        sense.key = s[2] & 0x0F;
        sense.asc = s[12];
        sense.ascq = s[13];
        // In fixed format, bytes 3 and 4 count as registers only when ASC is 0x00 and ASCQ is
        // 0x1D.
        sense.hasAta = sense.asc == 0x00 && sense.ascq == 0x1D;
        sense.ataError = s[3];
        sense.ataStatus = s[4];
    }
    return sense;
}

}  // namespace

// IDENTIFY must come as SMART_RCV_DRIVE_DATA. SMART needs 0x4F/0xC2 in the cylinder registers.
// ENABLE, DISABLE and RETURN STATUS must come as SMART_SEND_DRIVE_COMMAND, while READ DATA and
// READ THRESHOLDS are accepted under any control code.
AtaPlan PlanSmartRequest(std::uint32_t controlCode, const SendCmdIn& request) {
    AtaPlan plan;
    const IdeRegisters& r = request.regs;
    bool dataIn = false;
    if (r.command == kAtaIdentify) {
        if (controlCode != kSmartRcvDriveData) plan.error = kErrorInvalidFunction;
        dataIn = true;
    } else if (r.command == kAtaSmart && r.cylLow == 0x4F && r.cylHigh == 0xC2) {
        switch (r.features) {
            case kSmartReadData:
            case kSmartReadThresholds:
                dataIn = true;
                break;
            case kSmartEnable:
            case kSmartDisable:
            case kSmartReturnStatus:
                if (controlCode != kSmartSendDriveCommand) plan.error = kErrorInvalidFunction;
                break;
            default:
                plan.error = kErrorInvalidFunction;
        }
    } else {
        plan.error = kErrorInvalidFunction;
    }
    // This returns before the buffer checks, so an unsupported command reports
    // kErrorInvalidFunction even when its buffer is also too small.
    if (plan.error != 0) return plan;
    if (dataIn) {
        // One sector, into the 512 bytes the request said it has room for.
        if (request.bufferSize < kAtaSectorSize) plan.error = kErrorInsufficientBuffer;
        else if (r.sectorCount != 1) plan.error = kErrorInvalidParameter;
        // The protocol is set even after a buffer or sector-count error is recorded, so only error
        // tells whether the plan may run.
        plan.protocol = AtaProtocol::PioDataIn;
    }
    return plan;
}

std::array<std::uint8_t, 16> Ata16Cdb(const IdeRegisters& regs, AtaProtocol protocol) {
    std::array<std::uint8_t, 16> cdb{};
    cdb[0] = kAtaPassThrough16;
    // The protocol value is shifted left by one, leaving bit 0 (extend) clear, so only 28-bit
    // register values are carried.
    cdb[1] = static_cast<std::uint8_t>(static_cast<std::uint8_t>(protocol) << 1);  // extend 0
    if (protocol == AtaProtocol::PioDataIn) {
        // T_DIR from the device, BYT_BLOK blocks, T_LENGTH in the sector
        // count field.
        cdb[2] = 0x08 | 0x04 | 0x02;
    }
    // Each register goes into the low byte of its field, and bytes 3, 5, 7, 9 and 11 stay zero.
    cdb[4] = regs.features;
    cdb[6] = regs.sectorCount;
    cdb[8] = regs.sectorNumber;
    cdb[10] = regs.cylLow;
    cdb[12] = regs.cylHigh;
    cdb[13] = regs.driveHead;
    cdb[14] = regs.command;
    return cdb;
}

AtaOutcome JudgeAtaPassThrough(const SgStatus& sg) {
    AtaOutcome outcome;
    // Transport failures are judged before the SCSI status, in this order: timeout, then missing
    // device, then any other nonzero host status or any driver status other than sense. Only the
    // low four bits of the driver status are compared.
    if (sg.hostStatus == kHostTimeOut || (sg.driverStatus & 0x0F) == kDriverTimeout) {
        outcome.error = kErrorSemTimeout;
        return outcome;
    }
    if (sg.hostStatus == kHostNoConnect || sg.hostStatus == kHostBadTarget) {
        outcome.error = kErrorDevNotExist;
        return outcome;
    }
    const std::uint16_t driver = sg.driverStatus & 0x0F;
    if (sg.hostStatus != 0 || (driver != 0 && driver != kDriverSense)) {
        outcome.error = kErrorIoDevice;
        return outcome;
    }
    // Bit 0 of the status byte is masked off before it is compared.
    switch (sg.status & 0xFE) {
        case kStatusGood:
            return outcome;
        case kStatusBusy:
        case kStatusReservationConflict:
            outcome.error = kErrorBusy;
            return outcome;
        case kStatusCheckCondition:
            break;
        default:
            outcome.error = kErrorIoDevice;
            return outcome;
    }
    // Only CHECK CONDITION gets this far. The ATA registers are handed back even when the outcome
    // carries an error.
    const Sense sense = ReadSense(sg.sense, sg.senseLength);
    outcome.ataError = sense.ataError;
    outcome.ataStatus = sense.ataStatus;
    if (sense.key == kNoSense || sense.key == kRecoveredError) {
        // "ATA pass-through information available": the command finished
        // and the registers came back; it failed only if the drive said so.
        if (sense.hasAta && (sense.ataStatus & kAtaStatusErr) != 0) outcome.error = kErrorIoDevice;
        return outcome;
    }
    if (sense.key == kIllegalRequest) outcome.error = kErrorInvalidFunction;
    else if (sense.key == kNotReady) outcome.error = kErrorNotReady;
    else outcome.error = kErrorIoDevice;
    return outcome;
}

// A buffer that does not parse as a miniport identify request gives false, as does one whose
// register command is not IDENTIFY.
bool IsMiniportIdentify(const std::uint8_t* in, std::size_t size) {
    const auto command = ReadMiniportIdentify(in, size);
    return command && command->regs.command == kAtaIdentify;
}

}  // namespace cendrix::platform::linux_backend
