// The SMART command records and the miniport identify records, read from
// the input as a request (by a backend) and as an answer (by the
// transport). What a reader accepts must come back the same through its
// writer.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/fakes.h"
#include "fuzz/targets.h"
#include "platform/miniport_identify.h"
#include "platform/smart_command.h"

namespace cendrix::fuzz {

namespace p = platform;

namespace {

// A round trip must keep the buffer size, the drive number and all seven register bytes, so each
// is compared on its own; a field added to SendCmdIn is only covered once it is added here.
bool SameCommand(const p::SendCmdIn& a, const p::SendCmdIn& b) {
    return a.bufferSize == b.bufferSize && a.driveNumber == b.driveNumber && a.regs.features == b.regs.features &&
           a.regs.sectorCount == b.regs.sectorCount && a.regs.sectorNumber == b.regs.sectorNumber &&
           a.regs.cylLow == b.regs.cylLow && a.regs.cylHigh == b.regs.cylHigh &&
           a.regs.driveHead == b.regs.driveHead && a.regs.command == b.regs.command;
}

// True only when the span points into the given bytes themselves, not into a copy of them, and
// covers exactly count bytes; it checks that a reader hands back a view of its input.
bool Views(const std::span<const std::uint8_t>& view, const std::uint8_t* from, std::size_t count) {
    return view.data() == from && view.size() == count;
}

}  // namespace

int FuzzSmartCommand(const std::uint8_t* data, std::size_t size) {
    // The copy holds exactly size bytes, so any read past them leaves the allocation; an empty
    // input becomes nullptr, and every reader must then cope with a null pointer of size 0.
    const std::vector<std::uint8_t> copy(data, data + size);
    const std::uint8_t* bytes = copy.empty() ? nullptr : copy.data();

    // Read as a request: accepted exactly when size reaches kSendCmdInHeaderSize, whatever the
    // bytes are.
    const auto command = p::ReadSendCmdIn(bytes, size);
    Check(command.has_value() == (size >= p::kSendCmdInHeaderSize), "a command is read once its 32 bytes are there");
    if (command) {
        const auto record = p::WriteSendCmdIn(*command);
        const auto again = p::ReadSendCmdIn(record.data(), record.size());
        Check(again && SameCommand(*again, *command), "a command reads back as written");
        // The rebuilt record must repeat input bytes 0 to 10 and byte 12; byte 11 is left out of
        // the comparison.
        Check(std::equal(record.begin(), record.begin() + 11, bytes) && record[12] == bytes[12],
              "the buffer size, registers and drive are the request's bytes");
    }

    const auto answer = p::ReadSendCmdOut(bytes, size);
    Check(answer.has_value() == (size >= p::kSendCmdOutHeaderSize), "an answer is read once its header is there");
    if (answer) {
        Check(Views(answer->data, bytes + p::kSendCmdOutHeaderSize, size - p::kSendCmdOutHeaderSize),
              "an answer's data is everything after its header");
        // The writer takes a whole sector or nothing. With 10 bytes of data, for example, nullptr
        // is passed and the answer read back must have bufferSize 0 and no data; with more than
        // kAtaSectorSize bytes only the first kAtaSectorSize are compared, because std::equal runs
        // over the data read back.
        const bool withSector = answer->data.size() >= p::kAtaSectorSize;
        const auto record = p::WriteSendCmdOut(withSector ? answer->data.data() : nullptr, answer->ideError);
        const auto again = p::ReadSendCmdOut(record.data(), record.size());
        // Whatever driverError the input held, the written answer reads back with driverError 0.
        Check(again && again->ideError == answer->ideError && again->driverError == 0 &&
                  again->bufferSize == (withSector ? p::kAtaSectorSize : 0u) &&
                  again->data.size() == (withSector ? p::kAtaSectorSize : 0u) &&
                  std::equal(again->data.begin(), again->data.end(), answer->data.begin()),
              "an answer reads back as written");
    }

    const auto request = p::ReadMiniportIdentify(bytes, size);
    if (request) {
        // Only a one-way check: an accepted request implies both headers are present and bytes 4
        // to 11 spell the signature, not the other way round.
        Check(size >= p::kSrbIoControlSize + p::kSendCmdInHeaderSize && std::memcmp(bytes + 4, "SCSIDISK", 8) == 0,
              "a miniport request has its header, signature and command");
        const auto written = p::WriteMiniportIdentify(*request);
        const auto again = p::ReadMiniportIdentify(written.data(), written.size());
        Check(again && SameCommand(*again, *request), "a miniport request reads back as written");
        // A backend answers it with a sector; the transport reads that back.
        const Sector sector = SectorOf(bytes + p::kSrbIoControlSize, size - p::kSrbIoControlSize);
        // The answer is built on the raw request bytes, and the check below requires its first 20
        // bytes to be the request's own.
        const auto reply = p::WriteMiniportIdentifyAnswer(bytes, sector.data());
        const auto read = p::ReadMiniportIdentifyAnswer(reply.data(), reply.size());
        Check(read && read->data.size() >= p::kAtaSectorSize &&
                  std::equal(sector.begin(), sector.end(), read->data.begin()),
              "the transport reads the sector the backend answered with");
        Check(std::equal(reply.begin(), reply.begin() + 20, bytes), "the answer keeps the request's header");
    }

    // Read as the transport would: accepted exactly when size reaches kMiniportAnswerNeeded, and
    // the data then starts kSrbIoControlSize plus kSendCmdOutHeaderSize bytes in.
    const auto identified = p::ReadMiniportIdentifyAnswer(bytes, size);
    Check(identified.has_value() == (size >= p::kMiniportAnswerNeeded), "a miniport answer needs its whole sector");
    if (identified) {
        Check(Views(identified->data, bytes + p::kSrbIoControlSize + p::kSendCmdOutHeaderSize,
                    size - p::kSrbIoControlSize - p::kSendCmdOutHeaderSize),
              "a miniport answer's data is everything after its two headers");
    }
    // Failures are reported through Check, so the return value is 0 on every path.
    return 0;
}

}  // namespace cendrix::fuzz
