// NVMe data as it crosses the storage seam, in the shape Windows gives it:
// an IOCTL_STORAGE_QUERY_PROPERTY request for a protocol-specific property
// carries one Identify or Get Log Page command, and its answer brings the
// data back behind a STORAGE_PROTOCOL_DATA_DESCRIPTOR. The core builds the
// requests and reads the answers; the Linux backend and the simulated
// machine read the requests and build the answers. All of it is written and
// read here only.
//
// Besides the records, the pages themselves: Identify Controller, Identify
// Namespace and the SMART / Health Information log, decoded from bytes and
// encoded to bytes (the simulated machine and the tests build byte-exact
// pages). NVMe data is little-endian throughout. A decoder takes any bytes:
// input shorter than the page gives nothing, it never reads past `size`.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/control_codes.h"  // the property ids, protocol and data types
#include "platform/uint128.h"

namespace cendrix::platform {

// ---------------------------------------------------------------------------
// NVMe command values.

inline constexpr std::uint8_t kNvmeAdminGetLogPage = 0x02;
inline constexpr std::uint8_t kNvmeAdminIdentify = 0x06;

// Identify CNS values.
inline constexpr std::uint32_t kNvmeCnsNamespace = 0x00;
inline constexpr std::uint32_t kNvmeCnsController = 0x01;

// Log page identifiers.
inline constexpr std::uint32_t kNvmeLogHealth = 0x02;

// The namespace id that names the whole controller (a log page of all
// namespaces together).
inline constexpr std::uint32_t kNvmeNamespaceAll = 0xFFFFFFFFu;

inline constexpr std::size_t kNvmeIdentifySize = 4096;
inline constexpr std::size_t kNvmeHealthLogSize = 512;

// ---------------------------------------------------------------------------
// The request and answer records.
//
// STORAGE_PROTOCOL_SPECIFIC_DATA (40 bytes, ten 32-bit fields):
//   0  ProtocolType                 3 for NVMe
//   4  DataType                     1 Identify, 2 log page
//   8  ProtocolDataRequestValue     Identify: CNS; log page: log id
//  12  ProtocolDataRequestSubValue  Identify: namespace id; log page: the
//                                   lower 32 bits of the offset in the page
//  16  ProtocolDataOffset           where the data starts, counted from the
//                                   start of this record: 40 (its size)
//  20  ProtocolDataLength           bytes of data asked for / returned
//  24  FixedProtocolReturnData      the command's dword 0 in the answer
//  28  ProtocolDataRequestSubValue2 log page: upper 32 bits of the offset
//  32  ProtocolDataRequestSubValue3 log page: log specific identifier
//  36  ProtocolDataRequestSubValue4 log page: retain asynchronous event
//                                   (bit 0), log specific field (bits 1-4)
struct ProtocolSpecificData {
    std::uint32_t protocolType = 0;
    std::uint32_t dataType = 0;
    std::uint32_t requestValue = 0;
    std::uint32_t requestSubValue = 0;
    std::uint32_t dataOffset = 0;
    std::uint32_t dataLength = 0;
    std::uint32_t fixedReturnData = 0;
    std::uint32_t requestSubValue2 = 0;
    std::uint32_t requestSubValue3 = 0;
    std::uint32_t requestSubValue4 = 0;
};
inline constexpr std::size_t kProtocolSpecificDataSize = 40;

// The request: STORAGE_PROPERTY_QUERY up to its AdditionalParameters
// (PropertyId, QueryType 0), the 40-byte record in AdditionalParameters at 8,
// then room for the data (zeros), as Windows wants one buffer large enough
// for the answer too:
//   0  PropertyId (4)   StorageAdapterProtocolSpecificProperty (49): the
//                       controller; StorageDeviceProtocolSpecificProperty
//                       (50): the namespace of the opened disk
//   4  QueryType (4)    0
//   8  STORAGE_PROTOCOL_SPECIFIC_DATA (40)
//  48  data room (ProtocolDataLength bytes)
inline constexpr std::size_t kProtocolQueryHeaderSize = 8 + kProtocolSpecificDataSize;  // 48
struct ProtocolQuery {
    std::uint32_t propertyId = 0;
    ProtocolSpecificData data;
};
// The whole request: kProtocolQueryHeaderSize + data.dataLength bytes.
std::vector<std::uint8_t> WriteProtocolQuery(const ProtocolQuery& query);
// Needs the 48-byte header and a protocol-specific PropertyId (49 or 50)
// with QueryType 0; the rest (protocol, data type, lengths) is the reader's
// to judge.
std::optional<ProtocolQuery> ReadProtocolQuery(const std::uint8_t* in, std::size_t size);

// The queries the core sends. Identify Controller (CNS 1) goes to the
// adapter property, every other CNS to the device property; the namespace
// id travels in RequestSubValue. A log page of kNvmeNamespaceAll goes to
// the adapter property; any other namespace id asks the device property,
// which is the namespace of the opened disk (Windows carries no namespace
// id for a log page: the handle decides). `length` is the data asked for.
ProtocolQuery NvmeIdentifyQuery(std::uint32_t cns, std::uint32_t nsid);
ProtocolQuery NvmeLogPageQuery(std::uint32_t logId, std::uint32_t nsid, std::uint32_t length);

// The answer, STORAGE_PROTOCOL_DATA_DESCRIPTOR (48 bytes) and the data:
//   0  Version (4), Size (4)   both 48
//   8  STORAGE_PROTOCOL_SPECIFIC_DATA (40): the request's, with
//      ProtocolDataOffset 40 and ProtocolDataLength the bytes returned
//  48  data
inline constexpr std::size_t kProtocolDataDescriptorSize = 48;
// `request` is the record of the request being answered.
std::vector<std::uint8_t> WriteProtocolDataAnswer(const ProtocolSpecificData& request,
                                                  std::span<const std::uint8_t> data);
struct ProtocolDataAnswer {
    ProtocolSpecificData header;
    // The data the record points at: inside the `size` bytes read.
    std::span<const std::uint8_t> data;
};
// Needs the 48-byte descriptor, a ProtocolDataOffset no smaller than the
// record (the data does not overlap it) and data that lies wholly within
// the `size` bytes; nothing otherwise.
std::optional<ProtocolDataAnswer> ReadProtocolDataAnswer(const std::uint8_t* answer,
                                                         std::size_t size);

// ---------------------------------------------------------------------------
// Identify Controller (CNS 01h, 4096 bytes). The texts are ASCII, padded
// with blanks on the page; decoded they come without leading or trailing
// blanks (and NULs), encoded they are padded with blanks (and cut to the
// field).

// OACS bits (optional admin commands).
inline constexpr std::uint16_t kNvmeOacsSecuritySendReceive = 1u << 0;
inline constexpr std::uint16_t kNvmeOacsFormatNvm = 1u << 1;
inline constexpr std::uint16_t kNvmeOacsFirmware = 1u << 2;
inline constexpr std::uint16_t kNvmeOacsNamespaceManagement = 1u << 3;
inline constexpr std::uint16_t kNvmeOacsDeviceSelfTest = 1u << 4;
// FNA bits (format NVM attributes).
inline constexpr std::uint8_t kNvmeFnaFormatAllNamespaces = 1u << 0;
inline constexpr std::uint8_t kNvmeFnaEraseAllNamespaces = 1u << 1;
inline constexpr std::uint8_t kNvmeFnaCryptoErase = 1u << 2;
// SANICAP bits (sanitize capabilities).
inline constexpr std::uint32_t kNvmeSanicapCryptoErase = 1u << 0;
inline constexpr std::uint32_t kNvmeSanicapBlockErase = 1u << 1;
inline constexpr std::uint32_t kNvmeSanicapOverwrite = 1u << 2;
// ONCS bits (optional NVM commands).
inline constexpr std::uint16_t kNvmeOncsCompare = 1u << 0;
inline constexpr std::uint16_t kNvmeOncsWriteUncorrectable = 1u << 1;
inline constexpr std::uint16_t kNvmeOncsDatasetManagement = 1u << 2;
inline constexpr std::uint16_t kNvmeOncsWriteZeroes = 1u << 3;
// VWC bit 0: a volatile write cache is present.
inline constexpr std::uint8_t kNvmeVwcPresent = 1u << 0;

//   0 VID (2)   2 SSVID (2)   4 SN (20)   24 MN (40)   64 FR (8)
//  78 CNTLID (2)   80 VER (4: major << 16 | minor << 8 | tertiary)
// 256 OACS (2)   266 WCTEMP (2)   268 CCTEMP (2)   280 TNVMCAP (16)
// 328 SANICAP (4)   516 NN (4)   520 ONCS (2)   524 FNA (1)   525 VWC (1)
struct NvmeIdentifyController {
    std::uint16_t vendorId = 0;           // VID (PCI)
    std::uint16_t subsystemVendorId = 0;  // SSVID
    std::string serial;                   // SN
    std::string model;                    // MN
    std::string firmware;                 // FR
    std::uint16_t controllerId = 0;       // CNTLID
    std::uint32_t version = 0;            // VER; 0 for a controller before 1.2
    std::uint16_t oacs = 0;
    std::uint16_t warningTemperature = 0;   // WCTEMP, kelvin; 0 not reported
    std::uint16_t criticalTemperature = 0;  // CCTEMP, kelvin; 0 not reported
    UInt128 totalCapacity;                  // TNVMCAP, bytes; 0 not reported
    std::uint32_t sanicap = 0;
    std::uint32_t namespaceCount = 0;       // NN: the highest namespace id
    std::uint16_t oncs = 0;
    std::uint8_t fna = 0;
    std::uint8_t vwc = 0;

    bool SupportsFormat() const { return (oacs & kNvmeOacsFormatNvm) != 0; }
    bool SupportsSecuritySendReceive() const { return (oacs & kNvmeOacsSecuritySendReceive) != 0; }
    bool SupportsSelfTest() const { return (oacs & kNvmeOacsDeviceSelfTest) != 0; }
    bool SupportsFormatCryptoErase() const { return (fna & kNvmeFnaCryptoErase) != 0; }
    bool SupportsSanitizeCryptoErase() const { return (sanicap & kNvmeSanicapCryptoErase) != 0; }
    bool SupportsSanitizeBlockErase() const { return (sanicap & kNvmeSanicapBlockErase) != 0; }
    bool SupportsSanitizeOverwrite() const { return (sanicap & kNvmeSanicapOverwrite) != 0; }
    bool SupportsWriteZeroes() const { return (oncs & kNvmeOncsWriteZeroes) != 0; }
    bool SupportsDatasetManagement() const { return (oncs & kNvmeOncsDatasetManagement) != 0; }
    bool HasVolatileWriteCache() const { return (vwc & kNvmeVwcPresent) != 0; }

    friend bool operator==(const NvmeIdentifyController&, const NvmeIdentifyController&) = default;
};
// Needs kNvmeIdentifySize bytes.
std::optional<NvmeIdentifyController> DecodeNvmeIdentifyController(const std::uint8_t* page,
                                                                   std::size_t size);
// kNvmeIdentifySize bytes, every byte not named above zero.
std::vector<std::uint8_t> EncodeNvmeIdentifyController(const NvmeIdentifyController& controller);

// ---------------------------------------------------------------------------
// Identify Namespace (CNS 00h, 4096 bytes).
//   0 NSZE (8)   8 NCAP (8)   16 NUSE (8)   25 NLBAF (1: formats - 1)
//  26 FLBAS (1: bits 0-3 the format in use, bit 4 metadata at the end of
//     each block)   128 LBAF0..LBAF15 (4 each: MS (2), LBADS (1: log2 of
//     the block size), RP (bits 0-1 of the last byte))

struct NvmeLbaFormat {
    std::uint16_t metadataSize = 0;         // MS, bytes per block
    std::uint8_t dataSizeShift = 0;         // LBADS; 0 for a format not offered
    std::uint8_t relativePerformance = 0;   // RP: 0 best .. 3 degraded
    // 2^LBADS, or 0 when LBADS is below 9 (not offered) or above 31.
    std::uint32_t BlockBytes() const;

    friend bool operator==(const NvmeLbaFormat&, const NvmeLbaFormat&) = default;
};

inline constexpr std::size_t kNvmeMaxLbaFormats = 16;

struct NvmeIdentifyNamespace {
    std::uint64_t size = 0;       // NSZE, blocks
    std::uint64_t capacity = 0;   // NCAP, blocks
    std::uint64_t used = 0;       // NUSE, blocks
    std::uint8_t flbas = 0;       // FLBAS as on the page
    // The NLBAF + 1 formats (at most 16).
    std::vector<NvmeLbaFormat> lbaFormats;

    std::size_t FormatInUse() const { return flbas & 0x0Fu; }
    bool MetadataAtEndOfBlock() const { return (flbas & 0x10u) != 0; }
    // The format FLBAS names, or nothing when it names one past the list.
    std::optional<NvmeLbaFormat> CurrentFormat() const;

    friend bool operator==(const NvmeIdentifyNamespace&, const NvmeIdentifyNamespace&) = default;
};
// Needs kNvmeIdentifySize bytes. NLBAF above 15 is read as 15.
std::optional<NvmeIdentifyNamespace> DecodeNvmeIdentifyNamespace(const std::uint8_t* page,
                                                                 std::size_t size);
// kNvmeIdentifySize bytes; NLBAF from the list's length (an empty list
// writes NLBAF 0 and a zero LBAF0; more than 16 formats are cut to 16).
std::vector<std::uint8_t> EncodeNvmeIdentifyNamespace(const NvmeIdentifyNamespace& ns);

// ---------------------------------------------------------------------------
// SMART / Health Information (log page 02h, 512 bytes).
//   0 critical warning (1)   1 composite temperature (2, kelvin)
//   3 available spare (1, %)   4 spare threshold (1, %)   5 percentage used (1)
//  32 data units read   48 data units written   64 host read commands
//  80 host write commands   96 controller busy time (minutes)
// 112 power cycles   128 power-on hours   144 unsafe shutdowns
// 160 media and data integrity errors   176 error log entries (16 each)
// 192 warning composite temperature time (4, minutes)
// 196 critical composite temperature time (4, minutes)
// 200 temperature sensors 1-8 (2 each, kelvin; 0 not reported)

// Critical warning bits.
inline constexpr std::uint8_t kNvmeWarningSpare = 1u << 0;        // spare below threshold
inline constexpr std::uint8_t kNvmeWarningTemperature = 1u << 1;  // over or under a threshold
inline constexpr std::uint8_t kNvmeWarningReliability = 1u << 2;  // degraded by media errors
inline constexpr std::uint8_t kNvmeWarningReadOnly = 1u << 3;
inline constexpr std::uint8_t kNvmeWarningBackup = 1u << 4;       // volatile memory backup failed
inline constexpr std::uint8_t kNvmeWarningPmr = 1u << 5;          // persistent memory region read-only

inline constexpr std::size_t kNvmeTemperatureSensors = 8;

struct NvmeHealthLog {
    std::uint8_t criticalWarning = 0;
    std::uint16_t compositeTemperature = 0;  // kelvin
    std::uint8_t availableSpare = 0;         // percent
    std::uint8_t spareThreshold = 0;         // percent
    std::uint8_t percentageUsed = 0;         // may exceed 100
    // A data unit is 1000 blocks of 512 bytes.
    UInt128 dataUnitsRead;
    UInt128 dataUnitsWritten;
    UInt128 hostReadCommands;
    UInt128 hostWriteCommands;
    UInt128 controllerBusyTime;  // minutes
    UInt128 powerCycles;
    UInt128 powerOnHours;
    UInt128 unsafeShutdowns;
    UInt128 mediaErrors;
    UInt128 errorLogEntries;
    std::uint32_t warningTemperatureTime = 0;   // minutes
    std::uint32_t criticalTemperatureTime = 0;  // minutes
    // Kelvin; 0 for a sensor the controller does not report.
    std::array<std::uint16_t, kNvmeTemperatureSensors> temperatureSensors{};

    friend bool operator==(const NvmeHealthLog&, const NvmeHealthLog&) = default;
};
// Needs kNvmeHealthLogSize bytes.
std::optional<NvmeHealthLog> DecodeNvmeHealthLog(const std::uint8_t* page, std::size_t size);
// kNvmeHealthLogSize bytes, every byte not named above zero.
std::vector<std::uint8_t> EncodeNvmeHealthLog(const NvmeHealthLog& log);

// Writes the 16 bytes of `value` at `out`, least significant first.
void StoreLe128(std::uint8_t* out, const UInt128& value);

}  // namespace cendrix::platform
