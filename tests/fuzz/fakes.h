// The collaborators the report and probe targets run with: a clock that
// stands still, a view that keeps the lines, and two disks behind the
// storage seam whose answers come from the fuzz bytes.
#pragma once

#include <QDateTime>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "core/clock.h"
#include "core/logs.h"
#include "platform/storage_api.h"

namespace cendrix::fuzz {

using Sector = std::array<std::uint8_t, 512>;

// The first 512 bytes of the input, zero-padded when it is shorter.
Sector SectorOf(const std::uint8_t* data, std::size_t size);

class FixedClock final : public Clock {
public:
    QDateTime LocalNow() override { return QDateTime(QDate(2024, 12, 17), QTime(9, 5, 3)); }
    std::int64_t NowMs() override { return 0; }
    void Sleep(std::int64_t) override {}
};

class KeptLines final : public LogView {
public:
    void AppendLine(Pane pane, const QString& line) override { panes[pane].append(line); }
    QStringList Lines(Pane pane) const {
        const auto it = panes.find(pane);
        return it == panes.end() ? QStringList{} : it->second;
    }
    std::map<Pane, QStringList> panes;
};

// How the ATA disk below answers, besides its sectors.
struct AtaDiskOptions {
    bool slave = false;               // the slave of its channel: commands must name drive 1
    bool noSmartVersion = false;      // SMART_GET_VERSION refused: IDENTIFY only through the miniport
    bool failFirstIdentify = false;   // the first IDENTIFY command is refused, later ones answered
    bool refuseIdentify = false;      // every IDENTIFY command is refused
    bool noSmartReceive = false;      // SMART READ DATA refused on SMART_RCV_DRIVE_DATA
    // The byte count every data answer reports, in place of its real size
    // (a driver that miscounts); 512 on a SMART request hands back the bare
    // sector first, as some drivers do.
    std::optional<std::uint32_t> answerBytes;
};

// A disk that understands the ATA transport's requests (the SMART records
// and the miniport identify record) and answers IDENTIFY DEVICE and SMART
// READ DATA with the sectors it was given. It records the SMART
// subcommands that reached it.
class AtaDisk final : public platform::StorageApi {
public:
    AtaDisk(const Sector& identify, const Sector& smart, const AtaDiskOptions& options)
        : identify_(identify), smart_(smart), options_(options) {}

    platform::Handle CreateFileW(std::u16string_view, std::uint32_t, std::uint32_t, std::uint32_t,
                                 std::uint32_t) override {
        return kDiskHandle;
    }
    bool CloseHandle(platform::Handle) override { return true; }
    bool DeviceIoControl(platform::Handle handle, std::uint32_t controlCode, const void* in,
                         std::uint32_t inSize, void* out, std::uint32_t outSize,
                         std::uint32_t* bytesReturned) override;
    bool SetFilePointerEx(platform::Handle, std::int64_t, std::int64_t*, platform::MoveMethod) override {
        return Fail(kInvalidFunction);
    }
    bool WriteFile(platform::Handle, const void*, std::uint32_t, std::uint32_t*) override {
        return Fail(kInvalidFunction);
    }
    bool ReadFile(platform::Handle, void*, std::uint32_t, std::uint32_t* bytesRead) override {
        if (bytesRead != nullptr) *bytesRead = 0;
        return Fail(kInvalidFunction);
    }
    bool FlushFileBuffers(platform::Handle) override { return Fail(kInvalidFunction); }
    std::uint32_t GetLastError() override { return lastError_; }
    std::u16string FormatMessageW(std::uint32_t) override { return u"Incorrect function."; }
    std::uint32_t GetLogicalDriveStringsW(std::uint32_t, char16_t*) override { return 0; }

    static constexpr platform::Handle kDiskHandle = 0x100;

    std::vector<std::uint8_t> smartSubcommands;  // the features register of each SMART command answered
    int identifyCommands = 0;                    // IDENTIFY DEVICE commands that reached the drive

private:
    static constexpr std::uint32_t kInvalidFunction = 1;
    static constexpr std::uint32_t kInvalidParameter = 87;
    static constexpr std::uint32_t kIoDevice = 1117;

    bool Fail(std::uint32_t code) {
        lastError_ = code;
        return false;
    }
    bool Answer(std::vector<std::uint8_t> answer, bool dataCommand, std::uint32_t controlCode, void* out,
                std::uint32_t outSize, std::uint32_t* bytesReturned);

    Sector identify_;
    Sector smart_;
    AtaDiskOptions options_;
    std::uint32_t lastError_ = 0;
};

// A disk whose every control request takes the next answer of a byte
// stream, whatever it asked:
//   a header byte h; from 0x80 up, the request fails with error code
//   h - 0x80 (0 too: a failure without a code); below it, the answer is
//   the next (h << 8 | following byte) bytes, fewer when the stream ends,
//   copied into the caller's buffer as far as it goes and reported as
//   that many bytes.
// Once the stream is used up, every request fails with error code 1.
class ScriptedDisk final : public platform::StorageApi {
public:
    ScriptedDisk(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    platform::Handle CreateFileW(std::u16string_view, std::uint32_t, std::uint32_t, std::uint32_t,
                                 std::uint32_t) override {
        return AtaDisk::kDiskHandle;
    }
    bool CloseHandle(platform::Handle) override { return true; }
    bool DeviceIoControl(platform::Handle handle, std::uint32_t controlCode, const void* in,
                         std::uint32_t inSize, void* out, std::uint32_t outSize,
                         std::uint32_t* bytesReturned) override;
    bool SetFilePointerEx(platform::Handle, std::int64_t, std::int64_t*, platform::MoveMethod) override {
        lastError_ = 1;
        return false;
    }
    bool WriteFile(platform::Handle, const void*, std::uint32_t, std::uint32_t*) override {
        lastError_ = 1;
        return false;
    }
    bool ReadFile(platform::Handle, void*, std::uint32_t, std::uint32_t* bytesRead) override {
        if (bytesRead != nullptr) *bytesRead = 0;
        lastError_ = 1;
        return false;
    }
    bool FlushFileBuffers(platform::Handle) override {
        lastError_ = 1;
        return false;
    }
    std::uint32_t GetLastError() override { return lastError_; }
    std::u16string FormatMessageW(std::uint32_t) override { return u"The device is not ready."; }
    std::uint32_t GetLogicalDriveStringsW(std::uint32_t, char16_t*) override { return 0; }

    int requests = 0;

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::uint32_t lastError_ = 0;
};

}  // namespace cendrix::fuzz
