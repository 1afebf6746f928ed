// The wipe loop: zeros over the selected disk from offset 0, in blocks that
// start small and grow while the disk keeps up, with progress, per-block
// error lines, stop on request and abort when the medium goes away.
#pragma once

#include <cstdint>
#include <optional>

#include <QLocale>
#include <QString>

#include "core/clock.h"
#include "format/format_context.h"
#include "platform/storage_api.h"

namespace cendrix {

// The zero buffer: the largest block the loop writes.
inline constexpr std::int64_t kWipeBufferSize = 33554432;
// The first block size; the first progress shows at once.
inline constexpr std::int64_t kWipeFirstBlock = 65536;
// What the quick wipe covers: the partition tables and the boot records.
inline constexpr std::int64_t kQuickWipeExtent = 10240000;

// The block size of each pass of a wipe or a verification: kWipeFirstBlock
// at first, so that the first progress shows at once; every tenth pass it
// looks at the clock, and when those ten passes took less than a second the
// disk keeps up and the size doubles, up to kWipeBufferSize.
class GrowingBlock {
public:
    explicit GrowingBlock(Clock& clock) : clock_(clock) {}
    // The size of the next pass (before clipping to what is left).
    std::int64_t Next();

private:
    Clock& clock_;
    std::optional<std::int64_t> sampleMs_;
    std::int64_t block_ = kWipeFirstBlock;
    std::int64_t passes_ = 0;
};

// Whether an error code means the medium went away (the disk was pulled or
// switched off), which ends a pass rather than skipping a block.
bool MediumGone(std::uint32_t code);

struct WipeSummary;

// Wipes the selected entry of run.state through run.state.DeviceHandle:
// the whole disk, or in quick mode its first kQuickWipeExtent bytes. The
// volumes of the disk must be locked. Tells the outcome in the format log
// and returns it (never Declined or LockFailed); `summary`, when given,
// gets the run's figures for its record.
[[nodiscard]] FormatOutcome WipeDevice(FormatContext& run, bool quick, WipeSummary* summary = nullptr);

// Moves the handle's file position to `offset` bytes from the start of the
// device; the position reached, or -1 when the move fails.
[[nodiscard]] std::int64_t SeekDevice(platform::StorageApi& storage, platform::Handle device, std::int64_t offset);

// numerator / denominator rounded to the nearest whole number, halves to
// the even one; exact for all 64-bit operands (denominator > 0).
std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator);
// numerator * factor / denominator rounded the same way, exact whenever the
// result fits in 64 bits, without a wider product (0 <= factor < 2^63).
std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t factor, std::int64_t denominator);

// The label texts of a pass: "37% 完成", "当前扇区:           1,234,567",
// "12.3 MB/s" (tenths of MB/s, the locale's decimal separator).
QString PercentText(std::int64_t percent);
QString PositionText(std::int64_t sector);
QString SpeedText(std::int64_t tenthsOfMegabytes, const QLocale& locale);

// The bar and the labels of a pass (the wipe or the verification) that will
// have reached `reached` of its `total` bytes, at sector `sector`, once the
// block in hand is done.
void ShowPassProgress(FormatView& view, std::int64_t reached, std::int64_t total, std::int64_t sector);
// The speed label of a pass that moved `bytes` in `elapsedMs`; nothing
// while the clock has not moved.
void ShowPassSpeed(FormatView& view, std::int64_t bytes, std::int64_t elapsedMs, const QLocale& locale);

// The text that follows " - " on a failed write's line for a Windows error
// code, or nothing for codes without one.
std::optional<QString> WriteErrorText(std::uint32_t code);

// A failed block's line: `label` (blanks included), the offset, the code,
// and " - " with the code's text where it has one.
QString BlockErrorLine(const QString& label, std::int64_t offset, std::uint32_t code);

}  // namespace cendrix
