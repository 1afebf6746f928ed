#include "platform/aligned_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace cendrix::platform {
namespace {

// The zero buffer is written from as it comes: every byte must read as zero
// without having been filled, at an address direct I/O takes.
TEST(AlignedBuffer, ComesZeroedAlignedAndWritableAtEverySize) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{511}, std::size_t{4096}, std::size_t{4097},
                                   std::size_t{33554432}, std::size_t{33554433}}) {
        AlignedBuffer buffer = AlignedBuffer::Allocate(size);
        ASSERT_TRUE(buffer.Valid()) << size;
        EXPECT_EQ(buffer.Size(), size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Data()) % AlignedBuffer::kAlignment, 0u) << size;
        const std::uint8_t* begin = buffer.Data();
        EXPECT_TRUE(std::all_of(begin, begin + size, [](std::uint8_t b) { return b == 0; })) << size;
        buffer.Data()[0] = 0xA5;
        buffer.Data()[size - 1] = 0x5A;
        EXPECT_EQ(buffer.Data()[size - 1], 0x5A);
        buffer.Release();
        EXPECT_FALSE(buffer.Valid());
        EXPECT_EQ(buffer.Size(), 0u);
    }
}

#ifndef _WIN32
// A block buffer starts on a huge-page boundary, so that the system can back
// it with 2 MiB pages and direct I/O pins 16 pages per 32 MiB instead of
// 8,192; the spare room mapped to find that boundary is given back, so that
// many buffers come and go without the address space filling up.
TEST(AlignedBuffer, LargeBuffersStartOnAHugePageBoundary) {
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    for (int round = 0; round < 64; ++round) {
        for (const std::size_t size : {kHuge, std::size_t{33554432}, std::size_t{33554433}}) {
            AlignedBuffer buffer = AlignedBuffer::Allocate(size);
            ASSERT_TRUE(buffer.Valid()) << size;
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.Data()) % kHuge, 0u) << size;
            buffer.Data()[size - 1] = 1;  // the whole size is mapped
        }
    }
}
#endif

TEST(AlignedBuffer, SizesThatCannotBeHadGiveAnEmptyBuffer) {
    for (const std::size_t size : {std::size_t{0}, std::numeric_limits<std::size_t>::max(),
                                   std::numeric_limits<std::size_t>::max() / 2}) {
        EXPECT_FALSE(AlignedBuffer::Allocate(size).Valid()) << size;
    }
}

}  // namespace
}  // namespace cendrix::platform
