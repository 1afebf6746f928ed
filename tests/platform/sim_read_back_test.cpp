// Reading a simulated disk back and flushing it: what a check after a wipe
// relies on. Reads follow the rules of writes, read faults fail with their
// own code, and a disk that drops writes reports them done while the bytes
// of its dropped ranges stay as they were, which only a read shows.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/aligned_buffer.h"
#include "platform/sim/sim_storage.h"
#include "platform/win32_errors.h"
#include "sim_world.h"

namespace cendrix::platform {
namespace {

using sim_test::MakeDisk;
using sim_test::SimWorld;

constexpr std::uint32_t kShareBoth = kShareRead | kShareWrite;
constexpr std::uint32_t kReadWrite = kGenericRead | kGenericWrite;

Handle OpenDisk(sim::SimStorage& s, std::uint32_t access, std::uint32_t share = 0) {
    return s.CreateFileW(u"\\\\.\\PhysicalDrive0", access, share, kOpenExisting, 0);
}

// Every byte of the image tells where it lies, so a read from the wrong
// place cannot pass for the right one. Written straight into the file, so
// the disk has taken no write.
void FillWithOffsets(SimWorld& world, std::int64_t size) {
    const std::string path = world.ImagePath(0);
    std::fstream file(std::filesystem::path(std::u8string(path.begin(), path.end())),
                      std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(file.is_open());
    std::string bytes(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 131 / 512 + i);
    ASSERT_TRUE(file.write(bytes.data(), size).flush());
}

std::string AsText(const std::uint8_t* data, std::size_t n) { return std::string(reinterpret_cast<const char*>(data), n); }

TEST(SimReadBack, ReadsTheImageBytesAtThePositionAndMovesItOn) {
    SimWorld world(sim::Machine{{MakeDisk(0, 64)}, {}});
    FillWithOffsets(world, 64 * 512);
    auto& s = world.Storage();
    const Handle h = OpenDisk(s, kGenericRead, kShareBoth);
    ASSERT_NE(h, kInvalidHandle);
    AlignedBuffer buffer = AlignedBuffer::Allocate(8192);
    ASSERT_TRUE(buffer.Valid());
    ASSERT_TRUE(s.SetFilePointerEx(h, 3 * 512, nullptr, MoveMethod::Begin));
    std::uint32_t read = 0;
    ASSERT_TRUE(s.ReadFile(h, buffer.Data(), 2048, &read));
    EXPECT_EQ(read, 2048u);
    EXPECT_EQ(AsText(buffer.Data(), 2048), world.ReadImage(0, 3 * 512, 2048));
    // The next read goes on where this one ended; a null count is allowed.
    ASSERT_TRUE(s.ReadFile(h, buffer.Data(), 512, nullptr));
    EXPECT_EQ(AsText(buffer.Data(), 512), world.ReadImage(0, 3 * 512 + 2048, 512));
    std::int64_t position = 0;
    ASSERT_TRUE(s.SetFilePointerEx(h, 0, &position, MoveMethod::Current));
    EXPECT_EQ(position, 3 * 512 + 2048 + 512);
    // A buffer that direct I/O could not take reads the same bytes.
    ASSERT_TRUE(s.SetFilePointerEx(h, 0, nullptr, MoveMethod::Begin));
    ASSERT_TRUE(s.ReadFile(h, buffer.Data() + 1, 4096, &read));
    EXPECT_EQ(AsText(buffer.Data() + 1, 4096), world.ReadImage(0, 0, 4096));
    // What a write just put there is what a read finds.
    const Handle w = OpenDisk(s, kReadWrite, kShareBoth);
    ASSERT_NE(w, kInvalidHandle);
    AlignedBuffer ones = AlignedBuffer::Allocate(1024);
    std::memset(ones.Data(), 0x11, 1024);
    ASSERT_TRUE(s.SetFilePointerEx(w, 8192, nullptr, MoveMethod::Begin));
    ASSERT_TRUE(s.WriteFile(w, ones.Data(), 1024, nullptr));
    ASSERT_TRUE(s.SetFilePointerEx(h, 8192 - 512, nullptr, MoveMethod::Begin));
    ASSERT_TRUE(s.ReadFile(h, buffer.Data(), 2048, &read));
    EXPECT_EQ(AsText(buffer.Data(), 2048),
              world.ReadImage(0, 8192 - 512, 512) + std::string(1024, '\x11') + world.ReadImage(0, 9216, 512));
    EXPECT_NE(world.ReadImage(0, 8192 - 512, 512), std::string(512, '\x11'));
    s.CloseHandle(w);
    s.CloseHandle(h);
}

// Each case opens the disk anew, seeks and reads; what the read answers and
// where the position is afterwards. The disk has 64 sectors and a medium
// error over bytes 8192..8703.
TEST(SimReadBack, ReadsFollowTheRulesOfWritesAndFailWithTheFaultsCode) {
    struct Case {
        const char* what;
        std::uint32_t sectorSize;
        std::uint32_t access;
        std::int64_t offset;
        std::uint32_t length;
        std::uint32_t error;  // 0: the read succeeds
    };
    constexpr std::uint32_t kMedium = 23;
    const Case cases[] = {
        {"whole sectors", 512, kGenericRead, 512, 1024, 0},
        {"the last sector", 512, kGenericRead, 63 * 512, 512, 0},
        {"nothing at the end", 512, kGenericRead, 64 * 512, 0, 0},
        {"up to the fault", 512, kGenericRead, 0, 8192, 0},
        {"right after the fault", 512, kGenericRead, 8704, 512, 0},
        {"through a write handle too", 512, kReadWrite, 4096, 4096, 0},
        {"an unaligned position", 512, kGenericRead, 100, 512, kErrorInvalidParameter},
        {"a part sector", 512, kGenericRead, 512, 700, kErrorInvalidParameter},
        {"512 bytes of a 4096-byte sector", 4096, kGenericRead, 512, 4096, kErrorInvalidParameter},
        {"a 4096-byte sector of 4096", 4096, kGenericRead, 4096, 4096, 0},
        {"past the end", 512, kGenericRead, 63 * 512, 1024, kErrorInvalidParameter},
        {"wholly beyond the end", 512, kGenericRead, 65 * 512, 512, kErrorInvalidParameter},
        {"the fault's first sector", 512, kGenericRead, 8192, 512, kMedium},
        {"across the fault", 512, kGenericRead, 4096, 8192, kMedium},
        {"ending in the fault", 512, kGenericRead, 7680, 1024, kMedium},
        {"without read access", 512, kGenericWrite, 0, 512, kErrorAccessDenied},
        {"without any access", 512, 0, 0, 512, kErrorAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Disk disk = MakeDisk(0, 64 * 512 / c.sectorSize, c.sectorSize);
        disk.readErrors.push_back({8192, 512, kMedium});
        SimWorld world(sim::Machine{{disk}, {}});
        FillWithOffsets(world, 64 * 512);
        auto& s = world.Storage();
        const Handle h = OpenDisk(s, c.access, kShareBoth);
        ASSERT_NE(h, kInvalidHandle);
        ASSERT_TRUE(s.SetFilePointerEx(h, c.offset, nullptr, MoveMethod::Begin));
        AlignedBuffer buffer = AlignedBuffer::Allocate(16384);
        std::memset(buffer.Data(), 0xEE, buffer.Size());
        std::uint32_t read = 12345;
        const bool ok = s.ReadFile(h, buffer.Data(), c.length, &read);
        const std::uint32_t error = s.GetLastError();
        std::int64_t position = -1;
        ASSERT_TRUE(s.SetFilePointerEx(h, 0, &position, MoveMethod::Current));
        if (c.error == 0) {
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(read, c.length);
            EXPECT_EQ(AsText(buffer.Data(), c.length), world.ReadImage(0, c.offset, c.length));
            EXPECT_EQ(position, c.offset + c.length);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(read, 0u);
            EXPECT_EQ(position, c.offset);
            EXPECT_EQ(buffer.Data()[0], 0xEE);
        }
        // Reading writes nothing and takes nothing from removeAfterBytes.
        EXPECT_EQ(s.DiskBytesWritten(0), 0);
        EXPECT_FALSE(s.DiskRemoved(0));
        s.CloseHandle(h);
    }
}

// A disk that goes away fails reads and flushes as it fails writes; the
// bytes read before never counted towards its going.
TEST(SimReadBack, ARemovedDiskFailsReadsAndFlushesWithTheWritesError) {
    struct Case {
        const char* what;
        bool byReadError;  // gone through a read fault's code, else through removeAfterBytes
        std::uint32_t code;
    };
    const Case cases[] = {
        {"after the bytes it takes", false, kErrorDevNotExist},
        {"a read fault that is its going", true, kErrorDevNotExist},
        {"a read fault of a missing file", true, kErrorFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Disk disk = MakeDisk(0, 64);
        disk.removeAfterBytes = 4096;
        if (c.byReadError) disk.readErrors.push_back({16384, 512, c.code});
        SimWorld world(sim::Machine{{disk}, {}});
        auto& s = world.Storage();
        const Handle h = OpenDisk(s, kReadWrite);
        ASSERT_NE(h, kInvalidHandle);
        AlignedBuffer buffer = AlignedBuffer::Allocate(16384);
        // More bytes read than the disk takes written: it stays.
        ASSERT_TRUE(s.ReadFile(h, buffer.Data(), 16384, nullptr));
        ASSERT_TRUE(s.FlushFileBuffers(h));
        EXPECT_FALSE(s.DiskRemoved(0));
        std::uint32_t count = 0;
        if (c.byReadError) {
            EXPECT_FALSE(s.ReadFile(h, buffer.Data(), 512, &count));
            EXPECT_EQ(s.GetLastError(), c.code);
        } else {
            ASSERT_TRUE(s.SetFilePointerEx(h, 0, nullptr, MoveMethod::Begin));
            ASSERT_TRUE(s.WriteFile(h, buffer.Data(), 4096, nullptr));
            EXPECT_FALSE(s.WriteFile(h, buffer.Data(), 512, nullptr));
            EXPECT_EQ(s.GetLastError(), kErrorDevNotExist);
        }
        EXPECT_TRUE(s.DiskRemoved(0));
        count = 99;
        EXPECT_FALSE(s.ReadFile(h, buffer.Data(), 512, &count));
        EXPECT_EQ(s.GetLastError(), kErrorDevNotExist);
        EXPECT_EQ(count, 0u);
        EXPECT_FALSE(s.FlushFileBuffers(h));
        EXPECT_EQ(s.GetLastError(), kErrorDevNotExist);
        s.CloseHandle(h);
    }
}

// A write over dropped ranges reports every byte written and lands
// everywhere except inside them, whose old bytes a read then finds.
TEST(SimReadBack, AWriteAcrossDroppedRangesLeavesExactlyTheirBytes) {
    struct Case {
        const char* what;
        bool punchZeros;
        std::uint8_t value;  // what is written
    };
    const Case cases[] = {
        {"a pattern", false, 0x5C},
        {"zeros", false, 0x00},
        {"zeros that free the image's blocks", true, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::Disk disk = MakeDisk(0, 64);
        disk.punchZeros = c.punchZeros;
        // Unaligned, overlapping each other, one reaching past the write.
        disk.dropWrites = {{1000, 300}, {1200, 200}, {2048, 512}, {3900, 4096}, {20000, 100}};
        SimWorld world(sim::Machine{{disk}, {}});
        world.FillImage(0, 0xAA);
        auto& s = world.Storage();
        const Handle h = OpenDisk(s, kReadWrite);
        ASSERT_NE(h, kInvalidHandle);
        AlignedBuffer data = AlignedBuffer::Allocate(4096);
        std::memset(data.Data(), c.value, data.Size());
        std::uint32_t written = 0;
        ASSERT_TRUE(s.WriteFile(h, data.Data(), 4096, &written));
        EXPECT_EQ(written, 4096u);
        EXPECT_EQ(s.DiskBytesWritten(0), 4096);
        const std::string v(1, static_cast<char>(c.value));
        auto run = [](std::size_t n, const std::string& byte) {
            std::string out;
            for (std::size_t i = 0; i < n; ++i) out += byte;
            return out;
        };
        const std::string expected = run(1000, v) + run(400, "\xAA") + run(648, v) + run(512, "\xAA") +
                                     run(1340, v) + run(196, "\xAA");
        ASSERT_EQ(expected.size(), 4096u);
        EXPECT_EQ(world.ReadImage(0, 0, 4096), expected);
        // Beyond the write nothing changed, the dropped range's rest included.
        EXPECT_EQ(world.ReadImage(0, 4096, 64 * 512 - 4096), run(64 * 512 - 4096, "\xAA"));

        // A read through the seam finds the same bytes.
        AlignedBuffer back = AlignedBuffer::Allocate(8192);
        ASSERT_TRUE(s.SetFilePointerEx(h, 0, nullptr, MoveMethod::Begin));
        std::uint32_t read = 0;
        ASSERT_TRUE(s.ReadFile(h, back.Data(), 8192, &read));
        EXPECT_EQ(read, 8192u);
        EXPECT_EQ(AsText(back.Data(), 4096), expected);

        // A write that misses every range lands whole.
        ASSERT_TRUE(s.SetFilePointerEx(h, 8192, nullptr, MoveMethod::Begin));
        ASSERT_TRUE(s.WriteFile(h, data.Data(), 4096, &written));
        EXPECT_EQ(world.ReadImage(0, 8192, 4096), run(4096, v));
        s.CloseHandle(h);
    }
}

TEST(SimReadBack, RecordsEachReadAndFlush) {
    SimWorld world(sim::Machine{{MakeDisk(0, 64)}, {sim::Volume{"C:"}}});
    auto& s = world.Storage();
    const Handle reader = OpenDisk(s, kGenericRead, kShareBoth);
    const Handle writer = OpenDisk(s, kReadWrite, kShareBoth);
    const Handle volume = s.CreateFileW(u"\\\\.\\C:", kReadWrite, kShareBoth, kOpenExisting, 0);
    ASSERT_NE(reader, kInvalidHandle);
    ASSERT_NE(writer, kInvalidHandle);
    ASSERT_NE(volume, kInvalidHandle);
    s.ClearRequests();
    AlignedBuffer buffer = AlignedBuffer::Allocate(4096);
    ASSERT_TRUE(s.SetFilePointerEx(reader, 2048, nullptr, MoveMethod::Begin));
    ASSERT_TRUE(s.ReadFile(reader, buffer.Data(), 1024, nullptr));
    EXPECT_FALSE(s.ReadFile(reader, buffer.Data(), 100, nullptr));
    EXPECT_FALSE(s.ReadFile(volume, buffer.Data(), 512, nullptr));
    EXPECT_EQ(s.GetLastError(), kErrorInvalidHandle);

    ASSERT_TRUE(s.FlushFileBuffers(writer));
    // As on Windows, flushing takes a handle that may write.
    EXPECT_FALSE(s.FlushFileBuffers(reader));
    EXPECT_EQ(s.GetLastError(), kErrorAccessDenied);
    EXPECT_TRUE(s.FlushFileBuffers(volume));
    EXPECT_FALSE(s.FlushFileBuffers(0x7777));
    EXPECT_EQ(s.GetLastError(), kErrorInvalidHandle);

    const std::vector<sim::Request> reads = s.RequestsOf(sim::Request::Kind::Read);
    ASSERT_EQ(reads.size(), 3u);
    EXPECT_EQ(reads[0].handle, reader);
    EXPECT_EQ(reads[0].path, "\\\\.\\PhysicalDrive0");
    EXPECT_EQ(reads[0].offset, 2048);
    EXPECT_EQ(reads[0].length, 1024u);
    EXPECT_TRUE(reads[0].ok);
    EXPECT_EQ(reads[1].offset, 3072);
    EXPECT_EQ(reads[1].length, 100u);
    EXPECT_FALSE(reads[1].ok);
    EXPECT_EQ(reads[2].handle, volume);
    EXPECT_FALSE(reads[2].ok);

    const std::vector<sim::Request> flushes = s.RequestsOf(sim::Request::Kind::Flush);
    ASSERT_EQ(flushes.size(), 4u);
    EXPECT_EQ(flushes[0].handle, writer);
    EXPECT_EQ(flushes[0].path, "\\\\.\\PhysicalDrive0");
    EXPECT_TRUE(flushes[0].ok);
    EXPECT_EQ(flushes[1].handle, reader);
    EXPECT_FALSE(flushes[1].ok);
    EXPECT_EQ(flushes[2].path, "\\\\.\\C:");
    EXPECT_TRUE(flushes[2].ok);
    EXPECT_FALSE(flushes[3].ok);
    // Reads and flushes are neither writes nor seeks.
    EXPECT_TRUE(s.RequestsOf(sim::Request::Kind::Write).empty());
    EXPECT_EQ(s.RequestsOf(sim::Request::Kind::Seek).size(), 1u);
    for (Handle h : {reader, writer, volume}) s.CloseHandle(h);
}

}  // namespace
}  // namespace cendrix::platform
