#include "platform/linux/linux_storage.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/ata_serial.h"
#include "platform/control_codes.h"
#include "platform/drive_path.h"
#include "platform/linux/ata_passthrough.h"
#include "platform/linux/bus_type.h"
#include "platform/linux/device_commands.h"
#include "platform/linux/errno_map.h"
#include "platform/linux/nvme_admin.h"
#include "platform/linux/storage_records.h"
#include "platform/miniport_identify.h"
#include "platform/storage_records.h"
#include "platform/text_codec.h"
#include "platform/unique_fd.h"
#include "platform/win32_errors.h"

namespace cendrix::platform::linux_backend {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";

// "7:3" -> dev_t; 0 when malformed. No block device is 0:0, so a disk whose
// number cannot be read matches no device node and no mount.
dev_t ParseDev(const std::string& text) {
    const auto numbers = ParseDevNumbers(text);
    return numbers ? makedev(numbers->major, numbers->minor) : 0;
}

bool Answer(const std::vector<std::uint8_t>& record, std::uint8_t* out, std::uint32_t outSize,
            std::uint32_t* returned) {
    const std::uint32_t count =
        out == nullptr ? 0 : std::min<std::uint32_t>(outSize, static_cast<std::uint32_t>(record.size()));
    if (count > 0) std::memcpy(out, record.data(), count);
    *returned = count;
    return true;
}

}  // namespace

struct LinuxStorage::Object {
    enum class Kind { Disk, Volume };
    Kind kind = Kind::Disk;
    std::string path;
    // A disk.
    UniqueFd fd;
    std::size_t disk = 0;      // index into disks_, which is its number
    bool writable = false;     // opened with GENERIC_WRITE (a disk or a volume)
    bool readable = false;
    bool direct = false;       // opened with O_DIRECT
    // The file pointer, kept here rather than in the descriptor: as on
    // Windows, setting it checks nothing against the disk's size, which the
    // kernel drops to zero when a disk goes. The write after it is the call
    // that fails then, and it can tell that the disk is gone.
    std::int64_t position = 0;
    // A volume.
    std::string mountPoint;
    unsigned major = 0;
    unsigned minor = 0;
    BlockLocation location;
    bool dataAccess = false;   // opened for reading or writing, not only for queries
    bool unmounted = false;    // this handle unmounted the file system
    bool holding = false;      // counted among the users of holds_[dev]
};

// The O_EXCL hold on the block device of a locked volume, shared by the
// volume handles of that device.
struct LinuxStorage::Hold {
    UniqueFd fd;               // none while mounted elsewhere or paused for a re-read
    int users = 0;
    std::string disk;          // kernel name of the whole disk
    std::string name;          // kernel name of the device itself
    dev_t dev = 0;
};

LinuxStorage::LinuxStorage(LinuxStorageConfig config) : config_(std::move(config)) {
    for (std::string& name : NumberDisks(ReadDiskCandidates(config_.sysRoot), config_.allowDisks)) {
        Disk disk;
        disk.identity = ReadDiskIdentity(config_.sysRoot, name);
        disk.name = std::move(name);
        disks_.push_back(std::move(disk));
    }
}

// The descriptors of open handles and holds close with their owners.
LinuxStorage::~LinuxStorage() = default;

std::vector<std::string> LinuxStorage::NumberedDisks() const {
    std::vector<std::string> names;
    for (const Disk& d : disks_) names.push_back(d.name);
    return names;
}

bool LinuxStorage::Holding(unsigned major, unsigned minor) const {
    const auto it = holds_.find(makedev(major, minor));
    return it != holds_.end() && it->second.fd.Valid();
}

bool LinuxStorage::Fail(std::uint32_t code, int error) {
    lastError_ = code;
    lastErrno_ = error;
    return false;
}

bool LinuxStorage::Succeed() {
    // As on Windows, a call that succeeds leaves the last error as it was;
    // only an open that succeeds clears it (see Add).
    return true;
}

LinuxStorage::Object* LinuxStorage::Find(Handle handle) {
    const auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second.get();
}

Handle LinuxStorage::Add(std::unique_ptr<Object> object) {
    const Handle handle = nextHandle_++;
    handles_.emplace(handle, std::move(object));
    lastError_ = kErrorSuccess;
    lastErrno_ = 0;
    return handle;
}

int LinuxStorage::DiskNumber(const std::string& name) const {
    for (std::size_t i = 0; i < disks_.size(); ++i) {
        if (disks_[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

Handle LinuxStorage::CreateFileW(std::u16string_view path16, std::uint32_t desiredAccess,
                                 std::uint32_t shareMode, std::uint32_t creationDisposition,
                                 std::uint32_t /*flagsAndAttributes*/) {
    const std::string path = Utf16ToUtf8(path16);
    if (creationDisposition != kOpenExisting) {
        Fail(kErrorAccessDenied, EACCES);
        return kInvalidHandle;
    }
    if (HasPhysicalDrivePrefix(path16)) {
        const auto number = ParsePhysicalDrivePath(path16);
        if (!number) {
            Fail(kErrorFileNotFound, ENOENT);
            return kInvalidHandle;
        }
        return OpenDisk(*number, desiredAccess, shareMode);
    }
    if (path.starts_with(kDevicePrefix) && path.size() > kDevicePrefix.size() &&
        path[kDevicePrefix.size()] == '/') {
        return OpenVolume(path.substr(kDevicePrefix.size()), desiredAccess);
    }
    Fail(kErrorFileNotFound, ENOENT);
    return kInvalidHandle;
}

Handle LinuxStorage::OpenDisk(std::size_t number, std::uint32_t access, std::uint32_t share) {
    if (number >= disks_.size()) {
        Fail(kErrorFileNotFound, ENOENT);
        return kInvalidHandle;
    }
    const Disk& disk = disks_[number];
    // The disk numbered N must still be the disk that was there when the
    // numbers were given; a loop device must still have its file.
    const bool same = ReadDiskIdentity(config_.sysRoot, disk.name) == disk.identity;
    const bool backed = FamilyOf(disk.name) != DiskFamily::Loop ||
                        !ReadSysText(config_.sysRoot + "/block/" + disk.name + "/loop/backing_file").empty();
    if (!same || !backed) {
        Fail(kErrorFileNotFound, ENOENT);
        return kInvalidHandle;
    }
    const std::string node = config_.devRoot + "/" + disk.name;
    const bool writable = (access & kGenericWrite) != 0;
    const bool readable = (access & kGenericRead) != 0;
    const int base = (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC;
    // Reads are direct too: a disk read back after a wipe must answer from
    // the device, not from pages the kernel kept of the disk before.
    bool direct = writable || readable;
    UniqueFd fd(::open(node.c_str(), base | (direct ? O_DIRECT : 0)));
    if (!fd.Valid() && direct && errno == EINVAL) {
        // The device refuses direct I/O: write through the page cache, each
        // write synchronous so that its failure is its own.
        direct = false;
        fd.Reset(::open(node.c_str(), base | (writable ? O_DSYNC : 0)));
    }
    if (!fd.Valid()) {
        const int error = errno;
        Fail(Win32ErrorFromErrno(error), error);
        return kInvalidHandle;
    }
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != ParseDev(disk.identity.dev)) {
        Fail(kErrorFileNotFound, ENOENT);
        return kInvalidHandle;
    }
    if (share == 0 && (access & (kGenericRead | kGenericWrite)) != 0 &&
        ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) Fail(kErrorSharingViolation, EBUSY);
        else Fail(Win32ErrorFromErrno(error), error);
        return kInvalidHandle;
    }
    auto object = std::make_unique<Object>();
    object->kind = Object::Kind::Disk;
    object->path = node;
    object->fd = std::move(fd);
    object->disk = number;
    object->writable = writable;
    object->readable = readable;
    object->direct = direct;
    return Add(std::move(object));
}

std::vector<MountEntry> LinuxStorage::ReadMounts() const {
    std::ifstream file(config_.mountInfoPath);
    std::ostringstream text;
    text << file.rdbuf();
    return ParseMountInfo(text.str());
}

std::vector<MountEntry> LinuxStorage::ListedVolumes() const {
    return VolumeMounts(ReadMounts(), [this](const MountEntry& e) {
        if (e.major == 0) return false;  // no block device behind it
        const auto location = LocateBlockDevice(config_.sysRoot, e.major, e.minor);
        return location && DiskNumber(location->disk) >= 0;
    });
}

Handle LinuxStorage::OpenVolume(const std::string& mountPoint, std::uint32_t access) {
    for (const MountEntry& e : ListedVolumes()) {
        if (e.mountPoint != mountPoint) continue;
        auto object = std::make_unique<Object>();
        object->kind = Object::Kind::Volume;
        object->path = mountPoint;
        object->mountPoint = mountPoint;
        object->major = e.major;
        object->minor = e.minor;
        object->location = *LocateBlockDevice(config_.sysRoot, e.major, e.minor);
        object->dataAccess = (access & (kGenericRead | kGenericWrite)) != 0;
        object->writable = (access & kGenericWrite) != 0;
        return Add(std::move(object));
    }
    Fail(kErrorFileNotFound, ENOENT);
    return kInvalidHandle;
}

bool LinuxStorage::CloseHandle(Handle handle) {
    const auto it = handles_.find(handle);
    if (it == handles_.end()) return Fail(kErrorInvalidHandle, EBADF);
    Object& object = *it->second;
    if (object.kind == Object::Kind::Volume) ReleaseHold(object);
    handles_.erase(it);
    return Succeed();
}

bool LinuxStorage::DeviceIoControl(Handle handle, std::uint32_t controlCode, const void* in,
                                   std::uint32_t inSize, void* out, std::uint32_t outSize,
                                   std::uint32_t* bytesReturned) {
    std::uint32_t returned = 0;
    // The request is copied first: callers may pass one buffer as both.
    std::vector<std::uint8_t> input;
    if (in != nullptr && inSize > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(in);
        input.assign(bytes, bytes + inSize);
    }
    Object* object = Find(handle);
    bool ok = false;
    if (object == nullptr) {
        ok = Fail(kErrorInvalidHandle, EBADF);
    } else if (object->kind == Object::Kind::Disk) {
        ok = DiskControl(*object, controlCode, input.data(), static_cast<std::uint32_t>(input.size()),
                         static_cast<std::uint8_t*>(out), outSize, &returned);
    } else {
        ok = VolumeControl(*object, controlCode, static_cast<std::uint8_t*>(out), outSize, &returned);
    }
    if (bytesReturned != nullptr) *bytesReturned = ok ? returned : 0;
    return ok;
}

bool LinuxStorage::DiskControl(Object& disk, std::uint32_t code, const std::uint8_t* in,
                               std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                               std::uint32_t* returned) {
    const int fd = disk.fd.Get();
    switch (code) {
        case kIoctlDiskGetDriveGeometry:
        case kIoctlDiskGetLengthInfo: {
            const std::uint32_t needed = code == kIoctlDiskGetLengthInfo ? 8 : 24;
            if (out == nullptr || outSize < needed) return Fail(kErrorInsufficientBuffer, 0);
            std::uint64_t length = 0;
            int sectorSize = 0;
            if (::ioctl(fd, BLKGETSIZE64, &length) != 0 ||
                (code == kIoctlDiskGetDriveGeometry && ::ioctl(fd, BLKSSZGET, &sectorSize) != 0)) {
                const int error = errno;
                return Fail(Win32ErrorFromErrno(error), error);
            }
            if (code == kIoctlDiskGetLengthInfo) return Answer(LengthRecord(length), out, outSize, returned);
            const bool removable = ReadSysText(config_.sysRoot + "/block/" + disks_[disk.disk].name + "/removable") == "1";
            return Answer(DiskGeometryRecord(static_cast<std::uint32_t>(sectorSize), length, removable),
                          out, outSize, returned);
        }
        case kIoctlStorageQueryProperty:
            return QueryProperty(disk, in, inSize, out, outSize, returned);
        case kSmartGetVersion:
            if (!SgIoAvailable(fd)) return Fail(kErrorInvalidFunction, ENOTTY);
            return Answer(SmartVersionRecord(), out, outSize, returned);
        case kSmartRcvDriveData:
        case kSmartSendDriveCommand:
            return SmartCommand(disk, code, in, inSize, out, outSize, returned);
        case kIoctlScsiMiniport:
            return MiniportIdentify(disk, in, inSize, out, outSize, returned);
        case kIoctlDiskUpdateProperties:
            return UpdateProperties(disk);
        case kIoctlStorageGetDeviceNumber:
            if (out == nullptr || outSize < kDeviceNumberSize) return Fail(kErrorInsufficientBuffer, 0);
            return Answer(DeviceNumberRecord(kFileDeviceDisk, static_cast<std::uint32_t>(disk.disk), 0),
                          out, outSize, returned);
        default:
            // IOCTL_SCSI_GET_INQUIRY_DATA among them: Linux has no SCSI
            // adapter map to answer it with.
            return Fail(kErrorInvalidFunction, 0);
    }
}

bool LinuxStorage::QueryProperty(Object& disk, const std::uint8_t* in, std::uint32_t inSize,
                                 std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned) {
    const auto query = ReadPropertyQuery(in, inSize);
    if (!query) return Fail(kErrorInvalidParameter, 0);
    const std::uint32_t property = query->propertyId;
    if (property == kStorageAdapterProtocolSpecificProperty ||
        property == kStorageDeviceProtocolSpecificProperty) {
        return NvmeQuery(disk, in, inSize, out, outSize, returned);
    }
    if (query->queryType != 0 || (property != kStorageDeviceProperty && property != kStorageAdapterProperty)) {
        return Fail(kErrorInvalidFunction, 0);
    }
    if (out == nullptr || outSize < 8) return Fail(kErrorInsufficientBuffer, 0);
    const std::string& name = disks_[disk.disk].name;
    const DiskFacts facts = ReadDiskFacts(config_.sysRoot, name);
    if (property == kStorageAdapterProperty) {
        return Answer(AdapterDescriptorRecord(facts.maxTransferBytes, facts.maxSegments,
                                              facts.alignmentMask, facts.busType),
                      out, outSize, returned);
    }
    // An ATA disk tells its own texts through IDENTIFY: the full model
    // rather than the 16 characters of its SCSI translation. A libata disk
    // has its IDENTIFY data at hand (HDIO), or is asked (SG_IO). Behind a
    // USB bridge only the bridge's ATA Information page is used, which the
    // kernel already read: some bridges do not survive a pass-through
    // command they do not know, and the probe must not be the one to send it.
    DeviceTexts texts;
    bool fromIdentify = false;
    std::uint8_t sector[kAtaSectorSize] = {};
    if (facts.busType == kBusSata || facts.busType == kBusAta) {
        int error = 0;
        IdeRegisters identify;
        identify.sectorCount = 1;
        identify.sectorNumber = 1;
        identify.driveHead = 0xA0;
        identify.command = 0xEC;
        fromIdentify = HdioIdentify(disk.fd.Get(), sector) == 0 ||
                       RunAtaPassThrough(disk.fd.Get(), identify, AtaProtocol::PioDataIn, sector, &error).error == 0;
    } else if (facts.busType == kBusUsb) {
        fromIdentify = IdentifyFromVpd89(ReadSysBytes(config_.sysRoot + "/block/" + name + "/device/vpd_pg89"), sector);
    }
    if (fromIdentify) texts = TextsFromIdentify(sector);
    if (!fromIdentify) {
        texts = SysfsTexts(config_.sysRoot, name);
        if (texts.serial.empty() && SgIoAvailable(disk.fd.Get())) texts.serial = InquirySerial(disk.fd.Get());
        texts.serial = EncodeSerialAtaOrder(texts.serial);
    }
    return Answer(DeviceDescriptorRecord(texts, facts.removable, facts.busType), out, outSize, returned);
}

bool LinuxStorage::NvmeQuery(Object& disk, const std::uint8_t* in, std::uint32_t inSize,
                             std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned) {
    // Only an NVMe namespace takes NVMe commands; another disk is told so
    // before anything reaches it, as Windows answers for a disk whose
    // driver has no such protocol.
    const std::string& name = disks_[disk.disk].name;
    if (ReadDiskFacts(config_.sysRoot, name).busType != kBusNvme) return Fail(kErrorNotSupported, 0);
    std::optional<std::uint32_t> nsid = NvmeNamespaceFromName(name);
    if (!nsid) nsid = NvmeNamespaceOfNode(disk.fd.Get());
    if (!nsid) return Fail(kErrorNotSupported, 0);
    const NvmeQueryAnswer answer = AnswerNvmeQuery(disk.fd.Get(), in, inSize, out == nullptr ? 0 : outSize,
                                                   *nsid, SendNvmeAdminIoctl);
    if (answer.error != 0) return Fail(answer.error, answer.errnoValue);
    return Answer(answer.answer, out, outSize, returned);
}

bool LinuxStorage::SmartCommand(Object& disk, std::uint32_t code, const std::uint8_t* in,
                                std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                                std::uint32_t* returned) {
    const auto request = ReadSendCmdIn(in, inSize);
    if (!request) return Fail(kErrorInvalidParameter, 0);
    const AtaPlan plan = PlanSmartRequest(code, *request);
    if (plan.error != 0) return Fail(plan.error, 0);
    const std::size_t answerSize = kSendCmdOutHeaderSize + (plan.DataIn() ? kAtaSectorSize : 0);
    if (out == nullptr || outSize < answerSize) return Fail(kErrorInsufficientBuffer, 0);
    std::uint8_t sector[kAtaSectorSize] = {};
    int error = 0;
    const AtaOutcome outcome = RunAtaPassThrough(disk.fd.Get(), request->regs, plan.protocol, sector, &error);
    if (outcome.error != 0) return Fail(outcome.error, error);
    return Answer(WriteSendCmdOut(plan.DataIn() ? sector : nullptr, outcome.ataError), out, outSize, returned);
}

bool LinuxStorage::MiniportIdentify(Object& disk, const std::uint8_t* in, std::uint32_t inSize,
                                    std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned) {
    if (!IsMiniportIdentify(in, inSize)) return Fail(kErrorInvalidParameter, 0);
    if (out == nullptr || outSize < kMiniportAnswerNeeded) {
        return Fail(kErrorInsufficientBuffer, 0);
    }
    std::uint8_t sector[kAtaSectorSize] = {};
    if (const int error = HdioIdentify(disk.fd.Get(), sector); error != 0) {
        return Fail(Win32ErrorFromErrno(error), error);
    }
    return Answer(WriteMiniportIdentifyAnswer(in, sector), out, outSize, returned);
}

bool LinuxStorage::UpdateProperties(Object& disk) {
    // The kernel re-reads a partition table only while no partition of the
    // disk is open, and the holds of locked volumes keep theirs open. They
    // are let go for the re-read and taken again afterwards where the
    // partition is still there.
    const std::string& name = disks_[disk.disk].name;
    std::vector<Hold*> paused;
    for (auto& [dev, hold] : holds_) {
        if (hold.disk == name && hold.fd.Valid() && hold.name != name) {
            hold.fd.Reset();
            paused.push_back(&hold);
        }
    }
    const int result = ::ioctl(disk.fd.Get(), BLKRRPART);
    const int error = result == 0 ? 0 : errno;
    for (Hold* hold : paused) TakeHold(*hold);
    if (result != 0) return Fail(Win32ErrorFromErrno(error), error);
    return Succeed();
}

bool LinuxStorage::VolumeControl(Object& volume, std::uint32_t code, std::uint8_t* out,
                                 std::uint32_t outSize, std::uint32_t* returned) {
    switch (code) {
        case kIoctlStorageGetDeviceNumber: {
            if (out == nullptr || outSize < kDeviceNumberSize) return Fail(kErrorInsufficientBuffer, 0);
            const int number = DiskNumber(volume.location.disk);
            if (number < 0) return Fail(kErrorFileNotFound, ENOENT);
            return Answer(DeviceNumberRecord(kFileDeviceDisk, static_cast<std::uint32_t>(number),
                                             volume.location.partition),
                          out, outSize, returned);
        }
        case kFsctlLockVolume:
        case kFsctlDismountVolume:
            // The unmount happens at the lock; a dismount after it has
            // nothing left to do, one without it unmounts just the same.
            if (!volume.dataAccess) return Fail(kErrorAccessDenied, EACCES);
            if (volume.unmounted) return Succeed();
            return UnmountAndHold(volume);
        case kFsctlAllowExtendedDasdIo:
            return Succeed();
        default:
            return Fail(kErrorInvalidFunction, 0);
    }
}

bool LinuxStorage::UnmountAndHold(Object& volume) {
    const std::vector<MountEntry> mounts = ReadMounts();
    const MountEntry* here = nullptr;
    for (const MountEntry& e : mounts) {
        if (e.mountPoint == volume.mountPoint) here = &e;
    }
    if (here != nullptr) {
        // Something else mounted there since the volume was opened is none
        // of this handle's business.
        if (here->major != volume.major || here->minor != volume.minor) {
            return Fail(kErrorAccessDenied, EACCES);
        }
        // Without force: a file system with open files stays mounted and
        // the lock is refused, as on Windows.
        if (::umount2(volume.mountPoint.c_str(), UMOUNT_NOFOLLOW) != 0) {
            const int error = errno;
            return Fail(Win32ErrorFromErrno(error), error);
        }
    }
    volume.unmounted = true;

    const dev_t dev = makedev(volume.major, volume.minor);
    Hold& hold = holds_[dev];
    if (hold.users == 0) {
        hold.dev = dev;
        hold.disk = volume.location.disk;
        hold.name = volume.location.name;
    }
    ++hold.users;
    volume.holding = true;
    if (hold.fd.Valid()) return Succeed();
    const int error = TakeHold(hold);
    if (error == 0) return Succeed();
    if (error == EBUSY) return Fail(kErrorSharingViolation, EBUSY);
    return Fail(Win32ErrorFromErrno(error), error);
}

int LinuxStorage::TakeHold(Hold& hold) {
    // While the device is still mounted at another mount point, the volume
    // of that mount point unmounts it in its turn and the hold is taken then.
    for (const MountEntry& e : ReadMounts()) {
        if (makedev(e.major, e.minor) == hold.dev) return 0;
    }
    const std::string node = config_.devRoot + "/" + hold.name;
    UniqueFd fd(::open(node.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC));
    if (!fd.Valid()) return errno;
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0 || !S_ISBLK(st.st_mode) || st.st_rdev != hold.dev) return ENODEV;
    hold.fd = std::move(fd);
    return 0;
}

void LinuxStorage::ReleaseHold(Object& volume) {
    if (!volume.holding) return;
    volume.holding = false;
    const auto it = holds_.find(makedev(volume.major, volume.minor));
    if (it == holds_.end() || --it->second.users > 0) return;
    holds_.erase(it);
}

bool LinuxStorage::SetFilePointerEx(Handle handle, std::int64_t distance, std::int64_t* newPosition,
                                    MoveMethod moveMethod) {
    Object* object = Find(handle);
    if (object == nullptr || object->kind != Object::Kind::Disk) return Fail(kErrorInvalidHandle, EBADF);
    std::int64_t base = 0;
    switch (moveMethod) {
        case MoveMethod::Begin: base = 0; break;
        case MoveMethod::Current: base = object->position; break;
        case MoveMethod::End: {
            const off_t end = ::lseek(object->fd.Get(), 0, SEEK_END);
            if (end < 0) {
                const int error = errno;
                return Fail(Win32ErrorFromErrno(error), error);
            }
            base = end;
            break;
        }
        default: return Fail(kErrorInvalidParameter, EINVAL);
    }
    std::int64_t position = 0;
    if (__builtin_add_overflow(base, distance, &position) || position < 0) {
        return Fail(kErrorInvalidParameter, EINVAL);
    }
    object->position = position;
    if (newPosition != nullptr) *newPosition = position;
    return Succeed();
}

bool LinuxStorage::InUseByOthers(const Object& disk, std::uint64_t offset, std::uint64_t count) {
    const Disk& d = disks_[disk.disk];
    for (const PartitionExtent& p : ReadPartitions(config_.sysRoot, d.name)) {
        if (!p.Overlaps(offset, count) || holds_.count(makedev(p.major, p.minor)) != 0) continue;
        // A partition that cannot be claimed is claimed already: a mounted
        // file system, active swap, a device-mapper or RAID member.
        const std::string node = config_.devRoot + "/" + p.name;
        const UniqueFd probe(::open(node.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC | O_NONBLOCK));
        if (!probe.Valid() && errno == EBUSY) return true;
    }
    // A file system right on the whole disk.
    const dev_t whole = ParseDev(d.identity.dev);
    if (holds_.count(whole) != 0) return false;
    for (const MountEntry& m : ReadMounts()) {
        if (makedev(m.major, m.minor) == whole) return true;
    }
    return false;
}

bool LinuxStorage::WriteFile(Handle handle, const void* buffer, std::uint32_t bytesToWrite,
                             std::uint32_t* bytesWritten) {
    if (bytesWritten != nullptr) *bytesWritten = 0;
    Object* object = Find(handle);
    if (object == nullptr || object->kind != Object::Kind::Disk) return Fail(kErrorInvalidHandle, EBADF);
    if (!object->writable) return Fail(kErrorAccessDenied, EBADF);
    // As Windows refuses a raw write into a mounted volume, this refuses
    // one into a partition (or a disk) that something else still holds: a
    // volume that was not locked is not overwritten under its file system.
    const std::int64_t position = object->position;
    if (InUseByOthers(*object, static_cast<std::uint64_t>(position), bytesToWrite)) {
        return Fail(kErrorAccessDenied, EBUSY);
    }
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    bool buffered = !object->direct;
    int error = 0;
    while (done < bytesToWrite) {
        const ssize_t n = ::pwrite(object->fd.Get(), data + done, bytesToWrite - done, position + done);
        if (n > 0) {
            done += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n == 0) {
            error = ENOSPC;
            break;
        }
        if (errno == EINTR) continue;
        if (errno == EINVAL && !buffered) {
            // Direct I/O refused this write (a buffer, length or offset it
            // cannot align): the rest goes through the page cache instead,
            // and reaches the disk before the call returns.
            const int flags = ::fcntl(object->fd.Get(), F_GETFL);
            if (flags >= 0 && ::fcntl(object->fd.Get(), F_SETFL, flags & ~O_DIRECT) == 0) {
                buffered = true;
                continue;
            }
        }
        error = errno;
        break;
    }
    if (buffered && object->direct) {
        if (error == 0 && ::fdatasync(object->fd.Get()) != 0) error = errno;
        const int flags = ::fcntl(object->fd.Get(), F_GETFL);
        if (flags >= 0) ::fcntl(object->fd.Get(), F_SETFL, flags | O_DIRECT);
    }
    object->position = position + done;
    if (bytesWritten != nullptr) *bytesWritten = done;
    if (error == 0) return Succeed();
    // The kernel answers a write to a disk that was removed with whatever
    // its driver gives (EIO, ENXIO, ENOSPC once the size is gone): where the
    // disk is gone, the caller must hear that it is, so that a wipe stops
    // instead of skipping every block left. The errno stays for the text.
    return Fail(Vanished(*object) ? kErrorDevNotExist : Win32ErrorFromErrno(error), error);
}

bool LinuxStorage::ReadFile(Handle handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead) {
    if (bytesRead != nullptr) *bytesRead = 0;
    Object* object = Find(handle);
    if (object == nullptr || object->kind != Object::Kind::Disk) return Fail(kErrorInvalidHandle, EBADF);
    if (!object->readable) return Fail(kErrorAccessDenied, EBADF);
    const int fd = object->fd.Get();
    // Whole logical sectors at a sector boundary, as Windows wants of a raw
    // disk: checked here rather than left to direct I/O, so that the rule
    // is the same on a device that refused O_DIRECT.
    int sectorSize = 0;
    if (::ioctl(fd, BLKSSZGET, &sectorSize) != 0) {
        const int error = errno;
        return Fail(Vanished(*object) ? kErrorDevNotExist : Win32ErrorFromErrno(error), error);
    }
    const std::int64_t position = object->position;
    if (sectorSize <= 0 || position % sectorSize != 0 || bytesToRead % static_cast<std::uint32_t>(sectorSize) != 0) {
        return Fail(kErrorInvalidParameter, EINVAL);
    }
    auto* data = static_cast<std::uint8_t*>(buffer);
    std::uint32_t done = 0;
    bool buffered = !object->direct;
    int error = 0;
    while (done < bytesToRead) {
        const ssize_t n = ::pread(fd, data + done, bytesToRead - done, position + done);
        if (n > 0) {
            done += static_cast<std::uint32_t>(n);
            continue;
        }
        if (n == 0) break;  // the end of the disk
        if (errno == EINTR) continue;
        if (errno == EINVAL && !buffered) {
            // Direct I/O refused the buffer (its address): this read goes
            // through the page cache. The kernel wrote out and dropped the
            // cached pages of what was written directly, so the cache holds
            // nothing older than the disk.
            const int flags = ::fcntl(fd, F_GETFL);
            if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_DIRECT) == 0) {
                buffered = true;
                continue;
            }
        }
        error = errno;
        break;
    }
    if (buffered && object->direct) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_DIRECT);
    }
    object->position = position + done;
    if (bytesRead != nullptr) *bytesRead = done;
    if (error == 0) {
        // A disk that went away can read as if it had ended: a read that
        // came back short must not pass for the end of a disk that is gone.
        if (done < bytesToRead && Vanished(*object)) return Fail(kErrorDevNotExist, ENODEV);
        return Succeed();
    }
    return Fail(Vanished(*object) ? kErrorDevNotExist : Win32ErrorFromErrno(error), error);
}

bool LinuxStorage::FlushFileBuffers(Handle handle) {
    Object* object = Find(handle);
    if (object == nullptr) return Fail(kErrorInvalidHandle, EBADF);
    // As on Windows, flushing needs write access.
    if (!object->writable) return Fail(kErrorAccessDenied, EBADF);
    if (object->kind == Object::Kind::Disk) {
        // On a block device fsync writes out the buffered pages and then
        // sends the drive a cache flush; its failure is the drive's.
        if (::fsync(object->fd.Get()) != 0) {
            const int error = errno;
            return Fail(Vanished(*object) ? kErrorDevNotExist : Win32ErrorFromErrno(error), error);
        }
        return Succeed();
    }
    // A volume: its file system while it is mounted; once this handle's lock
    // unmounted it, the block device the lock holds (whose fsync flushes the
    // drive as well). A volume with neither has nothing buffered to flush.
    const dev_t dev = makedev(object->major, object->minor);
    for (const MountEntry& e : ReadMounts()) {
        if (e.mountPoint != object->mountPoint || makedev(e.major, e.minor) != dev) continue;
        const UniqueFd root(::open(object->mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!root.Valid() || ::syncfs(root.Get()) != 0) {
            const int error = errno;
            return Fail(Win32ErrorFromErrno(error), error);
        }
        return Succeed();
    }
    if (const auto it = holds_.find(dev); it != holds_.end() && it->second.fd.Valid()) {
        if (::fsync(it->second.fd.Get()) != 0) {
            const int error = errno;
            return Fail(Win32ErrorFromErrno(error), error);
        }
    }
    return Succeed();
}

bool LinuxStorage::Vanished(const Object& disk) const {
    // The disk is there while its sysfs node still names the device this
    // descriptor was opened on, as the same attachment (diskseq), and has
    // a size: the kernel drops the size to zero first when a disk goes, and
    // a loop device detached under the descriptor keeps its node but not
    // its size.
    const Disk& d = disks_[disk.disk];
    const DiskIdentity now = ReadDiskIdentity(config_.sysRoot, d.name);
    struct stat st {};
    if (::fstat(disk.fd.Get(), &st) != 0) return false;
    if (ParseDev(now.dev) != st.st_rdev || now.diskseq != d.identity.diskseq) return true;
    return ReadSysText(config_.sysRoot + "/block/" + d.name + "/size") == "0";
}

std::u16string LinuxStorage::FormatMessageW(std::uint32_t errorCode) {
    if (errorCode != 0 && errorCode == lastError_ && lastErrno_ != 0) {
        char text[256] = {};
        return Utf8ToUtf16(::strerror_r(lastErrno_, text, sizeof text));
    }
    return Win32ErrorText(errorCode);
}

std::uint32_t LinuxStorage::GetLogicalDriveStringsW(std::uint32_t capacity, char16_t* buffer) {
    std::u16string all;
    for (const MountEntry& e : ListedVolumes()) {
        all += Utf8ToUtf16(e.mountPoint);
        all += u'\0';
    }
    const auto length = static_cast<std::uint32_t>(all.size());
    if (length + 1 > capacity || buffer == nullptr) return length + 1;
    std::copy(all.begin(), all.end(), buffer);
    buffer[length] = u'\0';
    return length;
}

}  // namespace cendrix::platform::linux_backend
