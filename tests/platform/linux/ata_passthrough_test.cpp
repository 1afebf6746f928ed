/*
 * Tests how the Linux backend serves Windows-style SMART and IDENTIFY requests. ReadSendCmdIn
 * reads the SENDCMDINPARAMS bytes, and PlanSmartRequest accepts or refuses them by control code
 * and registers. Ata16Cdb turns accepted registers into an ATA PASS-THROUGH command block, and
 * JudgeAtaPassThrough turns what SG_IO reported into an error code and ATA registers.
 * WriteSendCmdOut and WriteMiniportIdentifyAnswer lay the answer out for the caller. The helpers
 * build request bytes field by field, so each expected byte traces back to a register.
 */
#include "platform/linux/ata_passthrough.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/byte_order.h"
#include "platform/control_codes.h"
#include "platform/miniport_identify.h"
#include "platform/win32_errors.h"

namespace cendrix::platform::linux_backend {
namespace {

// SENDCMDINPARAMS as the transport sends it: 33 bytes, zero but for the
// buffer size, the seven registers and the drive number.
std::array<std::uint8_t, 33> SendCmdIn(std::uint32_t bufferSize, IdeRegisters r, std::uint8_t drive) {
    // bufferSize fills bytes 0..3 little-endian, the seven registers fill 4..10 and the drive goes
    // to 12, while byte 11 and bytes 13..32 stay zero.
    std::array<std::uint8_t, 33> in{};
    StoreLe32(in.data(), bufferSize);
    const std::uint8_t regs[7] = {r.features, r.sectorCount, r.sectorNumber, r.cylLow,
                                  r.cylHigh,  r.driveHead,   r.command};
    std::memcpy(in.data() + 4, regs, 7);
    in[12] = drive;
    return in;
}

// The cylinder registers carry the SMART signature 0x4F and 0xC2, and the drive number goes into
// bit 4 of the device register: drive 1 gives 0xA0 | 0x10 = 0xB0, as in the drive 1 case.
IdeRegisters Smart(std::uint8_t subcommand, std::uint8_t drive) {
    return {subcommand, 0x01, 0x01, 0x4F, 0xC2, static_cast<std::uint8_t>(0xA0 | (drive << 4)), 0xB0};
}

IdeRegisters Identify(std::uint8_t drive) {
    return {0x00, 0x01, 0x01, 0x00, 0x00, static_cast<std::uint8_t>(0xA0 | (drive << 4)), 0xEC};
}

TEST(AtaPassThrough, CommandBlockOfEachRequestTheTransportSends) {
    struct Case {
        const char* what;
        std::uint32_t code;
        std::uint32_t bufferSize;
        IdeRegisters regs;
        std::uint8_t drive;
        std::array<std::uint8_t, 16> cdb;
    };
    // Byte 1: protocol << 1 (3 non-data, 4 PIO data-in). Byte 2: T_DIR
    // from the device, BYT_BLOK, T_LENGTH in the sector count (0x0E) for
    // data-in; nothing for non-data. Then features, count, LBA low, mid,
    // high in the odd bytes 4..12, the device and the command.
    const Case cases[] = {
        {"SMART ENABLE OPERATIONS", kSmartSendDriveCommand, 0, Smart(0xD8, 0), 0,
         {0x85, 0x06, 0x00, 0, 0xD8, 0, 0x01, 0, 0x01, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}},
        {"SMART DISABLE OPERATIONS", kSmartSendDriveCommand, 0, Smart(0xD9, 0), 0,
         {0x85, 0x06, 0x00, 0, 0xD9, 0, 0x01, 0, 0x01, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}},
        {"SMART READ DATA", kSmartRcvDriveData, 512, Smart(0xD0, 0), 0,
         {0x85, 0x08, 0x0E, 0, 0xD0, 0, 0x01, 0, 0x01, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}},
        {"SMART READ DATA, second form", kSmartSendDriveCommand, 512, Smart(0xD0, 0), 0,
         {0x85, 0x08, 0x0E, 0, 0xD0, 0, 0x01, 0, 0x01, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}},
        {"IDENTIFY DEVICE", kSmartRcvDriveData, 512, Identify(0), 0,
         {0x85, 0x08, 0x0E, 0, 0x00, 0, 0x01, 0, 0x01, 0, 0x00, 0, 0x00, 0xA0, 0xEC, 0}},
        {"SMART READ DATA for drive 1", kSmartRcvDriveData, 512, Smart(0xD0, 1), 1,
         {0x85, 0x08, 0x0E, 0, 0xD0, 0, 0x01, 0, 0x01, 0, 0x4F, 0, 0xC2, 0xB0, 0xB0, 0}},
    };
    for (const Case& c : cases) {
        const auto bytes = SendCmdIn(c.bufferSize, c.regs, c.drive);
        // The transport sends 32 bytes for SMART and 33 for IDENTIFY.
        const auto request = ReadSendCmdIn(bytes.data(), c.regs.command == 0xEC ? 33 : 32);
        ASSERT_TRUE(request) << c.what;
        EXPECT_EQ(request->driveNumber, c.drive) << c.what;
        const AtaPlan plan = PlanSmartRequest(c.code, *request);
        ASSERT_EQ(plan.error, 0u) << c.what;
        // For SMART READ DATA, the registers land at 4 (0xD0), 6 and 8 (0x01 each), 10 (0x4F) and
        // 12 (0xC2), with the device 0xA0 at 13 and the command 0xB0 at 14.
        EXPECT_EQ(Ata16Cdb(request->regs, plan.protocol), c.cdb) << c.what;
    }
}

TEST(AtaPassThrough, RefusesWhatThePlanDoesNotKnowBeforeAnythingIsSent) {
    struct Case {
        const char* what;
        std::uint32_t code;
        std::uint32_t bufferSize;
        IdeRegisters regs;
        std::uint32_t error;
    };
    // The error is decided from the request alone: unknown subcommands or commands, a missing
    // signature and a command under the wrong control code give invalid function, a data read with
    // no buffer gives insufficient buffer, and a count of two sectors gives invalid parameter.
    const Case cases[] = {
        {"IDENTIFY as a command without answer", kSmartSendDriveCommand, 512, Identify(0), kErrorInvalidFunction},
        {"SMART without its signature", kSmartRcvDriveData, 512, {0xD0, 1, 1, 0, 0, 0xA0, 0xB0}, kErrorInvalidFunction},
        {"SMART WRITE LOG", kSmartSendDriveCommand, 512, Smart(0xD6, 0), kErrorInvalidFunction},
        {"SMART EXECUTE OFF-LINE", kSmartSendDriveCommand, 0, Smart(0xD4, 0), kErrorInvalidFunction},
        {"ENABLE through the data request", kSmartRcvDriveData, 0, Smart(0xD8, 0), kErrorInvalidFunction},
        {"WRITE DMA", kSmartSendDriveCommand, 512, {0, 1, 0, 0, 0, 0xE0, 0xCA}, kErrorInvalidFunction},
        {"SECURITY ERASE UNIT", kSmartSendDriveCommand, 512, {0, 0, 0, 0, 0, 0xA0, 0xF4}, kErrorInvalidFunction},
        {"READ DATA without room for the sector", kSmartRcvDriveData, 0, Smart(0xD0, 0), kErrorInsufficientBuffer},
        {"READ DATA of two sectors", kSmartRcvDriveData, 512, {0xD0, 2, 1, 0x4F, 0xC2, 0xA0, 0xB0}, kErrorInvalidParameter},
    };
    for (const Case& c : cases) {
        const auto bytes = SendCmdIn(c.bufferSize, c.regs, 0);
        EXPECT_EQ(PlanSmartRequest(c.code, *ReadSendCmdIn(bytes.data(), 32)).error, c.error) << c.what;
    }
    const auto bytes = SendCmdIn(512, Identify(0), 0);
    // 31 bytes are one short of the 32 that SMART requests use and are refused, as is a null
    // buffer.
    EXPECT_FALSE(ReadSendCmdIn(bytes.data(), 31));
    EXPECT_FALSE(ReadSendCmdIn(nullptr, 33));
}

// Descriptor-format sense with an ATA Status Return descriptor.
std::array<std::uint8_t, 22> DescriptorSense(std::uint8_t key, std::uint8_t asc, std::uint8_t ascq,
                                             std::uint8_t ataError, std::uint8_t ataStatus) {
    // The 8-byte header's additional length, 14 at byte 7, covers one descriptor: code 0x09 at 8
    // and its own length 12 at 9, so 8 + 14 = 22 bytes in all. The ATA error sits at 11 and the
    // status at 21, the descriptor's last byte.
    std::array<std::uint8_t, 22> s{};
    s[0] = 0x72;
    s[1] = key;
    s[2] = asc;
    s[3] = ascq;
    s[7] = 14;
    s[8] = 0x09;
    s[9] = 12;
    s[11] = ataError;
    s[21] = ataStatus;
    return s;
}

TEST(AtaPassThrough, JudgesWhatSgIoReported) {
    EXPECT_EQ(JudgeAtaPassThrough({}).error, 0u);

    // Sense key 0x01 with status 0x50 counts as success, and the status is handed back in
    // ataStatus.
    auto recovered = DescriptorSense(0x01, 0x00, 0x1D, 0x00, 0x50);
    AtaOutcome outcome = JudgeAtaPassThrough({0x02, 0, 0x08, recovered.data(), recovered.size()});
    EXPECT_EQ(outcome.error, 0u);
    EXPECT_EQ(outcome.ataStatus, 0x50);

    // The drive aborted the command (ERR in the status, ABRT in the error).
    auto failed = DescriptorSense(0x01, 0x00, 0x1D, 0x04, 0x51);
    // Status 0x51 differs from 0x50 only in its low bit, and that turns the outcome into a device
    // error carrying the error register 0x04.
    outcome = JudgeAtaPassThrough({0x02, 0, 0x08, failed.data(), failed.size()});
    EXPECT_EQ(outcome.error, kErrorIoDevice);
    EXPECT_EQ(outcome.ataError, 0x04);
    auto aborted = DescriptorSense(0x0B, 0x00, 0x00, 0x04, 0x51);
    EXPECT_EQ(JudgeAtaPassThrough({0x02, 0, 0x08, aborted.data(), aborted.size()}).error, kErrorIoDevice);

    // A bridge that does not know ATA PASS-THROUGH, in fixed-format sense.
    std::array<std::uint8_t, 18> fixed{};
    // Fixed format keeps the sense key at byte 2 and the additional sense code at 12: key 0x05
    // with code 0x20 maps to invalid function, and key 0x02 with code 0x04 to not ready.
    fixed[0] = 0x70;
    fixed[2] = 0x05;
    fixed[12] = 0x20;
    EXPECT_EQ(JudgeAtaPassThrough({0x02, 0, 0x08, fixed.data(), fixed.size()}).error, kErrorInvalidFunction);
    fixed[2] = 0x02;
    fixed[12] = 0x04;
    EXPECT_EQ(JudgeAtaPassThrough({0x02, 0, 0x08, fixed.data(), fixed.size()}).error, kErrorNotReady);

    // With no sense, the other report fields decide the error, each value mapping to the code
    // shown.
    EXPECT_EQ(JudgeAtaPassThrough({0, 0x03, 0, nullptr, 0}).error, kErrorSemTimeout);
    EXPECT_EQ(JudgeAtaPassThrough({0, 0, 0x06, nullptr, 0}).error, kErrorSemTimeout);
    EXPECT_EQ(JudgeAtaPassThrough({0, 0x01, 0, nullptr, 0}).error, kErrorDevNotExist);
    EXPECT_EQ(JudgeAtaPassThrough({0, 0x07, 0, nullptr, 0}).error, kErrorIoDevice);
    EXPECT_EQ(JudgeAtaPassThrough({0x08, 0, 0, nullptr, 0}).error, kErrorBusy);
}

TEST(AtaPassThrough, AnswerIsLaidOutAsSendCmdOutParams) {
    std::array<std::uint8_t, 512> sector{};
    // i * 7 wraps at 256, so neighbouring bytes differ and a sector copied at the wrong offset
    // fails the comparison.
    for (std::size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<std::uint8_t>(i * 7);
    AtaOutcome outcome;
    outcome.ataError = 0x04;
    const std::vector<std::uint8_t> data = WriteSendCmdOut(sector.data(), outcome.ataError);
    // 528 bytes are a 16-byte header, with the data size at 0 and the error bytes at 4 and 5,
    // followed by the 512-byte sector from offset 16.
    ASSERT_EQ(data.size(), 528u);
    EXPECT_EQ(LoadLe32(data.data()), 512u);
    EXPECT_EQ(data[4], 0);     // bDriverError
    EXPECT_EQ(data[5], 0x04);  // bIDEError
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), data.begin() + 16));

    // With no sector, only the 16 header bytes come back, all zero, the size field included.
    const std::vector<std::uint8_t> none = WriteSendCmdOut(nullptr);
    EXPECT_EQ(none, std::vector<std::uint8_t>(16, 0));
}

TEST(AtaPassThrough, MiniportIdentifyRequestAndAnswer) {
    // The 572-byte buffer of the transport's second identify form.
    std::array<std::uint8_t, 572> request{};
    // 28 at offset 0 matches the offset the command is copied to below, and 544 at offset 24 is
    // 572 - 28, the bytes from there on.
    StoreLe32(request.data(), 28);
    std::memcpy(request.data() + 4, "SCSIDISK", 8);
    StoreLe32(request.data() + 12, 120);
    StoreLe32(request.data() + 16, kIoctlScsiMiniportIdentify);
    StoreLe32(request.data() + 24, 544);
    const auto cmd = SendCmdIn(512, Identify(0), 0);
    std::memcpy(request.data() + 28, cmd.data(), cmd.size());
    EXPECT_TRUE(IsMiniportIdentify(request.data(), request.size()));

    std::array<std::uint8_t, 512> sector{};
    sector[0] = 0x40;
    sector[511] = 0xA5;
    // The answer keeps the first 20 request bytes, writes 512 as the buffer size at 28 and puts
    // the sector at 44, 16 bytes past 28.
    const std::vector<std::uint8_t> answer = WriteMiniportIdentifyAnswer(request.data(), sector.data());
    ASSERT_EQ(answer.size(), 572u);
    EXPECT_TRUE(std::equal(request.begin(), request.begin() + 20, answer.begin()));
    EXPECT_EQ(LoadLe32(answer.data() + 28), 512u);
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), answer.begin() + 44));

    // Each changed copy breaks one thing the check reads: the name, the control code, or byte 28 +
    // 10, the command register, turned from 0xEC to 0xB0.
    auto wrong = request;
    std::memcpy(wrong.data() + 4, "SCSIDISX", 8);
    EXPECT_FALSE(IsMiniportIdentify(wrong.data(), wrong.size()));
    wrong = request;
    StoreLe32(wrong.data() + 16, 0x001B0502);
    EXPECT_FALSE(IsMiniportIdentify(wrong.data(), wrong.size()));
    wrong = request;
    wrong[28 + 10] = 0xB0;
    EXPECT_FALSE(IsMiniportIdentify(wrong.data(), wrong.size()));
    // 59 bytes cannot hold the 28 bytes before the command plus its 33, so the buffer is refused
    // even though its contents are correct.
    EXPECT_FALSE(IsMiniportIdentify(request.data(), 59));
}

}  // namespace
}  // namespace cendrix::platform::linux_backend
