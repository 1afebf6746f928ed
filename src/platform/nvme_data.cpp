/*
 * Converts between byte layouts and structs for Windows protocol-specific storage queries and the
 * NVMe data they carry. It covers the query header, the answer descriptor, Identify Controller,
 * Identify Namespace and the health log. Each Decode reads a page into a struct, and each Encode
 * writes a zero-filled page of the same size, so fields the struct lacks come back as zero. Both
 * directions share one offset table per page. Multi-byte fields are little-endian; text fields
 * lose their padding on decode and are blank-padded on encode.
 */
#include "platform/nvme_data.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_order.h"

namespace cendrix::platform {
namespace {

// Identify Controller offsets.
constexpr std::size_t kVid = 0, kSsvid = 2, kSn = 4, kMn = 24, kFr = 64, kCntlid = 78, kVer = 80,
                      kOacs = 256, kWctemp = 266, kCctemp = 268, kTnvmcap = 280, kSanicap = 328,
                      kNn = 516, kOncs = 520, kFna = 524, kVwc = 525;
// Fixed widths of the text fields; a longer text is cut to these by StoreField.
constexpr std::size_t kSnSize = 20, kMnSize = 40, kFrSize = 8;

// Identify Namespace offsets.
constexpr std::size_t kNsze = 0, kNcap = 8, kNuse = 16, kNlbaf = 25, kFlbas = 26, kLbaf0 = 128;

// Health log offsets.
constexpr std::size_t kCritical = 0, kComposite = 1, kSpare = 3, kSpareThreshold = 4, kUsed = 5,
                      kCounters = 32, kWarningTime = 192, kCriticalTime = 196, kSensors = 200;

// A blank-padded ASCII field without its padding: NVMe pads with blanks,
// some firmware with NULs, a few put blanks in front.
std::string FieldText(const std::uint8_t* field, std::size_t size) {
    // Example: "  ABC  \0\0" gives "ABC". An all-blank field gives an empty string, and inner
    // blanks stay.
    std::size_t begin = 0;
    std::size_t end = size;
    const auto blank = [](std::uint8_t c) { return c == ' ' || c == 0; };
    while (begin < end && blank(field[begin])) ++begin;
    while (end > begin && blank(field[end - 1])) --end;
    return std::string(reinterpret_cast<const char*>(field) + begin, end - begin);
}

void StoreField(std::uint8_t* field, std::size_t size, const std::string& text) {
    // Padding with blanks first means a shorter text ends in blanks, never NULs. A longer text is
    // cut without a terminator.
    std::memset(field, ' ', size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

// Ten little-endian dwords, 40 bytes from `p`; the caller must have checked that they lie inside
// the buffer.
ProtocolSpecificData ReadSpecificData(const std::uint8_t* p) {
    ProtocolSpecificData d;
    d.protocolType = LoadLe32(p + 0);
    d.dataType = LoadLe32(p + 4);
    d.requestValue = LoadLe32(p + 8);
    d.requestSubValue = LoadLe32(p + 12);
    d.dataOffset = LoadLe32(p + 16);
    d.dataLength = LoadLe32(p + 20);
    d.fixedReturnData = LoadLe32(p + 24);
    d.requestSubValue2 = LoadLe32(p + 28);
    d.requestSubValue3 = LoadLe32(p + 32);
    d.requestSubValue4 = LoadLe32(p + 36);
    return d;
}

void WriteSpecificData(std::uint8_t* p, const ProtocolSpecificData& d) {
    StoreLe32(p + 0, d.protocolType);
    StoreLe32(p + 4, d.dataType);
    StoreLe32(p + 8, d.requestValue);
    StoreLe32(p + 12, d.requestSubValue);
    StoreLe32(p + 16, d.dataOffset);
    StoreLe32(p + 20, d.dataLength);
    StoreLe32(p + 24, d.fixedReturnData);
    StoreLe32(p + 28, d.requestSubValue2);
    StoreLe32(p + 32, d.requestSubValue3);
    StoreLe32(p + 36, d.requestSubValue4);
}

// The ten 16-byte counters of the health log, in page order.
constexpr std::size_t kCounterCount = 10;
// Pointers into `log`, so decode and encode walk the same order. Counter i sits at 32 + 16 * i;
// powerOnHours, at index 6, is at 128.
std::array<UInt128*, kCounterCount> Counters(NvmeHealthLog& log) {
    return {&log.dataUnitsRead,     &log.dataUnitsWritten, &log.hostReadCommands,
            &log.hostWriteCommands, &log.controllerBusyTime, &log.powerCycles,
            &log.powerOnHours,      &log.unsafeShutdowns,  &log.mediaErrors,
            &log.errorLogEntries};
}

}  // namespace

void StoreLe128(std::uint8_t* out, const UInt128& value) {
    // Low quadword first, which makes the 128-bit value little-endian as a whole.
    StoreLe64(out, value.low);
    StoreLe64(out + 8, value.high);
}

// ---------------------------------------------------------------------------

std::vector<std::uint8_t> WriteProtocolQuery(const ProtocolQuery& query) {
    // The header is followed by dataLength zero bytes, giving room for the data to come back in
    // the same buffer.
    std::vector<std::uint8_t> out(kProtocolQueryHeaderSize + query.data.dataLength, 0);
    StoreLe32(out.data(), query.propertyId);
    StoreLe32(out.data() + 4, 0);  // PropertyStandardQuery
    WriteSpecificData(out.data() + 8, query.data);
    return out;
}

// Only the two protocol-specific property ids with the standard query type pass. dataOffset and
// dataLength are not checked here.
std::optional<ProtocolQuery> ReadProtocolQuery(const std::uint8_t* in, std::size_t size) {
    if (in == nullptr || size < kProtocolQueryHeaderSize) return std::nullopt;
    ProtocolQuery query;
    query.propertyId = LoadLe32(in);
    if (query.propertyId != kStorageAdapterProtocolSpecificProperty &&
        query.propertyId != kStorageDeviceProtocolSpecificProperty) {
        return std::nullopt;
    }
    if (LoadLe32(in + 4) != 0) return std::nullopt;
    query.data = ReadSpecificData(in + 8);
    return query;
}

ProtocolQuery NvmeIdentifyQuery(std::uint32_t cns, std::uint32_t nsid) {
    ProtocolQuery query;
    // Identify Controller goes to the adapter property; every other CNS goes to the device
    // property, with `nsid` as the sub-value.
    query.propertyId = cns == kNvmeCnsController ? kStorageAdapterProtocolSpecificProperty
                                                 : kStorageDeviceProtocolSpecificProperty;
    query.data.protocolType = kProtocolTypeNvme;
    query.data.dataType = kNvmeDataTypeIdentify;
    query.data.requestValue = cns;
    query.data.requestSubValue = nsid;
    // The data is placed directly after the ProtocolSpecificData, and offsets count from its
    // start.
    query.data.dataOffset = kProtocolSpecificDataSize;
    query.data.dataLength = kNvmeIdentifySize;
    return query;
}

ProtocolQuery NvmeLogPageQuery(std::uint32_t logId, std::uint32_t nsid, std::uint32_t length) {
    ProtocolQuery query;
    // A log for all namespaces is a controller-wide page, so it goes to the adapter property.
    query.propertyId = nsid == kNvmeNamespaceAll ? kStorageAdapterProtocolSpecificProperty
                                                 : kStorageDeviceProtocolSpecificProperty;
    query.data.protocolType = kProtocolTypeNvme;
    query.data.dataType = kNvmeDataTypeLogPage;
    query.data.requestValue = logId;
    query.data.requestSubValue = 0;  // from the start of the page
    query.data.dataOffset = kProtocolSpecificDataSize;
    query.data.dataLength = length;
    return query;
}

std::vector<std::uint8_t> WriteProtocolDataAnswer(const ProtocolSpecificData& request,
                                                  std::span<const std::uint8_t> data) {
    std::vector<std::uint8_t> out(kProtocolDataDescriptorSize + data.size(), 0);
    // Both the descriptor's Version and Size fields hold the descriptor size.
    StoreLe32(out.data(), kProtocolDataDescriptorSize);
    StoreLe32(out.data() + 4, kProtocolDataDescriptorSize);
    // Starting from the request echoes its protocol, data type and request values; only the offset
    // and length describe the data appended here.
    ProtocolSpecificData header = request;
    header.dataOffset = kProtocolSpecificDataSize;
    header.dataLength = static_cast<std::uint32_t>(data.size());
    WriteSpecificData(out.data() + 8, header);
    if (!data.empty()) std::memcpy(out.data() + kProtocolDataDescriptorSize, data.data(), data.size());
    return out;
}

std::optional<ProtocolDataAnswer> ReadProtocolDataAnswer(const std::uint8_t* answer,
                                                         std::size_t size) {
    if (answer == nullptr || size < kProtocolDataDescriptorSize) return std::nullopt;
    ProtocolDataAnswer result;
    result.header = ReadSpecificData(answer + 8);
    const std::uint64_t offset = result.header.dataOffset;
    const std::uint64_t length = result.header.dataLength;
    // dataOffset counts from the ProtocolSpecificData at byte 8, so a smaller offset would point
    // into that header.
    if (offset < kProtocolSpecificDataSize) return std::nullopt;
    // Offset and length are both 32-bit: their sum cannot wrap in 64 bits.
    if (8 + offset + length > size) return std::nullopt;
    // The span points into `answer`, so it is valid only while the caller's buffer lives.
    result.data = std::span<const std::uint8_t>(answer + 8 + offset, static_cast<std::size_t>(length));
    return result;
}

// ---------------------------------------------------------------------------

std::optional<NvmeIdentifyController> DecodeNvmeIdentifyController(const std::uint8_t* page,
                                                                   std::size_t size) {
    // A page shorter than a full Identify page is refused. Fields outside the table are ignored.
    if (page == nullptr || size < kNvmeIdentifySize) return std::nullopt;
    NvmeIdentifyController c;
    c.vendorId = LoadLe16(page + kVid);
    c.subsystemVendorId = LoadLe16(page + kSsvid);
    c.serial = FieldText(page + kSn, kSnSize);
    c.model = FieldText(page + kMn, kMnSize);
    c.firmware = FieldText(page + kFr, kFrSize);
    c.controllerId = LoadLe16(page + kCntlid);
    c.version = LoadLe32(page + kVer);
    c.oacs = LoadLe16(page + kOacs);
    c.warningTemperature = LoadLe16(page + kWctemp);
    c.criticalTemperature = LoadLe16(page + kCctemp);
    c.totalCapacity = UInt128::FromLittleEndian(page + kTnvmcap);
    c.sanicap = LoadLe32(page + kSanicap);
    c.namespaceCount = LoadLe32(page + kNn);
    c.oncs = LoadLe16(page + kOncs);
    c.fna = page[kFna];
    c.vwc = page[kVwc];
    return c;
}

std::vector<std::uint8_t> EncodeNvmeIdentifyController(const NvmeIdentifyController& c) {
    // Bytes that no field covers stay zero, so a decode followed by an encode does not reproduce a
    // real page byte for byte.
    std::vector<std::uint8_t> page(kNvmeIdentifySize, 0);
    std::uint8_t* p = page.data();
    StoreLe16(p + kVid, c.vendorId);
    StoreLe16(p + kSsvid, c.subsystemVendorId);
    StoreField(p + kSn, kSnSize, c.serial);
    StoreField(p + kMn, kMnSize, c.model);
    StoreField(p + kFr, kFrSize, c.firmware);
    StoreLe16(p + kCntlid, c.controllerId);
    StoreLe32(p + kVer, c.version);
    StoreLe16(p + kOacs, c.oacs);
    StoreLe16(p + kWctemp, c.warningTemperature);
    StoreLe16(p + kCctemp, c.criticalTemperature);
    StoreLe128(p + kTnvmcap, c.totalCapacity);
    StoreLe32(p + kSanicap, c.sanicap);
    StoreLe32(p + kNn, c.namespaceCount);
    StoreLe16(p + kOncs, c.oncs);
    p[kFna] = c.fna;
    p[kVwc] = c.vwc;
    return page;
}

// ---------------------------------------------------------------------------

std::uint32_t NvmeLbaFormat::BlockBytes() const {
    // A shift outside 9..31 gives 0 as the sign of an unusable format. 9 gives 512, and 12 gives
    // 4096.
    if (dataSizeShift < 9 || dataSizeShift > 31) return 0;
    return std::uint32_t{1} << dataSizeShift;
}

std::optional<NvmeLbaFormat> NvmeIdentifyNamespace::CurrentFormat() const {
    const std::size_t index = FormatInUse();
    // An index past the formats decoded gives nullopt rather than a wrong format.
    if (index >= lbaFormats.size()) return std::nullopt;
    return lbaFormats[index];
}

std::optional<NvmeIdentifyNamespace> DecodeNvmeIdentifyNamespace(const std::uint8_t* page,
                                                                 std::size_t size) {
    if (page == nullptr || size < kNvmeIdentifySize) return std::nullopt;
    NvmeIdentifyNamespace ns;
    ns.size = LoadLe64(page + kNsze);
    ns.capacity = LoadLe64(page + kNcap);
    ns.used = LoadLe64(page + kNuse);
    ns.flbas = page[kFlbas];
    // NLBAF is zero-based and is clamped to the table's last slot. Example: NLBAF 1 reads two
    // formats, at 128 and 132.
    const std::size_t count = std::min<std::size_t>(page[kNlbaf], kNvmeMaxLbaFormats - 1) + 1;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* f = page + kLbaf0 + 4 * i;
        NvmeLbaFormat format;
        format.metadataSize = LoadLe16(f);
        format.dataSizeShift = f[2];
        // Each 4-byte entry holds MS as 16 bits, then LBADS as a byte, then RP in the low two bits
        // of the last byte.
        format.relativePerformance = static_cast<std::uint8_t>(f[3] & 0x03u);
        ns.lbaFormats.push_back(format);
    }
    return ns;
}

std::vector<std::uint8_t> EncodeNvmeIdentifyNamespace(const NvmeIdentifyNamespace& ns) {
    std::vector<std::uint8_t> page(kNvmeIdentifySize, 0);
    std::uint8_t* p = page.data();
    StoreLe64(p + kNsze, ns.size);
    StoreLe64(p + kNcap, ns.capacity);
    StoreLe64(p + kNuse, ns.used);
    // An empty list writes NLBAF 0, which reads back as one all-zero format. Formats beyond the
    // maximum are dropped.
    const std::size_t count = std::min(ns.lbaFormats.size(), kNvmeMaxLbaFormats);
    p[kNlbaf] = static_cast<std::uint8_t>(count == 0 ? 0 : count - 1);
    p[kFlbas] = ns.flbas;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* f = p + kLbaf0 + 4 * i;
        StoreLe16(f, ns.lbaFormats[i].metadataSize);
        f[2] = ns.lbaFormats[i].dataSizeShift;
        f[3] = static_cast<std::uint8_t>(ns.lbaFormats[i].relativePerformance & 0x03u);
    }
    return page;
}

// ---------------------------------------------------------------------------

std::optional<NvmeHealthLog> DecodeNvmeHealthLog(const std::uint8_t* page, std::size_t size) {
    // The page must reach the full health log size.
    if (page == nullptr || size < kNvmeHealthLogSize) return std::nullopt;
    NvmeHealthLog log;
    log.criticalWarning = page[kCritical];
    // The composite temperature is a 16-bit field at the unaligned offset 1, read bytewise.
    log.compositeTemperature = LoadLe16(page + kComposite);
    log.availableSpare = page[kSpare];
    log.spareThreshold = page[kSpareThreshold];
    log.percentageUsed = page[kUsed];
    const auto counters = Counters(log);
    for (std::size_t i = 0; i < kCounterCount; ++i) {
        *counters[i] = UInt128::FromLittleEndian(page + kCounters + 16 * i);
    }
    log.warningTemperatureTime = LoadLe32(page + kWarningTime);
    log.criticalTemperatureTime = LoadLe32(page + kCriticalTime);
    for (std::size_t i = 0; i < kNvmeTemperatureSensors; ++i) {
        // Each sensor is 2 bytes, starting at 200.
        log.temperatureSensors[i] = LoadLe16(page + kSensors + 2 * i);
    }
    return log;
}

std::vector<std::uint8_t> EncodeNvmeHealthLog(const NvmeHealthLog& log) {
    std::vector<std::uint8_t> page(kNvmeHealthLogSize, 0);
    std::uint8_t* p = page.data();
    p[kCritical] = log.criticalWarning;
    StoreLe16(p + kComposite, log.compositeTemperature);
    p[kSpare] = log.availableSpare;
    p[kSpareThreshold] = log.spareThreshold;
    p[kUsed] = log.percentageUsed;
    // Counters takes a non-const reference, hence the copy; the copy is only read.
    NvmeHealthLog copy = log;
    const auto counters = Counters(copy);
    for (std::size_t i = 0; i < kCounterCount; ++i) {
        StoreLe128(p + kCounters + 16 * i, *counters[i]);
    }
    StoreLe32(p + kWarningTime, log.warningTemperatureTime);
    StoreLe32(p + kCriticalTime, log.criticalTemperatureTime);
    for (std::size_t i = 0; i < kNvmeTemperatureSensors; ++i) {
        StoreLe16(p + kSensors + 2 * i, log.temperatureSensors[i]);
    }
    return page;
}

}  // namespace cendrix::platform
