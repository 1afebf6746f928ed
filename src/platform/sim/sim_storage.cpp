#include "platform/sim/sim_storage.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "platform/byte_order.h"
#include "platform/control_codes.h"
#include "platform/drive_path.h"
#include "platform/miniport_identify.h"
#include "platform/nvme_data.h"
#include "platform/sim/image_file.h"
#include "platform/sim/regular_file.h"
#include "platform/smart_command.h"
#include "platform/storage_records.h"
#include "platform/text_codec.h"
#include "platform/win32_errors.h"
#include "platform/zero_bytes.h"

namespace cendrix::platform::sim {

namespace {

constexpr std::string_view kDevicePrefix = "\\\\.\\";
constexpr std::uint32_t kErrorNegativeSeek = 131;

// The cast to unsigned char keeps UTF-8 bytes above 127 from reaching tolower as negative values,
// which it does not accept.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Ranges are half-open. A transfer touches the fault when it starts before the fault's end and the
// fault starts before the transfer's end. So a 512-byte write at 512 does not touch a fault at 0
// of length 512.
bool Overlaps(std::int64_t offset, std::int64_t length, const FaultRange& range) {
    return offset < range.offset + range.length && range.offset < offset + length;
}

// A raw disk reads and writes whole sectors inside the disk only.
bool WholeSectorsInside(const Disk& d, std::int64_t position, std::uint32_t length) {
    // The granule is at least 512 even where sectorSize is smaller. With sectorSize 4096, a
    // 512-byte read at 4096 fails. With sectorSize 512 and size 1 MiB, a 1024-byte transfer at 1
    // MiB - 512 runs past the end and fails.
    const std::int64_t granule = std::max<std::int64_t>(d.sectorSize, 512);
    return position % granule == 0 && length % granule == 0 && position + length <= d.size;
}

// The code of the first of `faults` that a transfer of `length` bytes at
// `position` touches.
std::optional<std::uint32_t> FaultAt(const std::vector<FaultRange>& faults, std::int64_t position,
                                     std::uint32_t length) {
    // A zero-length transfer never hits a fault. Where ranges overlap, the first in list order
    // gives the code.
    if (length == 0) return std::nullopt;
    for (const FaultRange& fault : faults) {
        if (Overlaps(position, length, fault)) return fault.code;
    }
    return std::nullopt;
}

// A fault that says the medium is gone takes the disk away with it.
bool RemovesDisk(std::uint32_t code) { return code == kErrorFileNotFound || code == kErrorDevNotExist; }

}  // namespace

// Live state of one simulated disk. desc refers into machine_.disks, so that vector must not
// change once the constructor has built the states.
struct SimStorage::DiskState {
    explicit DiskState(const Disk& d) : desc(d), image(d.imagePath) {
        // The drive starts with SMART as its IDENTIFY data says.
        if (d.identify) {
            // IDENTIFY words 82 and 85 sit at bytes 164 and 170, little-endian. Bit 0 of word 82
            // marks SMART as supported and bit 0 of word 85 as enabled, and both must be set.
            // Without IDENTIFY data the drive starts enabled.
            const std::uint16_t w82 = LoadLe16(d.identify->data() + 164);
            const std::uint16_t w85 = LoadLe16(d.identify->data() + 170);
            smartEnabled = (w82 & 1u) != 0 && (w85 & 1u) != 0;
        }
    }
    const Disk& desc;
    ImageFile image;
    // Set by a removing fault or by removeAfterBytes and never cleared here. Once set, opens fail
    // as not found and the other disk calls fail with kErrorDevNotExist.
    bool removed = false;
    bool smartEnabled = true;
    // Bytes of successful writes, including bytes kept back by dropWrites, measured against
    // removeAfterBytes.
    std::int64_t bytesWritten = 0;
};

// lockOwner is the handle that locked the volume, or kInvalidHandle. While it is set, opens asking
// for reading or writing are refused, and it is cleared when that handle closes.
struct SimStorage::VolumeState {
    explicit VolumeState(const Volume& v) : desc(v) {}
    const Volume& desc;
    Handle lockOwner = kInvalidHandle;
    bool dismounted = false;
};

// One open handle. For a handle made by CreateFileW, exactly one of disk and volume is set. key
// groups handles to the same object for ShareConflict, and position is the byte offset the next
// read or write uses.
struct SimStorage::OpenObject {
    std::string key;         // "disk:N" or "volume:NAME", for sharing
    std::string path;
    DiskState* disk = nullptr;
    VolumeState* volume = nullptr;
    std::uint32_t access = 0;
    std::uint32_t share = 0;
    std::int64_t position = 0;
};

SimStorage::SimStorage(Machine machine) : machine_(std::move(machine)) {
    for (const Disk& d : machine_.disks) disks_.push_back(std::make_unique<DiskState>(d));
    for (const Volume& v : machine_.volumes) volumes_.push_back(std::make_unique<VolumeState>(v));
    // A disk that another program holds: an open handle that shares reading
    // and writing, so probing works and only the exclusive open is refused.
    for (auto& d : disks_) {
        // The holder takes the next handle number, so a caller's first handle skips one number per
        // in-use disk. Its read and write access makes any later open that does not share both
        // reading and writing conflict with it.
        if (!d->desc.inUse) continue;
        auto holder = std::make_unique<OpenObject>();
        holder->key = "disk:" + std::to_string(d->desc.number);
        holder->disk = d.get();
        holder->access = kGenericRead | kGenericWrite;
        holder->share = kShareRead | kShareWrite;
        handles_.emplace(nextHandle_++, std::move(holder));
    }
}

SimStorage::~SimStorage() = default;

// Requests are kept only while recording_ is set; lastError_ is updated either way.
void SimStorage::Record(Request request) {
    if (recording_) requests_.push_back(std::move(request));
}

// Lets a call end with return Fail(code), as a Win32 call returns FALSE with its error left for
// GetLastError.
bool SimStorage::Fail(std::uint32_t code) {
    lastError_ = code;
    return false;
}

bool SimStorage::Succeed() {
    lastError_ = kErrorSuccess;
    return true;
}

SimStorage::OpenObject* SimStorage::Find(Handle handle) {
    auto it = handles_.find(handle);
    return it == handles_.end() ? nullptr : it->second.get();
}

// A new data open conflicts with an earlier data open of the same key when either side's access is
// missing from the other side's share mode. Example: the in-use holder has read and write access
// and shares both, and a new open asks for read and write with share 0. The holder reads but the
// new share lacks reading, so the check on the holder's access returns a conflict.
bool SimStorage::ShareConflict(const std::string& key, std::uint32_t access,
                               std::uint32_t share) const {
    constexpr std::uint32_t kData = kGenericRead | kGenericWrite;
    if ((access & kData) == 0) return false;  // attribute-only opens never conflict
    for (const auto& [handle, object] : handles_) {
        if (object->key != key || (object->access & kData) == 0) continue;
        if ((access & kGenericRead) && !(object->share & kShareRead)) return true;
        if ((access & kGenericWrite) && !(object->share & kShareWrite)) return true;
        if ((object->access & kGenericRead) && !(share & kShareRead)) return true;
        if ((object->access & kGenericWrite) && !(share & kShareWrite)) return true;
    }
    return false;
}

// Only OPEN_EXISTING is accepted, and the flags are ignored. The checks run in order: what the
// path names, whether it exists and may be opened, then sharing. Each exit records the request
// through finish with the handle it returns.
Handle SimStorage::CreateFileW(std::u16string_view path16, std::uint32_t desiredAccess,
                               std::uint32_t shareMode, std::uint32_t creationDisposition,
                               std::uint32_t /*flagsAndAttributes*/) {
    const std::string path = Utf16ToUtf8(path16);
    Request request;
    request.kind = Request::Kind::Open;
    request.path = path;
    request.access = desiredAccess;
    request.share = shareMode;

    auto finish = [&](Handle handle) {
        request.handle = handle;
        request.ok = handle != kInvalidHandle;
        Record(request);
        return handle;
    };

    if (creationDisposition != kOpenExisting) {
        Fail(kErrorAccessDenied);
        return finish(kInvalidHandle);
    }

    auto object = std::make_unique<OpenObject>();
    object->path = path;
    object->access = desiredAccess;
    object->share = shareMode;
    const std::string lower = Lower(path);
    // A drive number that does not parse leaves disk null, so the dereference of number further
    // down is reached only with a parsed number.
    if (HasPhysicalDrivePrefix(path16)) {
        const auto number = ParsePhysicalDrivePath(path16);
        for (auto& d : disks_) {
            if (number && d->desc.number == *number) object->disk = d.get();
        }
        if (object->disk == nullptr || object->disk->removed) {
            Fail(kErrorFileNotFound);
            return finish(kInvalidHandle);
        }
        if (object->disk->desc.openFails) {
            Fail(kErrorAccessDenied);
            return finish(kInvalidHandle);
        }
        object->key = "disk:" + std::to_string(*number);
    } else if (lower.starts_with(kDevicePrefix)) {
        const std::string name = lower.substr(kDevicePrefix.size());
        for (auto& v : volumes_) {
            if (Lower(v->desc.name) == name) object->volume = v.get();
        }
        if (object->volume == nullptr) {
            Fail(kErrorFileNotFound);
            return finish(kInvalidHandle);
        }
        // A locked volume still takes attribute-only opens, so its device number can be asked
        // while it is locked. Any open asking for reading or writing is refused, from whichever
        // caller.
        const bool wantsData = (desiredAccess & (kGenericRead | kGenericWrite)) != 0;
        if (object->volume->desc.openFails ||
            (wantsData && object->volume->lockOwner != kInvalidHandle)) {
            Fail(kErrorAccessDenied);
            return finish(kInvalidHandle);
        }
        object->key = "volume:" + name;
    } else {
        Fail(kErrorPathNotFound);
        return finish(kInvalidHandle);
    }

    // Sharing is checked only after the object is found, so an unknown or failing path reports its
    // own error rather than a sharing violation.
    if (ShareConflict(object->key, desiredAccess, shareMode)) {
        Fail(kErrorSharingViolation);
        return finish(kInvalidHandle);
    }
    const Handle handle = nextHandle_++;
    handles_.emplace(handle, std::move(object));
    Succeed();
    return finish(handle);
}

// An unknown handle is recorded with ok left false. A known one is recorded before it is erased,
// so the request carries its path.
bool SimStorage::CloseHandle(Handle handle) {
    Request request;
    request.kind = Request::Kind::Close;
    request.handle = handle;
    auto it = handles_.find(handle);
    if (it == handles_.end()) {
        Record(request);
        return Fail(kErrorInvalidHandle);
    }
    request.path = it->second->path;
    request.ok = true;
    Record(request);
    // Closing the handle that locked a volume ends the lock.
    if (VolumeState* v = it->second->volume; v != nullptr && v->lockOwner == handle) {
        v->lockOwner = kInvalidHandle;
    }
    handles_.erase(it);
    return Succeed();
}

// Copies the input, dispatches by what the handle opened, writes the byte count only when
// bytesReturned is given, and records the request with its outcome.
bool SimStorage::DeviceIoControl(Handle handle, std::uint32_t controlCode, const void* in,
                                 std::uint32_t inSize, void* out, std::uint32_t outSize,
                                 std::uint32_t* bytesReturned) {
    Request request;
    request.kind = Request::Kind::Control;
    request.handle = handle;
    request.code = controlCode;
    request.outSize = outSize;
    if (in != nullptr && inSize > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(in);
        request.input.assign(bytes, bytes + inSize);
    }
    // The input is copied before any answer is written: callers may pass one
    // buffer as both.
    const std::vector<std::uint8_t> input = request.input;
    std::uint32_t returned = 0;
    bool ok = false;
    // An invalid handle still records the request, with no path and a count of zero.
    OpenObject* object = Find(handle);
    if (object == nullptr) {
        ok = Fail(kErrorInvalidHandle);
    } else {
        request.path = object->path;
        auto* answer = static_cast<std::uint8_t*>(out);
        if (object->disk != nullptr) {
            ok = DiskControl(*object, *object->disk, controlCode, input.data(),
                             static_cast<std::uint32_t>(input.size()), answer, outSize, &returned);
        } else {
            ok = VolumeControl(handle, *object, *object->volume, controlCode, answer, outSize,
                               &returned);
        }
    }
    if (bytesReturned != nullptr) *bytesReturned = returned;
    request.ok = ok;
    Record(std::move(request));
    return ok;
}

// Removal and the refuse set are checked before the code, so a refused code fails with
// kErrorInvalidFunction even when the disk could answer it. Fixed records are built into answer
// and cut to size at the end, while the NVMe and ATA paths fill out themselves.
bool SimStorage::DiskControl(OpenObject& /*object*/, DiskState& disk, std::uint32_t code,
                             const std::uint8_t* in, std::uint32_t inSize, std::uint8_t* out,
                             std::uint32_t outSize, std::uint32_t* bytesReturned) {
    const Disk& d = disk.desc;
    if (disk.removed) return Fail(kErrorDevNotExist);
    if (d.refuse.count(code) != 0) return Fail(kErrorInvalidFunction);

    std::vector<std::uint8_t> answer;
    switch (code) {
        case kIoctlDiskGetDriveGeometry:
            if (d.geometryError) return Fail(*d.geometryError);
            answer = DiskGeometryRecord(d.sectorSize, static_cast<std::uint64_t>(d.size), d.removable);
            break;
        case kIoctlDiskGetLengthInfo:
            if (d.lengthError) return Fail(*d.lengthError);
            answer = LengthRecord(static_cast<std::uint64_t>(d.size));
            break;
        case kIoctlStorageQueryProperty: {
            const auto query = ReadPropertyQuery(in, inSize);
            if (!query) return Fail(kErrorInvalidParameter);
            // Whatever the query type, the descriptor itself is the answer.
            const std::uint32_t property = query->propertyId;
            if (property == kStorageAdapterProtocolSpecificProperty ||
                property == kStorageDeviceProtocolSpecificProperty) {
                return NvmeControl(disk, in, inSize, out, outSize, bytesReturned);
            }
            if (property == kStorageAdapterProperty) {
                if (!d.bus) return Fail(kErrorInvalidFunction);
                // With maxTransfer 131072 the second value is 131072 / 4096 + 1 = 33.
                answer = AdapterDescriptorRecord(d.maxTransfer, d.maxTransfer / 4096 + 1, 1, *d.bus);
                break;
            }
            if (property != kStorageDeviceProperty) return Fail(kErrorInvalidFunction);
            if (d.deviceQueryError) return Fail(*d.deviceQueryError);
            // An absent bus is passed as 0 here, while the adapter query above fails for it.
            answer = DeviceDescriptorRecord({d.vendor, d.product, d.revision, d.serialRaw}, d.removable,
                                            d.bus.value_or(0));
            break;
        }
        case kSmartGetVersion:
            answer = SmartVersionRecord(d.slave ? 0x02 : 0x01);  // bIDEDeviceMap
            break;
        case kIoctlScsiGetInquiryData: {
            // 60 bytes: the bus header, then one inquiry record at 12 whose 36 bytes of inquiry
            // data start at 24. The vendor and product sit at 8 and 16 within that data, cut or
            // padded with spaces to 8 and 16 characters.
            answer.assign(60, 0);
            answer[0] = 1;                          // one bus
            answer[4] = 1;                          // one logical unit
            answer[5] = 7;                          // initiator id
            StoreLe32(answer.data() + 8, 12);       // first inquiry record
            answer[12] = 0;                         // PathId
            answer[13] = d.slave ? 1 : 0;           // TargetId
            answer[15] = 1;                         // DeviceClaimed
            StoreLe32(answer.data() + 16, 36);
            std::string inquiry = d.vendor.substr(0, 8);
            inquiry.resize(8, ' ');
            std::string product = d.product.substr(0, 16);
            product.resize(16, ' ');
            std::memcpy(answer.data() + 24 + 8, inquiry.data(), 8);
            std::memcpy(answer.data() + 24 + 16, product.data(), 16);
            break;
        }
        case kSmartSendDriveCommand:
        case kSmartRcvDriveData:
        case kIoctlScsiMiniport:
            return AtaControl(disk, code, in, inSize, out, outSize, bytesReturned);
        // Accepted and answered with no bytes.
        case kIoctlDiskUpdateProperties:
            break;
        default:
            return Fail(kErrorInvalidFunction);
    }
    // The count is the record's size, or the answerBytes override for this code, capped at
    // outSize. An override above the record's size is reported in full, though only the record's
    // bytes are copied. For example, a 20-byte record with an override of 40 and outSize 64 copies
    // 20 bytes and reports 40.
    std::uint32_t count = static_cast<std::uint32_t>(answer.size());
    if (auto it = d.answerBytes.find(code); it != d.answerBytes.end()) count = it->second;
    count = std::min(count, outSize);
    // With no output buffer nothing is copied and zero is reported, still as success.
    if (out != nullptr) {
        std::memcpy(out, answer.data(), std::min<std::size_t>(count, answer.size()));
    } else {
        count = 0;
    }
    *bytesReturned = count;
    return Succeed();
}

// Answers the NVMe protocol-specific queries for identify pages and the health log. The page is
// encoded from NvmeDrive on each request and wrapped by WriteProtocolDataAnswer.
bool SimStorage::NvmeControl(DiskState& disk, const std::uint8_t* in, std::uint32_t inSize,
                             std::uint8_t* out, std::uint32_t outSize, std::uint32_t* bytesReturned) {
    const Disk& d = disk.desc;
    // A disk without an NVMe controller answers as a Windows driver of
    // another protocol does.
    if (!d.nvme) return Fail(kErrorNotSupported);
    const NvmeDrive& nvme = *d.nvme;
    const auto query = ReadProtocolQuery(in, inSize);
    if (!query) return Fail(kErrorInvalidParameter);
    const ProtocolSpecificData& request = query->data;
    if (request.protocolType != kProtocolTypeNvme) return Fail(kErrorNotSupported);
    // The requested data must start after the protocol-specific header.
    if (request.dataOffset < kProtocolSpecificDataSize) return Fail(kErrorInvalidParameter);
    const bool device = query->propertyId == kStorageDeviceProtocolSpecificProperty;

    std::vector<std::uint8_t> page;
    std::size_t from = 0;
    if (request.dataType == kNvmeDataTypeIdentify) {
        if (request.requestValue == kNvmeCnsController) {
            page = EncodeNvmeIdentifyController(nvme.controller);
        } else if (request.requestValue == kNvmeCnsNamespace) {
            std::uint32_t nsid = request.requestSubValue;
            // Namespace id 0 on the device property means this disk's own namespace; on the
            // adapter property it is looked up as id 0.
            if (nsid == 0 && device) nsid = nvme.namespaceId;
            const auto it = std::find_if(nvme.namespaces.begin(), nvme.namespaces.end(),
                                         [&](const NvmeNamespace& ns) { return ns.id == nsid; });
            // The controller fails an identify of a namespace it does not have.
            if (it == nvme.namespaces.end()) return Fail(kErrorIoDevice);
            page = EncodeNvmeIdentifyNamespace(it->identify);
        } else {
            return Fail(kErrorNotSupported);
        }
    } else if (request.dataType == kNvmeDataTypeLogPage) {
        if (request.requestValue != kNvmeLogHealth || !nvme.health) return Fail(kErrorNotSupported);
        page = EncodeNvmeHealthLog(*nvme.health);
        // The offset into the page, in its lower and upper halves.
        if (request.requestSubValue2 != 0 || request.requestSubValue % 4 != 0) {
            return Fail(kErrorInvalidParameter);
        }
        // An offset past the page's end is clamped to it, so the answer carries no data rather
        // than failing.
        from = std::min<std::size_t>(request.requestSubValue, page.size());
    } else {
        return Fail(kErrorNotSupported);
    }
    // As much of the page as was asked for; past its end a controller
    // returns nothing of use, so the answer stops there.
    const std::size_t length = std::min<std::size_t>(request.dataLength, page.size() - from);
    // With a 512-byte page, offset 508 and dataLength 512, only 4 bytes go into the answer.
    const std::vector<std::uint8_t> answer = WriteProtocolDataAnswer(
        request, std::span<const std::uint8_t>(page.data() + from, length));
    // Unlike the fixed records, the whole answer must fit outSize. The answerBytes override for
    // the property code can only shorten what is reported and copied.
    if (out == nullptr || outSize < answer.size()) return Fail(kErrorInsufficientBuffer);
    std::uint32_t count = static_cast<std::uint32_t>(answer.size());
    if (auto it = d.answerBytes.find(kIoctlStorageQueryProperty); it != d.answerBytes.end()) {
        count = std::min(count, it->second);
    }
    std::memcpy(out, answer.data(), count);
    *bytesReturned = count;
    return Succeed();
}

// Answers IDENTIFY and SMART commands that reach the drive through the SMART send and receive
// requests or behind a miniport header.
bool SimStorage::AtaControl(DiskState& disk, std::uint32_t code, const std::uint8_t* in,
                            std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                            std::uint32_t* bytesReturned) {
    const Disk& d = disk.desc;
    // The command: the request itself, or behind the SRB_IO_CONTROL header
    // of a miniport request.
    std::optional<SendCmdIn> request;
    if (code == kIoctlScsiMiniport) {
        request = ReadMiniportIdentify(in, inSize);
        if (!request) return Fail(kErrorInvalidFunction);
    } else {
        request = ReadSendCmdIn(in, inSize);
        if (!request) return Fail(kErrorInvalidParameter);
    }
    const std::uint32_t bufferSize = request->bufferSize;
    const std::uint8_t features = request->regs.features;
    const std::uint8_t cylLow = request->regs.cylLow;
    const std::uint8_t cylHigh = request->regs.cylHigh;
    const std::uint8_t driveHead = request->regs.driveHead;
    const std::uint8_t command = request->regs.command;

    // The command reaches the drive only when the DEV bit names it.
    if (((driveHead & 0x10) != 0) != d.slave) return Fail(kErrorIoDevice);

    const Sector* data = nullptr;
    // IDENTIFY DEVICE (0xEC) is answered only through receive or miniport requests, and only when
    // the disk has identify data.
    if (command == 0xEC) {
        if (code == kSmartSendDriveCommand || !d.identify) return Fail(kErrorInvalidFunction);
        data = &*d.identify;
    } else if (command == 0xB0 && code != kIoctlScsiMiniport && cylLow == 0x4F && cylHigh == 0xC2) {
        switch (features) {
            case 0xD8:
                if (code != kSmartSendDriveCommand) return Fail(kErrorInvalidFunction);
                disk.smartEnabled = true;
                break;
            case 0xD9:
                if (code != kSmartSendDriveCommand) return Fail(kErrorInvalidFunction);
                disk.smartEnabled = false;
                break;
            case 0xD0:
                if (!d.smart) return Fail(kErrorInvalidFunction);
                data = &*d.smart;
                break;
            default:
                return Fail(kErrorInvalidFunction);
        }
    } else {
        return Fail(kErrorInvalidFunction);
    }
    // A command that returns a sector needs a buffer of at least one sector. Enable and disable
    // carry no data, so any buffer size is accepted for them.
    if (data != nullptr && bufferSize < kAtaSectorSize) return Fail(kErrorInsufficientBuffer);

    // The driver status is all clear. A miniport answer replaces the
    // request behind its header, and the whole buffer counts as returned.
    const std::uint8_t* sector = data != nullptr ? data->data() : nullptr;
    const std::vector<std::uint8_t> answer =
        code == kIoctlScsiMiniport ? WriteMiniportIdentifyAnswer(in, sector) : WriteSendCmdOut(sector);
    // When the override equals one sector on a non-miniport request that carries data, the copy
    // starts past the header of kSendCmdOutHeaderSize bytes, so out begins with the sector. Any
    // other override only changes the count.
    std::size_t at = 0;
    std::uint32_t count = static_cast<std::uint32_t>(answer.size());
    if (auto it = d.answerBytes.find(code); it != d.answerBytes.end()) {
        count = it->second;
        // A driver that hands back only the bare data sector puts it first.
        if (count == kAtaSectorSize && data != nullptr && code != kIoctlScsiMiniport) {
            at = kSendCmdOutHeaderSize;
        }
    }
    count = std::min(count, outSize);
    if (out != nullptr) {
        const std::size_t available = answer.size() - at;
        std::memcpy(out, answer.data() + at, std::min<std::size_t>(count, available));
    } else {
        count = 0;
    }
    *bytesReturned = count;
    return Succeed();
}

// Volume handles answer the device number and the lock, dismount and extended-I/O requests. The
// last three succeed or fail as the Volume's VolumeAnswer fields say.
bool SimStorage::VolumeControl(Handle handle, OpenObject& object, VolumeState& volume,
                               std::uint32_t code,
                               std::uint8_t* out, std::uint32_t outSize,
                               std::uint32_t* bytesReturned) {
    const Volume& v = volume.desc;
    switch (code) {
        case kIoctlStorageGetDeviceNumber: {
            if (out == nullptr || outSize < kDeviceNumberSize) return Fail(kErrorInsufficientBuffer);
            const auto record = DeviceNumberRecord(v.deviceType, v.deviceNumber, v.partition);
            std::copy(record.begin(), record.end(), out);
            *bytesReturned = static_cast<std::uint32_t>(record.size());
            return Succeed();
        }
        case kFsctlLockVolume:
            // A lock needs a handle opened for reading or writing. It replaces whatever lockOwner
            // held, and data opens of the volume then fail until the owner closes.
            if ((object.access & (kGenericRead | kGenericWrite)) == 0) return Fail(kErrorAccessDenied);
            if (v.lock == VolumeAnswer::Refuse) return Fail(kErrorAccessDenied);
            volume.lockOwner = handle;
            return Succeed();
        case kFsctlDismountVolume:
            if (v.dismount == VolumeAnswer::Refuse) return Fail(kErrorAccessDenied);
            // Only the flag read by VolumeDismounted changes; opens and locks are unaffected.
            volume.dismounted = true;
            return Succeed();
        case kFsctlAllowExtendedDasdIo:
            if (v.extendedIo == VolumeAnswer::Refuse) return Fail(kErrorInvalidFunction);
            return Succeed();
        default:
            return Fail(kErrorInvalidFunction);
    }
}

// The target is computed and recorded before the removal and range checks, so a failing seek still
// shows where it aimed. Any target at or above zero is taken, even past the disk's end; a read or
// write there then fails its bounds check.
bool SimStorage::SetFilePointerEx(Handle handle, std::int64_t distance, std::int64_t* newPosition,
                                  MoveMethod moveMethod) {
    Request request;
    request.kind = Request::Kind::Seek;
    request.handle = handle;
    OpenObject* object = Find(handle);
    auto finish = [&](bool ok) {
        request.ok = ok;
        Record(request);
        return ok;
    };
    if (object == nullptr || object->disk == nullptr) return finish(Fail(kErrorInvalidHandle));
    request.path = object->path;
    DiskState& disk = *object->disk;
    std::int64_t target = distance;
    if (moveMethod == MoveMethod::Current) target = object->position + distance;
    else if (moveMethod == MoveMethod::End) target = disk.desc.size + distance;
    else if (moveMethod != MoveMethod::Begin) return finish(Fail(kErrorInvalidParameter));
    request.offset = target;
    if (disk.removed) return finish(Fail(kErrorDevNotExist));
    if (target < 0) return finish(Fail(kErrorNegativeSeek));
    for (const FaultRange& fault : disk.desc.seekErrors) {
        // A zero-length seek fault still covers its own offset: a fault at 4096 of length 0 fails
        // a seek to exactly 4096.
        if (target >= fault.offset && target < fault.offset + std::max<std::int64_t>(fault.length, 1)) {
            return finish(Fail(fault.code));
        }
    }
    object->position = target;
    if (newPosition != nullptr) *newPosition = target;
    return finish(Succeed());
}

// The checks run in order: access, removal, sector bounds, write faults, removeAfterBytes, then
// the image write. Each failure leaves position and bytesWritten unchanged and reports zero bytes
// written.
bool SimStorage::WriteFile(Handle handle, const void* buffer, std::uint32_t bytesToWrite,
                           std::uint32_t* bytesWritten) {
    Request request;
    request.kind = Request::Kind::Write;
    request.handle = handle;
    request.length = bytesToWrite;
    if (bytesWritten != nullptr) *bytesWritten = 0;
    OpenObject* object = Find(handle);
    auto finish = [&](bool ok) {
        request.ok = ok;
        Record(request);
        return ok;
    };
    if (object == nullptr || object->disk == nullptr) return finish(Fail(kErrorInvalidHandle));
    // The delay applies to every call with a known disk handle before any check, so failing writes
    // are slowed too.
    if (object->disk->desc.writeDelayMs > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(object->disk->desc.writeDelayMs));
    }
    request.path = object->path;
    request.offset = object->position;
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    DiskState& disk = *object->disk;
    const Disk& d = disk.desc;
    // Reading a 32 MiB block once more costs a good part of the time the
    // disk takes to write it: only where someone uses the answer.
    if (recording_ || d.punchZeros) request.allZero = IsAllZero(data, bytesToWrite);
    if ((object->access & kGenericWrite) == 0) return finish(Fail(kErrorAccessDenied));
    if (disk.removed) return finish(Fail(kErrorDevNotExist));

    const std::int64_t position = object->position;
    if (!WholeSectorsInside(d, position, bytesToWrite)) return finish(Fail(kErrorInvalidParameter));
    // A fault that removes the disk marks it removed before failing, so later calls see
    // kErrorDevNotExist.
    if (const auto code = FaultAt(d.writeErrors, position, bytesToWrite)) {
        if (RemovesDisk(*code)) disk.removed = true;
        return finish(Fail(*code));
    }
    // A write that would take the total past the limit removes the disk and writes nothing. With a
    // limit of 1 MiB and 768 KiB already written, a 512 KiB write makes 1280 KiB and fails.
    if (d.removeAfterBytes && disk.bytesWritten + bytesToWrite > *d.removeAfterBytes) {
        disk.removed = true;
        return finish(Fail(kErrorDevNotExist));
    }
    // A failure of the image file reaches the caller as a device I/O error.
    if (!WriteImage(disk, position, data, bytesToWrite, request.allZero)) {
        return finish(Fail(kErrorIoDevice));
    }
    // The count includes bytes that dropWrites kept from reaching the image.
    disk.bytesWritten += bytesToWrite;
    object->position += bytesToWrite;
    if (bytesWritten != nullptr) *bytesWritten = bytesToWrite;
    return finish(Succeed());
}

// Example: a 4096-byte write at 0 with a dropped range at 1024 of length 512 writes 0..1024 and
// 1536..4096. The clipped and sorted ranges are skipped by moving at past each one, and max keeps
// overlapping ranges from moving it back.
bool SimStorage::WriteImage(DiskState& disk, std::int64_t offset, const std::uint8_t* data,
                            std::uint32_t length, bool allZero) {
    // The bytes of dropped ranges keep what they held: the write goes to the
    // pieces between them, and neither a hole nor a byte touches the rest.
    std::vector<ByteRange> dropped;
    for (const ByteRange& r : disk.desc.dropWrites) {
        const std::int64_t from = std::max(offset, r.offset);
        const std::int64_t to = std::min(offset + std::int64_t{length}, r.offset + r.length);
        if (from < to) dropped.push_back({from, to - from});
    }
    std::sort(dropped.begin(), dropped.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
    std::int64_t at = offset;
    for (const ByteRange& r : dropped) {
        if (r.offset > at &&
            !WriteImagePiece(disk, at, data + (at - offset), static_cast<std::uint32_t>(r.offset - at), allZero)) {
            return false;
        }
        at = std::max(at, r.offset + r.length);
    }
    const std::int64_t end = offset + std::int64_t{length};
    // at reaches end when the last dropped range covers the end of the write.
    return at >= end || WriteImagePiece(disk, at, data + (at - offset), static_cast<std::uint32_t>(end - at), allZero);
}

bool SimStorage::WriteImagePiece(DiskState& disk, std::int64_t offset, const std::uint8_t* data,
                                 std::uint32_t length, bool allZero) {
    if (length == 0) return true;
    // Where the image cannot make the hole, the zeros are written out instead.
    if (allZero && disk.desc.punchZeros && disk.image.PunchZeros(offset, length)) return true;
    return disk.image.WriteAt(offset, data, length);
}

// Reads pass the same access, removal, bounds and fault checks as writes, without dropWrites or
// the removal limit. A zero-byte read at an aligned position inside the disk succeeds without
// touching the image.
bool SimStorage::ReadFile(Handle handle, void* buffer, std::uint32_t bytesToRead, std::uint32_t* bytesRead) {
    Request request;
    request.kind = Request::Kind::Read;
    request.handle = handle;
    request.length = bytesToRead;
    if (bytesRead != nullptr) *bytesRead = 0;
    OpenObject* object = Find(handle);
    auto finish = [&](bool ok) {
        request.ok = ok;
        Record(request);
        return ok;
    };
    if (object == nullptr || object->disk == nullptr) return finish(Fail(kErrorInvalidHandle));
    request.path = object->path;
    request.offset = object->position;
    DiskState& disk = *object->disk;
    const Disk& d = disk.desc;
    if ((object->access & kGenericRead) == 0) return finish(Fail(kErrorAccessDenied));
    if (disk.removed) return finish(Fail(kErrorDevNotExist));

    const std::int64_t position = object->position;
    if (!WholeSectorsInside(d, position, bytesToRead)) return finish(Fail(kErrorInvalidParameter));
    if (const auto code = FaultAt(d.readErrors, position, bytesToRead)) {
        if (RemovesDisk(*code)) disk.removed = true;
        return finish(Fail(*code));
    }
    if (bytesToRead > 0 && !disk.image.ReadAt(position, static_cast<std::uint8_t*>(buffer), bytesToRead)) {
        return finish(Fail(kErrorIoDevice));
    }
    object->position += bytesToRead;
    if (bytesRead != nullptr) *bytesRead = bytesToRead;
    return finish(Succeed());
}

// A volume handle passes with only the access check, since it has no disk to check.
bool SimStorage::FlushFileBuffers(Handle handle) {
    Request request;
    request.kind = Request::Kind::Flush;
    request.handle = handle;
    OpenObject* object = Find(handle);
    auto finish = [&](bool ok) {
        request.ok = ok;
        Record(request);
        return ok;
    };
    if (object == nullptr) return finish(Fail(kErrorInvalidHandle));
    request.path = object->path;
    // Windows flushes only through a handle that may write. Every write is
    // in the image when it returns (a read sees it): nothing is left over.
    if ((object->access & kGenericWrite) == 0) return finish(Fail(kErrorAccessDenied));
    if (object->disk != nullptr && object->disk->removed) return finish(Fail(kErrorDevNotExist));
    return finish(Succeed());
}

std::u16string SimStorage::FormatMessageW(std::uint32_t errorCode) {
    return Win32ErrorText(errorCode);
}

// Builds the list as each volume name, a backslash and a null, in machine order. When capacity
// cannot hold the list plus a final null, the needed size is returned and nothing is written. With
// volumes C: and D: the list is 8 characters, so capacity 8 returns 9, and capacity 9 writes all 9
// and returns 8.
std::uint32_t SimStorage::GetLogicalDriveStringsW(std::uint32_t capacity, char16_t* buffer) {
    Request request;
    request.kind = Request::Kind::DriveStrings;
    std::u16string all;
    for (const Volume& v : machine_.volumes) {
        all += Utf8ToUtf16(v.name);
        all += u'\\';
        all += u'\0';
    }
    const auto length = static_cast<std::uint32_t>(all.size());
    request.ok = true;
    Record(request);
    if (length + 1 > capacity) return length + 1;
    std::copy(all.begin(), all.end(), buffer);
    buffer[length] = u'\0';
    Succeed();
    return length;
}

// Code 0 matches every control request; for other kinds the code is ignored.
std::vector<Request> SimStorage::RequestsOf(Request::Kind kind, std::uint32_t code) const {
    std::vector<Request> found;
    for (const Request& r : requests_) {
        if (r.kind == kind && (kind != Request::Kind::Control || code == 0 || r.code == code)) {
            found.push_back(r);
        }
    }
    return found;
}

// Returns the first disk with the number, or null, so the queries below answer false or 0 for an
// unknown number.
const SimStorage::DiskState* SimStorage::DiskByNumber(std::uint32_t number) const {
    for (const auto& d : disks_) {
        if (d->desc.number == number) return d.get();
    }
    return nullptr;
}

// Names compare exactly here, unlike the case-insensitive lookup in CreateFileW.
const SimStorage::VolumeState* SimStorage::VolumeByName(const std::string& name) const {
    for (const auto& v : volumes_) {
        if (v->desc.name == name) return v.get();
    }
    return nullptr;
}

bool SimStorage::DiskRemoved(std::uint32_t number) const {
    const DiskState* d = DiskByNumber(number);
    return d != nullptr && d->removed;
}

bool SimStorage::DiskSmartEnabled(std::uint32_t number) const {
    const DiskState* d = DiskByNumber(number);
    return d != nullptr && d->smartEnabled;
}

std::int64_t SimStorage::DiskBytesWritten(std::uint32_t number) const {
    const DiskState* d = DiskByNumber(number);
    return d != nullptr ? d->bytesWritten : 0;
}

bool SimStorage::VolumeLocked(const std::string& name) const {
    const VolumeState* v = VolumeByName(name);
    return v != nullptr && v->lockOwner != kInvalidHandle;
}

bool SimStorage::VolumeDismounted(const std::string& name) const {
    const VolumeState* v = VolumeByName(name);
    return v != nullptr && v->dismounted;
}

// Checks every image without creating anything, and the first problem ends the check. An existing
// regular file must be writable, an absent one needs an existing writable folder, and anything
// else fails.
Result<void, std::string> CheckImagesCreatable(const Machine& machine) {
    for (const Disk& d : machine.disks) {
        const PathKind kind = KindOfPath(d.imagePath);
        if (kind == PathKind::Other) return Failure{"image " + d.imagePath + " is not a regular file"};
        if (kind == PathKind::RegularFile) {
            if (!MayWrite(d.imagePath)) return Failure{"image " + d.imagePath + " cannot be written"};
            continue;
        }
        const std::string folder = FolderOfPath(d.imagePath);
        if (!IsFolder(folder)) {
            return Failure{"image " + d.imagePath + " cannot be created: folder " + folder + " does not exist"};
        }
        if (!MayWrite(folder)) {
            return Failure{"image " + d.imagePath + " cannot be created: folder " + folder + " is not writable"};
        }
    }
    return {};
}

// Creates each absent image as a sparse file of the disk's size and leaves existing paths as they
// are. When one cannot be created, the images made earlier in this call are removed before the
// failure returns.
Result<void, std::string> PrepareImages(const Machine& machine) {
    std::vector<std::string> created;
    for (const Disk& d : machine.disks) {
        if (KindOfPath(d.imagePath) != PathKind::Absent) continue;
        if (!ImageFile::CreateSparse(d.imagePath, d.size)) {
            for (const std::string& path : created) RemoveFile(path);
            return Failure{"image " + d.imagePath + " cannot be created"};
        }
        created.push_back(d.imagePath);
    }
    return {};
}

}  // namespace cendrix::platform::sim
