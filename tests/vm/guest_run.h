// One boot of the emulated machine (run-guest): cendrix-cli run inside it
// on emulated ATA and NVMe disks, and what each command printed.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace cendrix::testing {

// A disk of the emulated machine: an image file and the identity the
// emulated drive reports in its IDENTIFY data, on an AHCI controller of its
// own (SATA) or on the board's IDE channel (PATA); or an NVMe controller of
// its own, of which only the serial is chosen.
struct GuestDisk {
    enum class Kind { Sata, Pata, Nvme };
    Kind kind = Kind::Sata;
    QString image;
    QString model;     // at most 40 characters; ATA only
    QString serial;    // at most 20
    QString firmware;  // at most 8; ATA only
    qint64 writeBytesPerSecond = 0;  // its writes slowed down to this; 0: not slowed
    QString errorRules;              // a QEMU blkdebug rules file failing its requests
};

struct GuestCommand {
    int exitCode = -1;
    QString out;
    QString err;
};

struct GuestRun {
    QString skipReason;   // set when this machine cannot run the emulator
    QString error;        // set when the run failed
    std::map<int, GuestCommand> commands;  // by position, from 1
    QMap<QString, QString> timing;         // accel, boot_seconds, total_seconds, script_seconds
    QString results;      // the guest's whole report, for failure messages
    QString console;      // the guest's console
};

// Boots the guest with `disks` (sda, sdb, ... and nvme0n1, nvme1n1, ... in
// this order), cendrix-cli
// and `programs` in its /bin, and runs each of `commands` as a shell command
// line (CENDRIX_ALLOW_DISKS naming every disk inside), in `work`.
GuestRun RunGuest(const std::vector<GuestDisk>& disks, const QStringList& programs,
                  const QStringList& commands, const QString& work);

}  // namespace cendrix::testing
