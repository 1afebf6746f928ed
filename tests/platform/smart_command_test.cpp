/*
 * Checks the byte layout of the two records a drive command travels in. WriteSendCmdIn must put
 * the buffer size as a little-endian 32-bit value at 0, the seven register bytes from 4, the drive
 * number at 12 and zeros elsewhere. ReadSendCmdIn must rebuild the record from the 32-byte header
 * alone. WriteSendCmdOut must produce a 16-byte header with the driver and IDE error bytes at 4
 * and 5, followed by the sector when one is given. ReadSendCmdOut must return the bytes after its
 * header as a view into the caller's buffer.
 */
#include "platform/smart_command.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/byte_order.h"

namespace cendrix::platform {
namespace {

std::array<std::uint8_t, kAtaSectorSize> Pattern(std::uint8_t seed) {
    std::array<std::uint8_t, kAtaSectorSize> sector{};
    // Byte i is seed + 13·i modulo 256. Since 13 is odd, neighbouring bytes always differ, and the
    // pattern repeats only after 256 bytes; for seed 7 the sector starts 7, 20, 33.
    for (std::size_t i = 0; i < sector.size(); ++i) sector[i] = static_cast<std::uint8_t>(seed + i * 13);
    return sector;
}

TEST(SendCmdIn, EachFieldLandsAtItsOffsetAndReadsBack) {
    // The last case puts a distinct value in every field, so a field written at the wrong offset
    // or in the wrong byte order cannot pass by chance.
    const SendCmdIn cases[] = {
        {512, {0x00, 0x01, 0x01, 0x00, 0x00, 0xA0, 0xEC}, 0},     // IDENTIFY, master
        {512, {0xD0, 0x01, 0x01, 0x4F, 0xC2, 0xB0, 0xB0}, 1},     // SMART READ DATA, slave
        {0, {0xD8, 0x01, 0x01, 0x4F, 0xC2, 0xF0, 0xB0}, 15},      // no data, last drive
        {0xA1B2C3D4, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}, 0xFF},
    };
    for (const SendCmdIn& c : cases) {
        SCOPED_TRACE(c.driveNumber);
        const auto record = WriteSendCmdIn(c);
        // 33 is the 32-byte header plus the single data byte that follows it.
        ASSERT_EQ(record.size(), 33u);
        EXPECT_EQ(LoadLe32(record.data()), c.bufferSize);
        const std::uint8_t registers[7] = {c.regs.features, c.regs.sectorCount, c.regs.sectorNumber,
                                           c.regs.cylLow,   c.regs.cylHigh,     c.regs.driveHead,
                                           c.regs.command};
        for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(record[4 + i], registers[i]) << "register " << i;
        EXPECT_EQ(record[12], c.driveNumber);
        // The reserved bytes and the data byte stay zero.
        EXPECT_EQ(record[11], 0);
        for (std::size_t i = 13; i < record.size(); ++i) EXPECT_EQ(record[i], 0) << "byte " << i;

        // Read back from the 32 bytes a command without data is sent as.
        const auto read = ReadSendCmdIn(record.data(), kSendCmdInHeaderSize);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->bufferSize, c.bufferSize);
        EXPECT_EQ(read->driveNumber, c.driveNumber);
        const auto back = WriteSendCmdIn(*read);
        // Writing what was read must reproduce all 33 bytes, the zero tail included.
        EXPECT_EQ(back, record);
    }
}

TEST(SendCmdIn, ReaderRefusesLessThanTheHeader) {
    const auto record = WriteSendCmdIn({512, {0, 1, 1, 0, 0, 0xA0, 0xEC}, 0});
    EXPECT_FALSE(ReadSendCmdIn(record.data(), 31));
    EXPECT_FALSE(ReadSendCmdIn(record.data(), 0));
    EXPECT_FALSE(ReadSendCmdIn(nullptr, 33));
    // 32 is the boundary: one byte less, zero bytes or a null pointer are refused.
    EXPECT_TRUE(ReadSendCmdIn(record.data(), 32));
}

TEST(SendCmdOut, WritesTheHeaderAndSectorAndReadsThemBack) {
    const auto sector = Pattern(7);
    struct Case {
        const char* what;
        const std::uint8_t* sector;
        std::uint8_t ideError;
        std::size_t size;
        std::uint32_t bufferSize;
    };
    const Case cases[] = {
        {"data sector", sector.data(), 0, 528, 512},
        {"data sector with an ATA error", sector.data(), 0x04, 528, 512},
        {"status only", nullptr, 0, 16, 0},
        {"status only with an ATA error", nullptr, 0x51, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> record = WriteSendCmdOut(c.sector, c.ideError);
        // 528 is the 16-byte header plus the 512-byte sector; with no sector only the header is
        // written and bufferSize reads back as 0.
        ASSERT_EQ(record.size(), c.size);
        EXPECT_EQ(record[4], 0);          // bDriverError
        EXPECT_EQ(record[5], c.ideError);  // bIDEError
        const auto out = ReadSendCmdOut(record.data(), record.size());
        ASSERT_TRUE(out);
        EXPECT_EQ(out->bufferSize, c.bufferSize);
        EXPECT_EQ(out->driverError, 0);
        EXPECT_EQ(out->ideError, c.ideError);
        ASSERT_EQ(out->data.size(), c.size - 16);
        // Pointer equality shows the data refers to the record's own bytes rather than a copy, so
        // it is usable only while the record lives.
        EXPECT_EQ(out->data.data(), record.data() + 16);
        if (c.sector != nullptr) {
            EXPECT_TRUE(std::equal(sector.begin(), sector.end(), out->data.begin()));
        }
    }
}

TEST(SendCmdOut, ReaderNeedsTheHeaderAndTrustsNoBufferSize) {
    std::vector<std::uint8_t> answer(40, 0);
    StoreLe32(answer.data(), 512);  // says 512, but only 24 bytes of data follow
    answer[4] = 0x02;
    const auto out = ReadSendCmdOut(answer.data(), answer.size());
    ASSERT_TRUE(out);
    EXPECT_EQ(out->bufferSize, 512u);
    EXPECT_EQ(out->driverError, 0x02);
    // The data length comes from the bytes handed over, 40 − 16 = 24, not from the 512 the header
    // states.
    EXPECT_EQ(out->data.size(), 24u);

    EXPECT_FALSE(ReadSendCmdOut(answer.data(), 15));
    EXPECT_FALSE(ReadSendCmdOut(nullptr, 528));
    // Exactly the header is accepted and yields empty data.
    const auto bare = ReadSendCmdOut(answer.data(), 16);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->data.empty());
}

}  // namespace
}  // namespace cendrix::platform
