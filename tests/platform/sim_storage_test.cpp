/*
 * Exercises SimStorage's Win32-style calls on simulated physical drives: CreateFileW with its
 * sharing rules and refusals, SetFilePointerEx and WriteFile into a per-disk image file,
 * DeviceIoControl answers limited by the output size, request recording, and drive-string listing.
 * Each test builds a SimWorld from a sim::Machine, takes its Storage, opens a handle and checks
 * both the call's result and GetLastError. Image contents are checked directly through ReadImage,
 * FillImage or the file system. Handles are closed at the end, and OpenHandleCount confirms that
 * none are left open.
 */
#include "platform/sim/sim_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/aligned_buffer.h"
#include "platform/control_codes.h"
#include "platform/win32_errors.h"
#include "sim_world.h"

namespace cendrix::platform {
namespace {

using sim_test::MakeDisk;
using sim_test::SimWorld;

// `n` bytes of `value`, as the images are read back.
std::string Bytes(std::size_t n, char value) { return std::string(n, value); }

constexpr std::uint32_t kShareBoth = kShareRead | kShareWrite;

// Every open in these tests uses kOpenExisting with no flags; only path, access and sharing vary.
Handle Open(sim::SimStorage& s, std::u16string path, std::uint32_t access, std::uint32_t share) {
    return s.CreateFileW(path, access, share, kOpenExisting, 0);
}

TEST(SimStorage, AppliesTheSharingRulesOfOpenHandles) {
    SimWorld world(sim::Machine{{MakeDisk(0)}, {}});
    auto& s = world.Storage();
    const Handle probe = Open(s, u"\\\\.\\PhysicalDrive0", kGenericRead, kShareBoth);
    ASSERT_NE(probe, kInvalidHandle);
    // A successful open leaves the last error at 0.
    EXPECT_EQ(s.GetLastError(), 0u);
    // An exclusive open must wait until the probing handle is closed.
    EXPECT_EQ(Open(s, u"\\\\.\\PhysicalDrive0", kGenericRead | kGenericWrite, 0), kInvalidHandle);
    EXPECT_EQ(s.GetLastError(), kErrorSharingViolation);
    s.CloseHandle(probe);
    const Handle exclusive = Open(s, u"\\\\.\\PhysicalDrive0", kGenericRead | kGenericWrite, 0);
    ASSERT_NE(exclusive, kInvalidHandle);
    // While it is held nobody else may read or write.
    EXPECT_EQ(Open(s, u"\\\\.\\physicaldrive0", kGenericRead, kShareBoth), kInvalidHandle);
    EXPECT_EQ(s.GetLastError(), kErrorSharingViolation);
    s.CloseHandle(exclusive);
    // Every handle opened by this test has been closed by now.
    EXPECT_EQ(s.OpenHandleCount(), 0u);
}

TEST(SimStorage, RefusesUnknownPathsAndDisksMarkedInUseOrClosed) {
    sim::Disk busy = MakeDisk(1);
    // inUse lets shared probing through but refuses exclusive use; openFails refuses every open
    // with kErrorAccessDenied.
    busy.inUse = true;
    sim::Disk closed = MakeDisk(2);
    closed.openFails = true;
    SimWorld world(sim::Machine{{MakeDisk(0), busy, closed}, {}});
    auto& s = world.Storage();
    EXPECT_EQ(Open(s, u"\\\\.\\PhysicalDrive9", kGenericRead, kShareBoth), kInvalidHandle);
    EXPECT_EQ(s.GetLastError(), kErrorFileNotFound);
    // A number with a leading zero does not name disk 0, so the open fails.
    EXPECT_EQ(Open(s, u"\\\\.\\PhysicalDrive00", kGenericRead, kShareBoth), kInvalidHandle);
    EXPECT_EQ(Open(s, u"\\\\.\\PhysicalDrive2", kGenericRead, kShareBoth), kInvalidHandle);
    EXPECT_EQ(s.GetLastError(), kErrorAccessDenied);
    // Another program holds disk 1 with sharing: probing works, exclusive use does not.
    const Handle probe = Open(s, u"\\\\.\\PhysicalDrive1", kGenericRead, kShareBoth);
    EXPECT_NE(probe, kInvalidHandle);
    s.CloseHandle(probe);
    EXPECT_EQ(Open(s, u"\\\\.\\PhysicalDrive1", kGenericRead | kGenericWrite, 0), kInvalidHandle);
    EXPECT_EQ(s.GetLastError(), kErrorSharingViolation);
}

TEST(SimStorage, WritesWholeSectorsIntoTheImageAtTheSeekPosition) {
    SimWorld world(sim::Machine{{MakeDisk(0, 64)}, {}});
    // The 0xAB fill marks every byte the write must leave alone.
    world.FillImage(0, 0xAB);
    auto& s = world.Storage();
    const Handle h = Open(s, u"\\\\.\\PhysicalDrive0", kGenericRead | kGenericWrite, 0);
    AlignedBuffer zeros = AlignedBuffer::Allocate(4096);
    ASSERT_TRUE(zeros.Valid());
    std::int64_t position = -1;
    ASSERT_TRUE(s.SetFilePointerEx(h, 1024, &position, MoveMethod::Begin));
    EXPECT_EQ(position, 1024);
    std::uint32_t written = 0;
    ASSERT_TRUE(s.WriteFile(h, zeros.Data(), 1024, &written));
    EXPECT_EQ(written, 1024u);
    // Writing 1024 zero bytes at 1024 changes only bytes 1024..2047; the bytes before and after
    // keep 0xAB. The zero bytes come from the freshly allocated buffer.
    EXPECT_EQ(world.ReadImage(0, 0, 1024), Bytes(1024, '\xAB'));
    EXPECT_EQ(world.ReadImage(0, 1024, 1024), Bytes(1024, '\0'));
    EXPECT_EQ(world.ReadImage(0, 2048, 64 * 512 - 2048), Bytes(64 * 512 - 2048, '\xAB'));
    // Part sectors and writes past the end are refused and change nothing.
    ASSERT_TRUE(s.SetFilePointerEx(h, 100, &position, MoveMethod::Begin));
    EXPECT_FALSE(s.WriteFile(h, zeros.Data(), 512, &written));
    EXPECT_EQ(s.GetLastError(), kErrorInvalidParameter);
    ASSERT_TRUE(s.SetFilePointerEx(h, 63 * 512, &position, MoveMethod::Begin));
    // 63 * 512 + 1024 runs one sector past the 64-sector end, so the whole write is refused:
    // written stays 0 and the last sector keeps 0xAB.
    EXPECT_FALSE(s.WriteFile(h, zeros.Data(), 1024, &written));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(world.ReadImage(0, 63 * 512, 512), Bytes(512, '\xAB'));
    // Only the first 1024-byte write counts; refused writes add nothing.
    EXPECT_EQ(s.DiskBytesWritten(0), 1024);
    s.CloseHandle(h);
}

// The manifest's check saw a regular file; whatever the path names when the
// first write comes (a folder, a link to a device, a pipe) gets no byte.
TEST(SimStorage, WritesOnlyIntoAnImageThatIsStillARegularFile) {
    namespace fs = std::filesystem;
    // Each swap replaces the image file after the world has checked it, so the write meets
    // something that is no longer a regular file.
    struct Swap {
        const char* what;
        std::function<bool(const fs::path&)> make;  // puts it where the image was
    };
    // The link and pipe cases need POSIX calls, so on Windows only the folder case runs.
    const Swap swaps[] = {
        {"folder", [](const fs::path& p) { return fs::create_directory(p); }},
#ifndef _WIN32
        {"link to /dev/null",
         [](const fs::path& p) {
             std::error_code error;
             fs::create_symlink("/dev/null", p, error);
             return !error;
         }},
        {"pipe", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0600) == 0; }},
#endif
    };
    for (const Swap& swap : swaps) {
        SimWorld world(sim::Machine{{MakeDisk(0, 64)}, {}});
        const std::string image = world.ImagePath(0);
        const fs::path imagePath(std::u8string(image.begin(), image.end()));
        ASSERT_TRUE(fs::remove(imagePath)) << swap.what;
        ASSERT_TRUE(swap.make(imagePath)) << swap.what;
        auto& s = world.Storage();
        const Handle h = Open(s, u"\\\\.\\PhysicalDrive0", kGenericRead | kGenericWrite, 0);
        ASSERT_NE(h, kInvalidHandle);
        AlignedBuffer zeros = AlignedBuffer::Allocate(4096);
        ASSERT_TRUE(zeros.Valid());
        std::uint32_t written = 0;
        // The open still succeeds, but the write fails, reports 0 bytes and adds nothing to
        // DiskBytesWritten.
        EXPECT_FALSE(s.WriteFile(h, zeros.Data(), 4096, &written)) << swap.what;
        EXPECT_EQ(written, 0u) << swap.what;
        EXPECT_EQ(s.DiskBytesWritten(0), 0) << swap.what;
        s.CloseHandle(h);
    }
}

TEST(SimStorage, RecordsWhetherEachWriteWasZerosUnlessRecordingIsOff) {
    SimWorld world(sim::Machine{{MakeDisk(0, 64)}, {}});
    world.FillImage(0, 0xAB);
    auto& s = world.Storage();
    const Handle h = Open(s, u"\\\\.\\PhysicalDrive0", kGenericRead | kGenericWrite, 0);
    AlignedBuffer data = AlignedBuffer::Allocate(1024);
    std::uint32_t written = 0;
    // The fresh buffer is still all zeros, so this request is recorded with allZero set.
    ASSERT_TRUE(s.WriteFile(h, data.Data(), 1024, &written));
    // A single nonzero byte clears allZero for the second write, which lands at 1024 because the
    // position moved on.
    data.Data()[1000] = 1;
    ASSERT_TRUE(s.WriteFile(h, data.Data(), 1024, &written));
    const auto writes = s.RequestsOf(sim::Request::Kind::Write);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_TRUE(writes[0].allZero);
    EXPECT_FALSE(writes[1].allZero);

    // Without the record the writes still land.
    s.ClearRequests();
    // With recording off, no requests are stored, but the write still reaches the image and is
    // still counted.
    s.SetRecording(false);
    ASSERT_TRUE(s.SetFilePointerEx(h, 4096, nullptr, MoveMethod::Begin));
    ASSERT_TRUE(s.WriteFile(h, data.Data(), 1024, &written));
    EXPECT_TRUE(s.Requests().empty());
    // Byte 1000 of the buffer was set to 1 and byte 1001 is still zero, so the image at 4096 +
    // 1000 reads 01 00.
    EXPECT_EQ(world.ReadImage(0, 4096 + 1000, 2), std::string("\x01\0", 2));
    // 3 * 1024 counts the two recorded writes and the one unrecorded write.
    EXPECT_EQ(s.DiskBytesWritten(0), 3 * 1024);
    s.CloseHandle(h);
}

TEST(SimStorage, RefusesWritesThroughAReadOnlyHandle) {
    SimWorld world(sim::Machine{{MakeDisk(0, 64)}, {}});
    auto& s = world.Storage();
    const Handle h = Open(s, u"\\\\.\\PhysicalDrive0", kGenericRead, kShareBoth);
    AlignedBuffer zeros = AlignedBuffer::Allocate(512);
    // written starts at 7 to show that a refused write sets it back to 0.
    std::uint32_t written = 7;
    EXPECT_FALSE(s.WriteFile(h, zeros.Data(), 512, &written));
    EXPECT_EQ(s.GetLastError(), kErrorAccessDenied);
    EXPECT_EQ(written, 0u);
    s.CloseHandle(h);
}

TEST(SimStorage, AnswersRequestsOnlyWithinTheOutputSizeAndRecordsTheirInput) {
    sim::Disk d = MakeDisk(0);
    // answerBytes limits the reply to this control code to 4 bytes, whatever output size the
    // caller offers.
    d.answerBytes[kIoctlDiskGetLengthInfo] = 4;
    SimWorld world(sim::Machine{{d}, {}});
    auto& s = world.Storage();
    const Handle h = Open(s, u"\\\\.\\PhysicalDrive0", kGenericRead, kShareBoth);
    std::uint8_t out[16] = {};
    std::uint32_t returned = 0;
    const std::uint8_t in[3] = {1, 2, 3};
    ASSERT_TRUE(s.DeviceIoControl(h, kIoctlDiskGetLengthInfo, in, 3, out, 16, &returned));
    EXPECT_EQ(returned, 4u);
    // out was zeroed beforehand, so byte 4 still being 0 shows nothing past the reported count was
    // written.
    EXPECT_EQ(out[4], 0);  // only the reported bytes arrive
    const auto requests = s.RequestsOf(sim::Request::Kind::Control, kIoctlDiskGetLengthInfo);
    ASSERT_EQ(requests.size(), 1u);
    // The request records the input bytes and the offered output size, 16, not the 4 bytes
    // returned.
    EXPECT_EQ(requests[0].input, (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(requests[0].outSize, 16u);
    s.CloseHandle(h);
}

// Image paths are UTF-8 on every system: an image named in Chinese is
// created and written under that very name (on Windows through the wide
// calls), not under a name mangled by a code page.
TEST(SimStorage, CreatesAndWritesAnImageUnderItsChineseName) {
    sim_test::TempFolder folder;
    sim::Disk disk = MakeDisk(0, 64);
    disk.imagePath = folder.File("\xE7\xA3\x81\xE7\x9B\x98 0.img");  // 磁盘 0.img
    SimWorld world(sim::Machine{{disk}, {}});
    // Must name the same file as the UTF-8 bytes given to imagePath; if it did not, file_size
    // would fail and print the error.
    const std::u8string name = u8"\u78C1\u76D8 0.img";
    std::error_code error;
    // Building the world has already created the image at its full size of 64 * 512 bytes.
    EXPECT_EQ(std::filesystem::file_size(folder.Path() / name, error), 64u * 512u) << error.message();
    auto& s = world.Storage();
    const Handle h = Open(s, u"\\\\.\\PhysicalDrive0", kGenericRead | kGenericWrite, 0);
    ASSERT_NE(h, kInvalidHandle);
    AlignedBuffer data = AlignedBuffer::Allocate(512);
    ASSERT_TRUE(data.Valid());
    data.Data()[7] = 0x5A;
    ASSERT_TRUE(s.SetFilePointerEx(h, 1024, nullptr, MoveMethod::Begin));
    std::uint32_t written = 0;
    ASSERT_TRUE(s.WriteFile(h, data.Data(), 512, &written));
    s.CloseHandle(h);
    // The write at 1024 put 0x5A at byte 7 of the sector, so bytes 1030..1032 read 00 5A 00.
    EXPECT_EQ(sim_test::ReadFileBytes(sim_test::Utf8Path(folder.Path() / name), 1024 + 6, 3),
              std::string("\0\x5A\0", 3));
    // Nothing else appeared beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST(SimStorage, ListsItsVolumesAsDriveStrings) {
    SimWorld world(sim::Machine{{}, {{"C:", 7, 0, 1}, {"D:", 7, 0, 2}}});
    char16_t buffer[16] = {};
    const std::uint32_t count = world.Storage().GetLogicalDriveStringsW(16, buffer);
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(std::u16string(buffer, 9), std::u16string(u"C:\\\0D:\\\0\0", 9));
    // A buffer of 8 cannot also hold the final null, so the call returns the 9 characters it
    // needs.
    EXPECT_EQ(world.Storage().GetLogicalDriveStringsW(8, buffer), 9u);  // too small: size needed
}

}  // namespace
}  // namespace cendrix::platform
