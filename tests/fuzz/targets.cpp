/*
 * Holds every fuzz target by name with its entry function, in one static table built on the first
 * call; the Linux-only targets are in it only when __linux__ is defined, and callers share a
 * reference to that table.
 */
#include "fuzz/targets.h"

namespace cendrix::fuzz {

const std::vector<Target>& Targets() {
    static const std::vector<Target> targets{
        {"identify", FuzzIdentify},
        {"smart_report", FuzzSmartReport},
        {"storage_records", FuzzStorageRecords},
        {"probe", FuzzProbe},
        {"smart_command", FuzzSmartCommand},
        {"drive_path", FuzzDrivePath},
        {"manifest", FuzzManifest},
        {"record", FuzzRecord},
        {"nvme_identify", FuzzNvmeIdentify},
        {"nvme_log", FuzzNvmeLog},
        {"protocol_data", FuzzProtocolData},
#if defined(__linux__)
        {"mountinfo", FuzzMountInfo},
        {"sysfs_text", FuzzSysfsText},
        {"bus_type", FuzzBusType},
#endif
    };
    return targets;
}

}  // namespace cendrix::fuzz
