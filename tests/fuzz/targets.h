// The fuzz targets: one entry function per parser of bytes that come from
// outside the program (a disk's answers, sysfs and mountinfo texts, a
// manifest). Each takes any bytes, runs the parser on them and checks what
// its contract promises through Check() (check.h). The libFuzzer programs
// and the corpus replay test call the same functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace cendrix::fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);

// IDENTIFY DEVICE data: 512 bytes of sector, then optional answer options
// (see identify_target.cpp); decoded directly and through the details report.
int FuzzIdentify(const std::uint8_t* data, std::size_t size);
// A SMART READ DATA sector and answer options, through the S.M.A.R.T. report.
int FuzzSmartReport(const std::uint8_t* data, std::size_t size);
// Every reader of platform/storage_records.h on the same bytes.
int FuzzStorageRecords(const std::uint8_t* data, std::size_t size);
// The device probe against a disk whose answers come from the bytes.
int FuzzProbe(const std::uint8_t* data, std::size_t size);
// The SMART command records and the miniport identify records.
int FuzzSmartCommand(const std::uint8_t* data, std::size_t size);
// The physical-drive path parser, on the bytes as UTF-16 and as Latin-1.
int FuzzDrivePath(const std::uint8_t* data, std::size_t size);
// The machine manifest as JSON text.
int FuzzManifest(const std::uint8_t* data, std::size_t size);
// The erasure record on device texts from outside, and its page texts.
int FuzzRecord(const std::uint8_t* data, std::size_t size);
// Identify Controller and Identify Namespace pages, decoded and encoded.
int FuzzNvmeIdentify(const std::uint8_t* data, std::size_t size);
// The SMART / Health Information log page.
int FuzzNvmeLog(const std::uint8_t* data, std::size_t size);
// The protocol-specific query and its answer (STORAGE_PROTOCOL_DATA_DESCRIPTOR).
int FuzzProtocolData(const std::uint8_t* data, std::size_t size);
#if defined(__linux__)
// /proc/self/mountinfo text.
int FuzzMountInfo(const std::uint8_t* data, std::size_t size);
// The sysfs attribute texts: a "dev" number pair, VPD pages 0x80 and 0x89.
int FuzzSysfsText(const std::uint8_t* data, std::size_t size);
// The bus rule: a device path, a kernel name and the hints, one a line.
int FuzzBusType(const std::uint8_t* data, std::size_t size);
#endif

struct Target {
    std::string_view name;  // also the folder of its corpus, tests/fuzz/corpus/NAME
    Entry entry;
};

// Every target built on this platform.
const std::vector<Target>& Targets();

}  // namespace cendrix::fuzz
