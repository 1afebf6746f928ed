// LinuxStorage gives back every descriptor it takes, on each way an open,
// a lock, a re-read or a write ends, and when the backend goes with its
// handles still open: the count of this process's descriptors returns to
// where it was, and the locks those descriptors carried are free again.
// Needs root; skipped with the reason otherwise.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "loop_disks.h"
#include "loop_fixture.h"
#include "platform/aligned_buffer.h"
#include "platform/control_codes.h"
#include "platform/linux/linux_storage.h"
#include "platform/text_codec.h"
#include "platform/unique_fd.h"
#include "platform/unique_handle.h"
#include "platform/win32_errors.h"

namespace cendrix::testing {
namespace {

namespace p = platform;
namespace lb = platform::linux_backend;

// The descriptors this process has open, as /proc lists them.
int OpenDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count;
}

// The major and minor numbers of the device node `node`.
bool DeviceNumbers(const QString& node, unsigned& major, unsigned& minor) {
    struct stat st {};
    if (::stat(node.toUtf8().constData(), &st) != 0) return false;
    major = ::major(st.st_rdev);
    minor = ::minor(st.st_rdev);
    return true;
}

// Whether `node` can be claimed: nobody, this process included, holds it
// with O_EXCL or has a file system on it.
bool Claimable(const QString& node) {
    const p::UniqueFd fd(::open(node.toUtf8().constData(), O_RDONLY | O_EXCL | O_CLOEXEC));
    return fd.Valid();
}

struct LoopDescriptors : LoopFixture {
    void SetUp() override {
        if (const QString reason = PartitionToolsSkipReason(); !reason.isEmpty()) GTEST_SKIP() << reason.toStdString();
        ASSERT_TRUE(dir.isValid());
        ASSERT_GT(OpenDescriptors(), 0);
    }

    static std::unique_ptr<lb::LinuxStorage> Storage(const LoopDevice& loop) {
        lb::LinuxStorageConfig config;
        config.allowDisks = lb::ParseAllowList(loop.Name().toUtf8().constData());
        return std::make_unique<lb::LinuxStorage>(std::move(config));
    }

    static p::Handle Open(p::StorageApi& storage, const QString& path, std::uint32_t access, std::uint32_t share) {
        return storage.CreateFileW(p::Utf8ToUtf16(path.toStdString()), access, share, p::kOpenExisting, 0);
    }

    // A one-partition disk (image NAME) with its file system mounted at m,
    // and the partition's device numbers; the test fails where any of it
    // could not be had.
    struct MountedVolume {
        std::unique_ptr<LoopDevice> loop;
        std::unique_ptr<MountGuard> mount;
        unsigned major = 0;
        unsigned minor = 0;
    };
    MountedVolume MountVolume(const QString& image) {
        MountedVolume v;
        v.loop = PartitionedDisk(Path(image), 32, "label: dos\n,,L\n", 1);
        if (v.loop) v.mount = Mount(v.loop->PartitionNode(1), Path("m"));
        if (v.mount && !DeviceNumbers(v.loop->PartitionNode(1), v.major, v.minor)) {
            ADD_FAILURE() << "no device numbers for " << v.loop->PartitionNode(1).toStdString();
            v.mount.reset();
        }
        return v;
    }
};

TEST_F(LoopDescriptors, DiskOpensThatFailOrEndLeaveNoDescriptor) {
    auto loop = PartitionedDisk(Path("disk.img"), 32, "label: dos\n2048,8192,L\n", 1);
    ASSERT_TRUE(loop);
    const int before = OpenDescriptors();
    auto storage = Storage(*loop);
    ASSERT_EQ(storage->NumberedDisks().size(), 1u);
    const p::Handle exclusive = Open(*storage, "\\\\.\\PhysicalDrive0", p::kGenericRead | p::kGenericWrite, 0);
    ASSERT_NE(exclusive, p::kInvalidHandle);
    EXPECT_EQ(OpenDescriptors(), before + 1);

    // Refused after the device was opened: its lock is held by the handle above.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(Open(*storage, "\\\\.\\PhysicalDrive0", p::kGenericRead, 0), p::kInvalidHandle);
        EXPECT_EQ(storage->GetLastError(), p::kErrorSharingViolation);
    }
    // Refused before anything was opened.
    EXPECT_EQ(Open(*storage, "\\\\.\\PhysicalDrive1", p::kGenericRead, 3), p::kInvalidHandle);
    EXPECT_EQ(OpenDescriptors(), before + 1);

    // A shared open and its close.
    const p::Handle shared = Open(*storage, "\\\\.\\PhysicalDrive0", p::kGenericRead, 3);
    ASSERT_NE(shared, p::kInvalidHandle);
    EXPECT_EQ(OpenDescriptors(), before + 2);
    EXPECT_TRUE(storage->CloseHandle(shared));
    EXPECT_EQ(OpenDescriptors(), before + 1);

    // A write into the partition, which nothing claims: the backend asks
    // the kernel with a descriptor of its own, and lets it go.
    p::AlignedBuffer buffer = p::AlignedBuffer::Allocate(4096);
    ASSERT_TRUE(buffer.Valid());
    std::int64_t position = 0;
    ASSERT_TRUE(storage->SetFilePointerEx(exclusive, 2048 * 512, &position, p::MoveMethod::Begin));
    std::uint32_t written = 0;
    EXPECT_TRUE(storage->WriteFile(exclusive, buffer.Data(), 4096, &written));
    EXPECT_EQ(written, 4096u);
    EXPECT_EQ(OpenDescriptors(), before + 1);

    // The backend goes with the exclusive handle still open: its descriptor
    // closes, and with it the disk's lock.
    storage.reset();
    EXPECT_EQ(OpenDescriptors(), before);
    storage = Storage(*loop);
    const p::Handle again = Open(*storage, "\\\\.\\PhysicalDrive0", p::kGenericRead, 0);
    EXPECT_NE(again, p::kInvalidHandle) << storage->GetLastError();
    storage.reset();
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST_F(LoopDescriptors, VolumeHoldsCloseWithTheirLastHandleOrTheBackend) {
    auto [loop, mount, major, minor] = MountVolume("vol.img");
    ASSERT_TRUE(mount);
    const QString volume = "\\\\.\\" + Path("m");
    const int before = OpenDescriptors();

    for (const bool closeFirst : {true, false}) {
        SCOPED_TRACE(closeFirst ? "handles closed" : "backend gone with its handles");
        if (!mount->Mounted()) {
            mount.reset();  // before the new mount, which it would take for its own
            mount = Mount(loop->PartitionNode(1), Path("m"));
            ASSERT_TRUE(mount);
        }
        auto storage = Storage(*loop);
        const p::Handle disk = Open(*storage, "\\\\.\\PhysicalDrive0", p::kGenericRead | p::kGenericWrite, 3);
        ASSERT_NE(disk, p::kInvalidHandle);
        const p::Handle first = Open(*storage, volume, p::kGenericRead | p::kGenericWrite, 3);
        const p::Handle second = Open(*storage, volume, p::kGenericRead | p::kGenericWrite, 3);
        ASSERT_NE(first, p::kInvalidHandle);
        ASSERT_NE(second, p::kInvalidHandle);
        ASSERT_TRUE(storage->DeviceIoControl(first, p::kFsctlLockVolume, nullptr, 0, nullptr, 0, nullptr))
            << storage->GetLastError();
        ASSERT_TRUE(storage->DeviceIoControl(second, p::kFsctlLockVolume, nullptr, 0, nullptr, 0, nullptr));
        EXPECT_TRUE(storage->Holding(major, minor));
        EXPECT_FALSE(Claimable(loop->PartitionNode(1)));
        EXPECT_EQ(OpenDescriptors(), before + 2);  // the disk and one hold for both volumes

        if (closeFirst) {
            EXPECT_TRUE(storage->CloseHandle(first));
            EXPECT_TRUE(storage->Holding(major, minor));  // the second volume handle keeps it
            EXPECT_EQ(OpenDescriptors(), before + 2);
            EXPECT_TRUE(storage->CloseHandle(second));
            EXPECT_FALSE(storage->Holding(major, minor));
            EXPECT_EQ(OpenDescriptors(), before + 1);
            EXPECT_TRUE(storage->CloseHandle(disk));
            EXPECT_EQ(OpenDescriptors(), before);
        }
        storage.reset();
        EXPECT_EQ(OpenDescriptors(), before);
        EXPECT_TRUE(Claimable(loop->PartitionNode(1)));
    }
}

// A partition table re-read lets the holds of the disk's partitions go and
// takes them again: one descriptor for a hold at most, never a second, and
// none left once the handles are closed. (Whether a hold is taken again
// depends on the kernel finding the partition anew; some kernels here have
// no partition table parsers and find none.)
TEST_F(LoopDescriptors, ReReadsTakeNoSecondHold) {
    auto [loop, mount, major, minor] = MountVolume("reread.img");
    ASSERT_TRUE(mount);
    const int before = OpenDescriptors();

    auto storage = Storage(*loop);
    const p::Handle disk = Open(*storage, "\\\\.\\PhysicalDrive0", p::kGenericRead | p::kGenericWrite, 3);
    const p::Handle volume = Open(*storage, "\\\\.\\" + Path("m"), p::kGenericRead | p::kGenericWrite, 3);
    ASSERT_NE(disk, p::kInvalidHandle);
    ASSERT_NE(volume, p::kInvalidHandle);
    ASSERT_TRUE(storage->DeviceIoControl(volume, p::kFsctlLockVolume, nullptr, 0, nullptr, 0, nullptr));
    ASSERT_TRUE(storage->Holding(major, minor));
    EXPECT_EQ(OpenDescriptors(), before + 2);
    for (int i = 0; i < 3; ++i) {
        storage->DeviceIoControl(disk, p::kIoctlDiskUpdateProperties, nullptr, 0, nullptr, 0, nullptr);
        EXPECT_EQ(OpenDescriptors(), before + 1 + (storage->Holding(major, minor) ? 1 : 0));
    }
    EXPECT_TRUE(storage->CloseHandle(volume));
    EXPECT_FALSE(storage->Holding(major, minor));
    EXPECT_EQ(OpenDescriptors(), before + 1);
    EXPECT_TRUE(storage->CloseHandle(disk));
    EXPECT_EQ(OpenDescriptors(), before);
}

}  // namespace
}  // namespace cendrix::testing
