/*
 * Sends commands to a Linux disk descriptor through ioctls: an ATA pass-through whose command
 * block comes from Ata16Cdb and whose answer JudgeAtaPassThrough judges, an IDENTIFY read that
 * tries HDIO_GET_IDENTITY and then HDIO_DRIVE_CMD, and an INQUIRY for the unit serial page. SendSg
 * fills one sg_io_hdr_t that the caller keeps, so that status, sense length and residue can be
 * read after the call. Failures come back as an errno, or in RunAtaPassThrough as a Windows code
 * mapped by Win32ErrorFromErrno.
 */
#include "platform/linux/device_commands.h"

#include <linux/hdreg.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/linux/errno_map.h"
#include "platform/linux/storage_records.h"
#include "platform/linux/sysfs.h"

namespace cendrix::platform::linux_backend {

namespace {

// A drive that spins up for the command may take a while.
constexpr unsigned kCommandTimeoutMs = 30000;

// Zeroes the header, fills it and issues SG_IO; returns 0 or the errno of the ioctl itself. A
// command the device or host rejected still returns 0 and shows only in io's status fields, which
// every caller must check.
int SendSg(int fd, const std::uint8_t* cdb, unsigned char cdbLength, int direction, void* data,
           unsigned length, std::uint8_t* sense, unsigned char senseLength, sg_io_hdr_t& io) {
    std::memset(&io, 0, sizeof io);
    io.interface_id = 'S';
    io.cmd_len = cdbLength;
    io.cmdp = const_cast<std::uint8_t*>(cdb);
    io.dxfer_direction = direction;
    io.dxferp = data;
    io.dxfer_len = length;
    io.sbp = sense;
    io.mx_sb_len = senseLength;
    io.timeout = kCommandTimeoutMs;
    return ::ioctl(fd, SG_IO, &io) == 0 ? 0 : errno;
}

}  // namespace

bool SgIoAvailable(int fd) {
    int version = 0;
    // False both when the ioctl fails on this node and when the reported version is below 30000.
    return ::ioctl(fd, SG_GET_VERSION_NUM, &version) == 0 && version >= 30000;
}

AtaOutcome RunAtaPassThrough(int fd, const IdeRegisters& regs, AtaProtocol protocol,
                             std::uint8_t* sector, int* errnoOut) {
    *errnoOut = 0;
    const auto cdb = Ata16Cdb(regs, protocol);
    // The answer lands in this local buffer first, so the caller's sector is written only after
    // the command was judged a success.
    std::uint8_t data[kAtaSectorSize] = {};
    std::uint8_t sense[64] = {};
    sg_io_hdr_t io;
    const bool dataIn = protocol == AtaProtocol::PioDataIn;
    const int error = SendSg(fd, cdb.data(), static_cast<unsigned char>(cdb.size()),
                             dataIn ? SG_DXFER_FROM_DEV : SG_DXFER_NONE, dataIn ? data : nullptr,
                             dataIn ? kAtaSectorSize : 0, sense, sizeof sense, io);
    AtaOutcome outcome;
    // The ioctl failed: errnoOut keeps the raw errno for the message text, the outcome carries the
    // mapped code, and the ATA registers stay zero.
    if (error != 0) {
        *errnoOut = error;
        outcome.error = Win32ErrorFromErrno(error);
        return outcome;
    }
    // The driver's count of sense bytes is trusted no further than the buffer.
    const std::size_t senseLength = std::min<std::size_t>(io.sb_len_wr, sizeof sense);
    outcome = JudgeAtaPassThrough(SgStatus{io.status, io.host_status, io.driver_status, sense,
                                           senseLength});
    // For a non-data command the sector is never touched.
    if (outcome.error == 0 && dataIn) std::memcpy(sector, data, kAtaSectorSize);
    return outcome;
}

int HdioIdentify(int fd, std::uint8_t* sector) {
    std::uint8_t identity[kAtaSectorSize] = {};
    if (::ioctl(fd, HDIO_GET_IDENTITY, identity) == 0) {
        // Data from HDIO_GET_IDENTITY needs its text fields reordered; the HDIO_DRIVE_CMD answer
        // below is copied as it comes.
        RestoreIdentifyTextOrder(identity);
        std::memcpy(sector, identity, kAtaSectorSize);
        return 0;
    }
    // HDIO_DRIVE_CMD: command, sector number, feature, sector count; the
    // answer puts status, error and count first, then the data.
    std::uint8_t args[4 + kAtaSectorSize] = {0xEC, 0, 0, 1};
    if (::ioctl(fd, HDIO_DRIVE_CMD, args) == 0) {
        std::memcpy(sector, args + 4, kAtaSectorSize);
        return 0;
    }
    // Only the errno of the second ioctl is returned; the first one's failure is not reported.
    return errno;
}

std::string InquirySerial(int fd) {
    const std::uint8_t cdb[6] = {0x12, 0x01, 0x80, 0x00, 0xFC, 0x00};  // INQUIRY, EVPD, page 0x80
    std::uint8_t page[252] = {};
    std::uint8_t sense[32] = {};
    sg_io_hdr_t io;
    // Any ioctl error, set status bits, host error or driver error gives an empty serial rather
    // than a failure.
    if (SendSg(fd, cdb, sizeof cdb, SG_DXFER_FROM_DEV, page, sizeof page, sense, sizeof sense, io) != 0 ||
        (io.status & 0xFE) != 0 || io.host_status != 0 || (io.driver_status & 0x0F) != 0) {
        return {};
    }
    // A residue outside the buffer would place the page's end outside it too.
    if (io.resid < 0 || io.resid > static_cast<int>(sizeof page)) return {};
    // The bytes the device actually returned: a residue of 200 leaves 52; fewer than 4 cannot hold
    // the page header.
    const int got = static_cast<int>(sizeof page) - io.resid;
    if (got < 4) return {};
    return SerialFromVpd80(std::string(reinterpret_cast<const char*>(page), static_cast<std::size_t>(got)));
}

}  // namespace cendrix::platform::linux_backend
