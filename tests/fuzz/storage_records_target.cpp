// Every reader of the storage records on the same bytes, as if each
// request had been answered with them. What a reader accepts must come
// back the same through its writer: the two agree on the layout.
#include <algorithm>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/targets.h"
#include "platform/storage_records.h"

namespace cendrix::fuzz {

namespace p = platform;

namespace {

// Readers must cut each descriptor text at its terminating NUL, so a text holding a NUL anywhere
// fails the check.
bool HasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

// Reads a device descriptor, checks each of its four texts against the input, then rebuilds a
// record from the texts, the removable flag and the bus type and reads it back; the size read back
// must equal the rebuilt record's length.
void CheckDeviceDescriptor(const std::uint8_t* bytes, std::size_t size) {
    const auto descriptor = p::ReadDeviceDescriptor(bytes, size);
    Check(descriptor.has_value() == (size >= p::kDeviceDescriptorHeaderSize),
          "a device descriptor is read once its header is there");
    if (!descriptor) return;
    // The whole input as text, so each decoded text can be searched for in it.
    const std::string_view all(reinterpret_cast<const char*>(bytes), size);
    for (const std::string* text : {&descriptor->texts.vendor, &descriptor->texts.product,
                                    &descriptor->texts.revision, &descriptor->texts.serial}) {
        Check(!HasNul(*text), "a descriptor text ends at its NUL");
        // Only bytes of the answer, and no further than Size.
        Check(text->empty() || all.find(*text) != std::string_view::npos, "a descriptor text is part of the answer");
        // A text may hold at most min(size, Size + 1) bytes: a 40-byte input whose Size field says
        // 10 allows texts of up to 11 bytes.
        Check(text->size() <= std::min<std::size_t>(size, std::size_t{descriptor->size} + 1),
              "a descriptor text stays inside the buffer and the record");
    }
    const auto record = p::DeviceDescriptorRecord(descriptor->texts, descriptor->removable,
                                                  static_cast<std::uint8_t>(descriptor->busType));
    const auto again = p::ReadDeviceDescriptor(record.data(), record.size());
    Check(again.has_value() && again->size == record.size(), "a written descriptor gives its own size");
    if (!again) return;
    Check(again->texts.vendor == descriptor->texts.vendor && again->texts.product == descriptor->texts.product &&
              again->texts.revision == descriptor->texts.revision && again->texts.serial == descriptor->texts.serial,
          "the texts read back as written");
    Check(again->removable == descriptor->removable, "the removable flag reads back");
    Check(again->busType == static_cast<std::uint8_t>(descriptor->busType), "the bus type reads back");
}

}  // namespace

// Every reader sees the same bytes; each must either accept them or the input must be shorter than
// that record's fixed size, and whatever is accepted goes through its writer and back.
int FuzzStorageRecords(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly `size` bytes: a read past them is a read past the
    // allocation, whatever buffer the caller had.
    const std::vector<std::uint8_t> copy(data, data + size);
    const std::uint8_t* bytes = copy.empty() ? nullptr : copy.data();

    if (const auto query = p::ReadPropertyQuery(bytes, size)) {
        const auto record = p::WritePropertyQuery(*query);
        // Only the first 8 bytes of the rebuilt query are compared with the input.
        Check(std::equal(record.begin(), record.begin() + 8, bytes), "a property query reads back as written");
    } else {
        Check(size < p::kPropertyQuerySize, "a whole property query is read");
    }

    if (const auto geometry = p::ReadDiskGeometry(bytes, size)) {
        // Rebuilt once per removable flag: the media type must read back as 11 when removable and
        // 12 otherwise, with the sector size unchanged; the cylinders are not compared.
        for (const bool removable : {false, true}) {
            const auto record = p::DiskGeometryRecord(geometry->bytesPerSector, geometry->cylinders, removable);
            const auto again = p::ReadDiskGeometry(record.data(), record.size());
            Check(again && again->bytesPerSector == geometry->bytesPerSector &&
                      again->mediaType == (removable ? 11u : 12u),
                  "a written geometry gives its sector size and media type");
        }
    } else {
        Check(size < p::kDiskGeometrySize, "a whole geometry is read");
    }

    if (const auto length = p::ReadLength(bytes, size)) {
        const auto record = p::LengthRecord(*length);
        // Compared as optionals, so a length that does not read back fails as well as a different
        // value.
        Check(p::ReadLength(record.data(), record.size()) == length, "a length reads back as written");
    } else {
        Check(size < p::kLengthSize, "a whole length is read");
    }

    if (const auto adapter = p::ReadAdapterDescriptor(bytes, size)) {
        // All four adapter fields go through the writer and must read back unchanged.
        const auto record = p::AdapterDescriptorRecord(adapter->maxTransferBytes, adapter->maxPhysicalPages,
                                                       adapter->alignmentMask, adapter->busType);
        const auto again = p::ReadAdapterDescriptor(record.data(), record.size());
        Check(again && again->maxTransferBytes == adapter->maxTransferBytes &&
                  again->maxPhysicalPages == adapter->maxPhysicalPages &&
                  again->alignmentMask == adapter->alignmentMask && again->busType == adapter->busType,
              "an adapter descriptor reads back as written");
    } else {
        Check(size < p::kAdapterDescriptorSize, "a whole adapter descriptor is read");
    }

    // Kept in its own function because it loops over four texts and returns early when nothing is
    // read.
    CheckDeviceDescriptor(bytes, size);

    if (const auto version = p::ReadSmartVersion(bytes, size)) {
        // Only the device map comes from the input; the record read back must carry version 1,
        // revision 1 and capabilities 0x5 whatever the input held.
        const auto record = p::SmartVersionRecord(version->ideDeviceMap);
        const auto again = p::ReadSmartVersion(record.data(), record.size());
        Check(again && again->ideDeviceMap == version->ideDeviceMap && again->version == 1 &&
                  again->revision == 1 && again->capabilities == 0x5,
              "a written SMART version gives its device map");
    } else {
        Check(size < p::kSmartVersionSize, "a whole SMART version is read");
    }

    if (const auto number = p::ReadDeviceNumber(bytes, size)) {
        // Device type, number and partition must all come back unchanged.
        const auto record = p::DeviceNumberRecord(number->deviceType, number->number, number->partition);
        const auto again = p::ReadDeviceNumber(record.data(), record.size());
        Check(again && again->deviceType == number->deviceType && again->number == number->number &&
                  again->partition == number->partition,
              "a device number reads back as written");
    } else {
        Check(size < p::kDeviceNumberSize, "a whole device number is read");
    }
    return 0;
}

}  // namespace cendrix::fuzz
