/*
 * Checks the miniport identify request and answer codec: a 28-byte header holding length,
 * signature, timeout, control code, return code and length, followed by a send-command record, 572
 * bytes in all. Requests are built from a command, checked at fixed offsets and read back into a
 * command. Answers are built from a request and a 512-byte sector, then read back. The readers
 * must refuse another signature, another control code, null input, and buffers too short for what
 * they return.
 */
#include "platform/miniport_identify.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/byte_order.h"
#include "platform/control_codes.h"

namespace cendrix::platform {
namespace {

// Command for a 512-byte transfer to one drive. The drive number goes into bits 4 to 7 of the
// sixth register byte and also into the record's own drive field, so drive 15 gives 0xA0 | 0xF0 =
// 0xF0 and drive 1 gives 0xB0.
SendCmdIn IdentifyCommand(std::uint8_t drive) {
    return {512, {0, 1, 1, 0, 0, static_cast<std::uint8_t>(0xA0 | (drive << 4)), 0xEC}, drive};
}

TEST(MiniportIdentify, RequestCarriesItsHeaderAndCommand) {
    // Drives 0, 1 and 15 give no set bit, one set bit and all four bits of the nibble shifted into
    // the drive/head byte.
    for (const std::uint8_t drive : {0, 1, 15}) {
        SCOPED_TRACE(drive);
        const std::vector<std::uint8_t> request = WriteMiniportIdentify(IdentifyCommand(drive));
        // 572 = 28 header bytes + 544, the length the header itself states at offset 24.
        ASSERT_EQ(request.size(), 572u);
        EXPECT_EQ(LoadLe32(request.data()), 28u);  // HeaderLength
        EXPECT_EQ(std::memcmp(request.data() + 4, "SCSIDISK", 8), 0);
        EXPECT_EQ(LoadLe32(request.data() + 12), 120u);  // Timeout
        EXPECT_EQ(LoadLe32(request.data() + 16), kIoctlScsiMiniportIdentify);
        EXPECT_EQ(LoadLe32(request.data() + 20), 0u);    // ReturnCode
        EXPECT_EQ(LoadLe32(request.data() + 24), 544u);  // Length
        const auto command = WriteSendCmdIn(IdentifyCommand(drive));
        EXPECT_TRUE(std::equal(command.begin(), command.end(), request.begin() + 28));
        EXPECT_EQ(request[28 + 9], 0xA0 | (drive << 4));  // drive/head
        EXPECT_EQ(request[28 + 12], drive);               // bDriveNumber
        // After the header only the command's first 33 bytes may be non-zero; the rest of the
        // buffer is padding that must stay zero.
        for (std::size_t i = 28 + 33; i < request.size(); ++i) ASSERT_EQ(request[i], 0) << "byte " << i;

        // Reading the request back must give a command that writes to the same bytes.
        const auto read = ReadMiniportIdentify(request.data(), request.size());
        ASSERT_TRUE(read);
        EXPECT_EQ(WriteSendCmdIn(*read), command);
    }
}

TEST(MiniportIdentify, ReaderRefusesOtherRequests) {
    const std::vector<std::uint8_t> good = WriteMiniportIdentify(IdentifyCommand(0));
    struct Case {
        const char* what;
        std::size_t at;
        std::uint8_t value;
        std::size_t size;
    };
    // Each case copies a good request, overwrites one byte and hands the reader a size. The two
    // size cases write 28 over byte 0, which already holds 28, so only the size changes; 59 is one
    // short of 28 + 32.
    const Case cases[] = {
        {"another signature", 11, 'X', 572},
        {"another control code", 16, 0x02, 572},
        {"short of the command's 32 bytes", 0, 28, 59},
        {"the header alone", 0, 28, 28},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> request = good;
        request[c.at] = c.value;
        EXPECT_FALSE(ReadMiniportIdentify(request.data(), c.size)) << c.what;
    }
    EXPECT_FALSE(ReadMiniportIdentify(nullptr, 572));
    // 60 bytes, the header plus the command's 32, is the least the reader accepts.
    EXPECT_TRUE(ReadMiniportIdentify(good.data(), 60));
}

TEST(MiniportIdentify, AnswerEchoesTheHeaderAndCarriesTheSector) {
    std::vector<std::uint8_t> request = WriteMiniportIdentify(IdentifyCommand(1));
    // Bytes 0..19 must be echoed from the request, but the return code at 20 must come back as
    // zero whatever the request held.
    StoreLe32(request.data() + 20, 0xDEADBEEF);  // a stale return code is not echoed
    std::array<std::uint8_t, 512> sector{};
    // A pattern that depends on position, so a sector copied to the wrong offset does not match.
    for (std::size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<std::uint8_t>(i ^ 0x5A);

    const std::vector<std::uint8_t> answer = WriteMiniportIdentifyAnswer(request.data(), sector.data());
    ASSERT_EQ(answer.size(), 572u);
    EXPECT_TRUE(std::equal(request.begin(), request.begin() + 20, answer.begin()));
    EXPECT_EQ(LoadLe32(answer.data() + 20), 0u);
    EXPECT_EQ(LoadLe32(answer.data() + 24), 544u);
    EXPECT_EQ(LoadLe32(answer.data() + 28), 512u);  // cBufferSize
    // The sector follows the 28-byte header and 16 more bytes of the output record, so it runs
    // from 44 to 556; bytes 556..571 are zero padding.
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), answer.begin() + 44));
    for (std::size_t i = 556; i < answer.size(); ++i) EXPECT_EQ(answer[i], 0) << "byte " << i;

    const auto out = ReadMiniportIdentifyAnswer(answer.data(), answer.size());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->bufferSize, 512u);
    ASSERT_GE(out->data.size(), 512u);
    EXPECT_TRUE(std::equal(sector.begin(), sector.end(), out->data.begin()));
}

TEST(MiniportIdentify, AnswerReaderNeedsTheWholeSector) {
    const std::vector<std::uint8_t> request = WriteMiniportIdentify(IdentifyCommand(0));
    const std::array<std::uint8_t, 512> sector{};
    const std::vector<std::uint8_t> answer = WriteMiniportIdentifyAnswer(request.data(), sector.data());
    // Each of these sizes stops short of the sector's last byte at 555, so each must be refused.
    for (const std::size_t size : {0u, 28u, 44u, 555u}) {
        EXPECT_FALSE(ReadMiniportIdentifyAnswer(answer.data(), size)) << size;
    }
    EXPECT_FALSE(ReadMiniportIdentifyAnswer(nullptr, 572));
    // 556 bytes, 28 + 16 + 512, is enough: the trailing padding is not needed, and the returned
    // data is exactly the sector.
    const auto exact = ReadMiniportIdentifyAnswer(answer.data(), 556);
    ASSERT_TRUE(exact);
    EXPECT_EQ(exact->data.size(), 512u);
}

}  // namespace
}  // namespace cendrix::platform
