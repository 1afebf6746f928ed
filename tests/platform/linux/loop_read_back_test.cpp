// Reading a disk back and flushing it through LinuxStorage, on loop devices
// the tests attach themselves: what a check after a wipe relies on. With
// the allow-list naming only those devices, nothing else can be opened.
// Needs root; skipped with the reason otherwise.
#include <gtest/gtest.h>

#include <QFile>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "loop_disks.h"
#include "loop_fixture.h"
#include "platform/aligned_buffer.h"
#include "platform/control_codes.h"
#include "platform/linux/linux_storage.h"
#include "platform/text_codec.h"
#include "platform/unique_handle.h"
#include "platform/win32_errors.h"

namespace cendrix::testing {
namespace {

namespace p = platform;
namespace lb = platform::linux_backend;

constexpr qint64 kMiB = 1 << 20;

struct LoopReadBack : LoopFixture {
    void SetUp() override {
        if (const QString reason = LoopSkipReason(); !reason.isEmpty()) GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(dir.isValid());
    }

    std::unique_ptr<lb::LinuxStorage> Storage(const QString& allowed) {
        lb::LinuxStorageConfig config;
        config.allowDisks = lb::ParseAllowList(allowed.toUtf8().constData());
        return std::make_unique<lb::LinuxStorage>(std::move(config));
    }

    std::unique_ptr<LoopDevice> Attach(const QString& image, int sectorSize) {
        QString error;
        auto loop = LoopDevice::Attach(image, sectorSize, false, &error);
        if (!loop) ADD_FAILURE() << error.toStdString();
        return loop;
    }
};

QByteArray Bytes(const p::AlignedBuffer& buffer, std::size_t offset, std::size_t length) {
    return QByteArray(reinterpret_cast<const char*>(buffer.Data() + offset), static_cast<qsizetype>(length));
}

// On disks of 512- and 4096-byte sectors: what was written directly is read
// back, through the writing handle and through a read-only one that shares
// the disk; reads must be whole sectors; at the end a read comes back short,
// then empty; a flush succeeds only where the handle may write.
TEST_F(LoopReadBack, ReadsBackWhatWasWrittenInWholeSectorsAndFlushes) {
    for (const int sector : {512, 4096}) {
        SCOPED_TRACE(sector);
        const QString image = Path(QStringLiteral("rb%1.img").arg(sector));
        ASSERT_TRUE(CreateImage(image, 8 * kMiB, 0x33));
        auto loop = Attach(image, sector);
        ASSERT_TRUE(loop);
        auto storage = Storage(loop->Name());
        p::UniqueHandle writer(*storage, storage->CreateFileW(u"\\\\.\\PhysicalDrive0",
                                                              p::kGenericRead | p::kGenericWrite, 0,
                                                              p::kOpenExisting, 0));
        ASSERT_TRUE(writer.Valid()) << storage->GetLastError();
        p::AlignedBuffer data = p::AlignedBuffer::Allocate(65536);
        p::AlignedBuffer back = p::AlignedBuffer::Allocate(3 * 65536);
        ASSERT_TRUE(data.Valid() && back.Valid());
        for (std::size_t i = 0; i < data.Size(); ++i) data.Data()[i] = static_cast<std::uint8_t>(i * 7 + i / 4096);
        std::uint32_t count = 0;
        ASSERT_TRUE(storage->SetFilePointerEx(writer.Get(), 1 * kMiB, nullptr, p::MoveMethod::Begin));
        ASSERT_TRUE(storage->WriteFile(writer.Get(), data.Data(), 65536, &count));
        ASSERT_TRUE(storage->FlushFileBuffers(writer.Get())) << storage->GetLastError();

        const QByteArray expected = QByteArray(65536, 0x33) + Bytes(data, 0, 65536) + QByteArray(65536, 0x33);
        ASSERT_TRUE(storage->SetFilePointerEx(writer.Get(), 1 * kMiB - 65536, nullptr, p::MoveMethod::Begin));
        ASSERT_TRUE(storage->ReadFile(writer.Get(), back.Data(), 3 * 65536, &count)) << storage->GetLastError();
        EXPECT_EQ(count, 3u * 65536);
        EXPECT_EQ(Bytes(back, 0, 3 * 65536), expected);
        std::int64_t position = 0;
        ASSERT_TRUE(storage->SetFilePointerEx(writer.Get(), 0, &position, p::MoveMethod::Current));
        EXPECT_EQ(position, 1 * kMiB + 2 * 65536);
        writer.Reset();

        // Read only, sharing the disk, without its lock: another tool's wipe
        // is checked this way.
        p::UniqueHandle reader(*storage, storage->CreateFileW(u"\\\\.\\PhysicalDrive0", p::kGenericRead,
                                                              p::kShareRead | p::kShareWrite, p::kOpenExisting, 0));
        ASSERT_TRUE(reader.Valid()) << storage->GetLastError();
        std::memset(back.Data(), 0, back.Size());
        ASSERT_TRUE(storage->SetFilePointerEx(reader.Get(), 1 * kMiB, nullptr, p::MoveMethod::Begin));
        ASSERT_TRUE(storage->ReadFile(reader.Get(), back.Data(), 65536, nullptr));
        EXPECT_EQ(Bytes(back, 0, 65536), Bytes(data, 0, 65536));
        // A buffer address direct I/O cannot take: read through the cache.
        ASSERT_TRUE(storage->SetFilePointerEx(reader.Get(), 1 * kMiB, nullptr, p::MoveMethod::Begin));
        ASSERT_TRUE(storage->ReadFile(reader.Get(), back.Data() + 1, 8192, &count)) << storage->GetLastError();
        EXPECT_EQ(count, 8192u);
        EXPECT_EQ(Bytes(back, 1, 8192), Bytes(data, 0, 8192));

        struct Refused {
            const char* what;
            std::int64_t offset;
            std::uint32_t length;
        };
        const Refused refused[] = {
            {"half a sector in", 1 * kMiB + sector / 2, static_cast<std::uint32_t>(sector)},
            {"a byte in", 1 * kMiB + 1, static_cast<std::uint32_t>(sector)},
            {"a part sector", 1 * kMiB, static_cast<std::uint32_t>(sector) + 100},
        };
        for (const Refused& r : refused) {
            SCOPED_TRACE(r.what);
            ASSERT_TRUE(storage->SetFilePointerEx(reader.Get(), r.offset, nullptr, p::MoveMethod::Begin));
            count = 77;
            EXPECT_FALSE(storage->ReadFile(reader.Get(), back.Data(), r.length, &count));
            EXPECT_EQ(storage->GetLastError(), p::kErrorInvalidParameter);
            EXPECT_EQ(count, 0u);
            ASSERT_TRUE(storage->SetFilePointerEx(reader.Get(), 0, &position, p::MoveMethod::Current));
            EXPECT_EQ(position, r.offset);
        }

        // Past the end: what is left, then nothing.
        ASSERT_TRUE(storage->SetFilePointerEx(reader.Get(), -sector, nullptr, p::MoveMethod::End));
        ASSERT_TRUE(storage->ReadFile(reader.Get(), back.Data(), 4 * sector, &count)) << storage->GetLastError();
        EXPECT_EQ(count, static_cast<std::uint32_t>(sector));
        EXPECT_EQ(Bytes(back, 0, sector), QByteArray(sector, 0x33));
        ASSERT_TRUE(storage->ReadFile(reader.Get(), back.Data(), sector, &count)) << storage->GetLastError();
        EXPECT_EQ(count, 0u);
        ASSERT_TRUE(storage->SetFilePointerEx(reader.Get(), 64 * kMiB, nullptr, p::MoveMethod::Begin));
        ASSERT_TRUE(storage->ReadFile(reader.Get(), back.Data(), sector, &count));
        EXPECT_EQ(count, 0u);

        // The read-only handle neither writes nor flushes.
        ASSERT_TRUE(storage->SetFilePointerEx(reader.Get(), 0, nullptr, p::MoveMethod::Begin));
        EXPECT_FALSE(storage->WriteFile(reader.Get(), data.Data(), 4096, &count));
        EXPECT_EQ(storage->GetLastError(), p::kErrorAccessDenied);
        EXPECT_FALSE(storage->FlushFileBuffers(reader.Get()));
        EXPECT_EQ(storage->GetLastError(), p::kErrorAccessDenied);
        // A handle for queries only does not read either.
        p::UniqueHandle query(*storage, storage->CreateFileW(u"\\\\.\\PhysicalDrive0", 0,
                                                             p::kShareRead | p::kShareWrite, p::kOpenExisting, 0));
        ASSERT_TRUE(query.Valid());
        EXPECT_FALSE(storage->ReadFile(query.Get(), back.Data(), 4096, &count));
        EXPECT_EQ(storage->GetLastError(), p::kErrorAccessDenied);
        reader.Reset();
        query.Reset();
        EXPECT_EQ(ReadBytes(image, 0, 4096), QByteArray(4096, 0x33));
        EXPECT_EQ(ReadBytes(image, 1 * kMiB, 65536), Bytes(data, 0, 65536));
        ASSERT_TRUE(loop->Detach());
    }
}

// A read answers from the device, not from pages the kernel kept: the disk's
// cached copy (filled by a plain read of the device) is stale once the bytes
// underneath change, and the backend still reads the new ones.
TEST_F(LoopReadBack, ReadsTheDeviceRatherThanTheCache) {
    const QString image = Path(QStringLiteral("cache.img"));
    ASSERT_TRUE(CreateImage(image, 4 * kMiB, 0x44));
    auto loop = Attach(image, 512);
    ASSERT_TRUE(loop);
    // The device's page cache now holds 0x44 for the first 64 KiB.
    QFile device(loop->Node());
    ASSERT_TRUE(device.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
    ASSERT_EQ(device.read(65536), QByteArray(65536, 0x44));
    // The bytes change under the device, in the backing file.
    {
        QFile file(image);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.seek(4096));
        ASSERT_EQ(file.write(QByteArray(4096, 0x55)), 4096);
        ASSERT_TRUE(file.flush());
        ASSERT_EQ(::fsync(file.handle()), 0);
    }
    ASSERT_TRUE(device.seek(4096));
    ASSERT_EQ(device.read(4096), QByteArray(4096, 0x44)) << "the device's cache was not kept; nothing to compare with";
    // Kept open: the kernel drops a device's cache when its last user closes it.

    auto storage = Storage(loop->Name());
    p::UniqueHandle reader(*storage, storage->CreateFileW(u"\\\\.\\PhysicalDrive0", p::kGenericRead,
                                                          p::kShareRead | p::kShareWrite, p::kOpenExisting, 0));
    ASSERT_TRUE(reader.Valid());
    p::AlignedBuffer back = p::AlignedBuffer::Allocate(8192);
    ASSERT_TRUE(storage->ReadFile(reader.Get(), back.Data(), 8192, nullptr)) << storage->GetLastError();
    EXPECT_EQ(Bytes(back, 0, 4096), QByteArray(4096, 0x44));
    EXPECT_EQ(Bytes(back, 4096, 4096), QByteArray(4096, 0x55));
    device.close();
}

// A volume flushes its file system while it is mounted and, once its lock
// unmounted it, the device the lock holds; only a handle that may write
// flushes.
TEST_F(LoopReadBack, AVolumeFlushesMountedAndLocked) {
    if (const QString reason = PartitionToolsSkipReason(); !reason.isEmpty()) GTEST_SKIP() << reason.toStdString();
    auto loop = PartitionedDisk(Path(QStringLiteral("vol.img")), 32, "label: dos\n,,L\n", 1);
    ASSERT_TRUE(loop);
    auto mount = Mount(loop->PartitionNode(1), Path(QStringLiteral("mnt")));
    ASSERT_TRUE(mount);
    auto storage = Storage(loop->Name());
    const std::u16string path = p::Utf8ToUtf16(("\\\\.\\" + mount->Folder()).toStdString());
    p::UniqueHandle readOnly(*storage, storage->CreateFileW(path, p::kGenericRead, p::kShareRead | p::kShareWrite,
                                                            p::kOpenExisting, 0));
    ASSERT_TRUE(readOnly.Valid()) << storage->GetLastError();
    EXPECT_FALSE(storage->FlushFileBuffers(readOnly.Get()));
    EXPECT_EQ(storage->GetLastError(), p::kErrorAccessDenied);
    readOnly.Reset();

    p::UniqueHandle volume(*storage, storage->CreateFileW(path, p::kGenericRead | p::kGenericWrite,
                                                          p::kShareRead | p::kShareWrite, p::kOpenExisting, 0));
    ASSERT_TRUE(volume.Valid()) << storage->GetLastError();
    EXPECT_TRUE(storage->FlushFileBuffers(volume.Get())) << storage->GetLastError();
    std::uint32_t returned = 0;
    ASSERT_TRUE(storage->DeviceIoControl(volume.Get(), p::kFsctlLockVolume, nullptr, 0, nullptr, 0, &returned))
        << storage->GetLastError();
    EXPECT_FALSE(mount->Mounted());
    EXPECT_TRUE(storage->FlushFileBuffers(volume.Get())) << storage->GetLastError();
    // A volume handle reads nothing: the disk is read through its own handle.
    std::uint8_t sector[512];
    EXPECT_FALSE(storage->ReadFile(volume.Get(), sector, 512, &returned));
    EXPECT_EQ(storage->GetLastError(), p::kErrorInvalidHandle);
}

}  // namespace
}  // namespace cendrix::testing
