// The simulated machine's image files through the Windows calls: sparse
// images, zeroed ranges, writes through both handles, and the checks that
// keep every write away from anything that is not a plain file. Built only
// for Windows; scripts/build-windows cross-builds it and tests/windows/
// wine-unit runs it under Wine.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/aligned_buffer.h"
#include "platform/sim/image_file.h"
#include "platform/sim/regular_file.h"
#include "platform/sim/regular_file_windows.h"
#include "platform/sim/sim_storage.h"
#include "platform/storage_api.h"
#include "sim_world.h"

namespace cendrix::platform::sim {
namespace {

using sim_test::MakeDisk;
using sim_test::ReadFileBytes;
using sim_test::SimWorld;
using sim_test::TempFolder;

constexpr std::int64_t kMiB = 1024 * 1024;

// Wine's ntdll exports wine_get_version; Windows' does not. Only the checks
// of what Wine does not implement ask.
bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

WIN32_FILE_ATTRIBUTE_DATA Attributes(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(WidePath(path).c_str(), GetFileExInfoStandard, &data)) {
        data.dwFileAttributes = INVALID_FILE_ATTRIBUTES;
    }
    return data;
}

std::int64_t FileSize(const std::string& path) {
    const WIN32_FILE_ATTRIBUTE_DATA data = Attributes(path);
    if (data.dwFileAttributes == INVALID_FILE_ATTRIBUTES) return -1;
    return (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// The bytes the file system has allocated to the file: less than its size
// for a sparse file with holes.
std::int64_t AllocatedBytes(const std::string& path) {
    DWORD high = 0;
    const DWORD low = ::GetCompressedFileSizeW(WidePath(path).c_str(), &high);
    if (low == INVALID_FILE_SIZE && ::GetLastError() != NO_ERROR) return -1;
    return (static_cast<std::int64_t>(high) << 32) | low;
}

std::string Bytes(std::int64_t n, char value) { return std::string(static_cast<std::size_t>(n), value); }

TEST(WindowsImageFile, MissingImagesAreCreatedSparseAtTheDiskSize) {
    SimWorld world(Machine{{MakeDisk(0, 64 * kMiB / 512)}, {}});
    const std::string image = world.ImagePath(0);
    EXPECT_EQ(FileSize(image), 64 * kMiB);
    EXPECT_EQ(world.ReadImage(0, 32 * kMiB, 4096), Bytes(4096, '\0'));
    if (UnderWine()) {
        GTEST_SKIP() << "Wine keeps no sparse mark (FSCTL_SET_SPARSE is accepted and ignored) and reports the "
                        "file size as the allocated size; the size was checked";
    }
    EXPECT_NE(Attributes(image).dwFileAttributes & FILE_ATTRIBUTE_SPARSE_FILE, 0u)
        << "the image has no sparse mark: NTFS allocates it whole";
    const std::int64_t allocated = AllocatedBytes(image);
    EXPECT_GE(allocated, 0);
    EXPECT_LT(allocated, kMiB) << "a new image takes its whole size on the disk";
}

TEST(WindowsImageFile, CreatesOnlyNewFilesAndNeverADevice) {
    TempFolder folder;
    const std::string fresh = folder.File("fresh.img");
    ASSERT_TRUE(ImageFile::CreateSparse(fresh, 3 * kMiB));
    EXPECT_EQ(FileSize(fresh), 3 * kMiB);
    // An existing file is no new one: refused, and its bytes stay.
    const std::string old = folder.File("old.img");
    {
        OwnedFile file(::CreateFileW(WidePath(old).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        DWORD n = 0;
        ASSERT_TRUE(::WriteFile(file.Get(), "keep", 4, &n, nullptr));
    }
    EXPECT_FALSE(ImageFile::CreateSparse(old, kMiB));
    EXPECT_EQ(ReadFileBytes(old, 0, 5), std::string("keep\0", 5));
    EXPECT_EQ(FileSize(old), 4);
    for (const char* device : {"NUL", "CONOUT$", "com1.img"}) {
        EXPECT_FALSE(ImageFile::CreateSparse(folder.File(device), kMiB)) << device;
    }
}

// A disk that frees the blocks of zero writes: the range reads as zeros,
// the bytes around it stay, the image keeps its size, whether the system
// freed the clusters or the zeros were written.
TEST(WindowsImageFile, AZeroWriteOnAFreeingDiskReadsAsZerosAndKeepsTheSize) {
    Disk disk = MakeDisk(0, 4 * kMiB / 512);
    disk.punchZeros = true;
    SimWorld world(Machine{{disk}, {}});
    world.FillImage(0, 0xAB);
    auto& s = world.Storage();
    const Handle h = s.CreateFileW(u"\\\\.\\PhysicalDrive0", kGenericRead | kGenericWrite, 0, kOpenExisting, 0);
    ASSERT_NE(h, kInvalidHandle);
    AlignedBuffer zeros = AlignedBuffer::Allocate(kMiB);
    ASSERT_TRUE(zeros.Valid());
    ASSERT_TRUE(s.SetFilePointerEx(h, kMiB, nullptr, MoveMethod::Begin));
    std::uint32_t written = 0;
    ASSERT_TRUE(s.WriteFile(h, zeros.Data(), kMiB, &written));
    EXPECT_EQ(written, static_cast<std::uint32_t>(kMiB));
    s.CloseHandle(h);
    EXPECT_EQ(world.ReadImage(0, 0, kMiB), Bytes(kMiB, '\xAB'));
    EXPECT_EQ(world.ReadImage(0, kMiB, kMiB), Bytes(kMiB, '\0'));
    EXPECT_EQ(world.ReadImage(0, 2 * kMiB, 2 * kMiB), Bytes(2 * kMiB, '\xAB'));
    EXPECT_EQ(FileSize(world.ImagePath(0)), 4 * kMiB);
    EXPECT_EQ(s.DiskBytesWritten(0), kMiB);
}

TEST(WindowsImageFile, FreeingAZeroRangeGivesItsClustersBack) {
    TempFolder folder;
    const std::string path = folder.File("image.img");
    ASSERT_TRUE(ImageFile::CreateSparse(path, 4 * kMiB));
    AlignedBuffer pattern = AlignedBuffer::Allocate(4 * kMiB);
    ASSERT_TRUE(pattern.Valid());
    std::memset(pattern.Data(), 0xCD, pattern.Size());
    ImageFile image(path);
    ASSERT_TRUE(image.WriteAt(0, pattern.Data(), 4 * kMiB));
    const std::int64_t before = AllocatedBytes(path);
    EXPECT_GE(before, 4 * kMiB);
    if (!image.PunchZeros(kMiB, kMiB)) {
        const DWORD error = ::GetLastError();
        if (UnderWine() && (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED)) {
            GTEST_SKIP() << "Wine has no FSCTL_SET_ZERO_DATA; the simulated machine writes the zeros itself "
                            "there (checked by AZeroWriteOnAFreeingDiskReadsAsZerosAndKeepsTheSize)";
        }
        FAIL() << "FSCTL_SET_ZERO_DATA failed: " << SystemErrorText(error);
    }
    EXPECT_EQ(ReadFileBytes(path, kMiB, kMiB), Bytes(kMiB, '\0'));
    EXPECT_EQ(ReadFileBytes(path, 2 * kMiB, 4096), Bytes(4096, '\xCD'));
    EXPECT_EQ(FileSize(path), 4 * kMiB);
    EXPECT_LE(AllocatedBytes(path), before - kMiB) << "the zeroed range still takes its clusters";
}

// Whole aligned blocks go through the unbuffered handle, the rest through
// the cache; both reach the same file, and a later cached write over an
// unbuffered one wins.
TEST(WindowsImageFile, AlignedAndUnalignedWritesLandAtTheirOffsets) {
    TempFolder folder;
    const std::string path = folder.File("image.img");
    ASSERT_TRUE(ImageFile::CreateSparse(path, 64 * 1024));
    AlignedBuffer block = AlignedBuffer::Allocate(8192);
    ASSERT_TRUE(block.Valid());
    std::memset(block.Data(), 0x11, block.Size());
    const std::uint8_t small[10] = {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22};
    {
        ImageFile image(path);
        ASSERT_TRUE(image.WriteAt(4096, block.Data(), 8192));
        ASSERT_TRUE(image.WriteAt(4100, small, 10));
        ASSERT_TRUE(image.WriteAt(1, small, 3));
    }
    std::string expected(16384, '\0');
    expected.replace(4096, 8192, Bytes(8192, '\x11'));
    expected.replace(4100, 10, Bytes(10, '\x22'));
    expected.replace(1, 3, Bytes(3, '\x22'));
    EXPECT_EQ(ReadFileBytes(path, 0, 16384), expected);
    EXPECT_EQ(FileSize(path), 64 * 1024);
}

TEST(WindowsRegularFile, TheHandleCheckTakesOnlyAFileOnADisk) {
    TempFolder folder;
    const std::string file = folder.File("a.img");
    ASSERT_TRUE(ImageFile::CreateSparse(file, 4096));
    HANDLE pipeRead = nullptr;
    HANDLE pipeWrite = nullptr;
    ASSERT_TRUE(::CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));
    OwnedFile pipeEnds[] = {OwnedFile(pipeRead), OwnedFile(pipeWrite)};
    struct Case {
        const char* what;
        HANDLE handle;
        bool regular;
    };
    auto open = [](const std::wstring& path, DWORD flags) {
        return OwnedFile(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, flags, nullptr));
    };
    const OwnedFile regular = open(WidePath(file), 0);
    const OwnedFile nul = open(L"NUL", 0);
    const OwnedFile dir(::CreateFileW(folder.Path().wstring().c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    const Case cases[] = {
        {"a regular file", regular.Get(), true},
        {"NUL", nul.Get(), false},
        {"a folder", dir.Get(), false},
        {"the read end of a pipe", pipeEnds[0].Get(), false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.handle != INVALID_HANDLE_VALUE && c.handle != nullptr) << c.what << " does not open";
        EXPECT_EQ(IsRegularFileHandle(c.handle), c.regular) << c.what;
    }
}

// The console is a device of its own kind (FILE_TYPE_CHAR, as NUL, but
// reached through the console's own handles).
TEST(WindowsRegularFile, TheConsoleIsNoFile) {
    const auto openConsole = [] {
        return OwnedFile(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr));
    };
    // A test run without a console (from a service, say) is given one.
    OwnedFile console = openConsole();
    if (!console && ::AllocConsole()) console = openConsole();
    if (!console && UnderWine()) {
        GTEST_SKIP() << "Wine gives a program started without a terminal no console (AllocConsole fails), so "
                        "there is no CONOUT$ to open; NUL stands for the character devices";
    }
    ASSERT_TRUE(console) << "CONOUT$ does not open: " << SystemErrorText(::GetLastError());
    EXPECT_FALSE(IsRegularFileHandle(console.Get()));
}

// A device name opens the device wherever the path points: refused by the
// name, before anything is opened, by every way the machine looks at files.
TEST(WindowsRegularFile, DeviceNamesAreRefusedByEveryLookAtAPath) {
    TempFolder folder;
    for (const std::string& path : {folder.File("NUL"), folder.File("conout$"), folder.File("COM1.img"),
                                    std::string("\\\\.\\NUL")}) {
        EXPECT_EQ(KindOfPath(path), PathKind::Other) << path;
        const auto opened = OpenRegularFile(path, GENERIC_READ | GENERIC_WRITE, 0);
        ASSERT_FALSE(opened) << path;
        EXPECT_EQ(opened.Error(), "not a regular file") << path;
        EXPECT_FALSE(MayWrite(path)) << path;
        EXPECT_FALSE(IsFolder(path)) << path;
        std::uint8_t byte = 0;
        EXPECT_FALSE(ReadExactFile(path, &byte, 1)) << path;
    }
    // A plain file of the same folder is a file.
    const std::string file = folder.File("a.img");
    ASSERT_TRUE(ImageFile::CreateSparse(file, 512));
    EXPECT_EQ(KindOfPath(file), PathKind::RegularFile);
    EXPECT_TRUE(OpenRegularFile(file, GENERIC_READ | GENERIC_WRITE, 0));
    EXPECT_TRUE(MayWrite(file));
    EXPECT_EQ(KindOfPath(folder.File("absent.img")), PathKind::Absent);
}

// Through the seam: a machine whose image names a device is refused by the
// manifest's check, and should it be started anyway its disk takes no byte.
TEST(WindowsImageFile, ADiskWhoseImageNamesADeviceTakesNoByte) {
    for (const char* device : {"NUL", "CONOUT$"}) {
        TempFolder folder;
        Disk disk = MakeDisk(0, 64);
        disk.imagePath = folder.File(device);
        const Machine machine{{disk}, {}};
        const auto check = CheckImagesCreatable(machine);
        ASSERT_FALSE(check) << device;
        EXPECT_NE(check.Error().find("is not a regular file"), std::string::npos) << check.Error();
        SimWorld world(machine);
        auto& s = world.Storage();
        const Handle h = s.CreateFileW(u"\\\\.\\PhysicalDrive0", kGenericRead | kGenericWrite, 0, kOpenExisting, 0);
        ASSERT_NE(h, kInvalidHandle);
        AlignedBuffer zeros = AlignedBuffer::Allocate(4096);
        ASSERT_TRUE(zeros.Valid());
        std::uint32_t written = 0;
        EXPECT_FALSE(s.WriteFile(h, zeros.Data(), 4096, &written)) << device;
        EXPECT_EQ(written, 0u) << device;
        EXPECT_EQ(s.DiskBytesWritten(0), 0) << device;
        s.CloseHandle(h);
    }
}

}  // namespace
}  // namespace cendrix::platform::sim
