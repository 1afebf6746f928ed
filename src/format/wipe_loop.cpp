#include "format/wipe_loop.h"

#include <algorithm>

#include "core/app_state.h"
#include "core/clock.h"
#include "core/logs.h"
#include "core/text_format.h"
#include "format/erasure_run.h"
#include "format/format_view.h"
#include "platform/win32_errors.h"

namespace cendrix {
namespace {

// Every tenth pass a block size looks at the clock; when those ten passes
// took less than this, the disk is keeping up and the block size doubles.
constexpr std::int64_t kPassesPerSample = 10;
constexpr std::int64_t kFastSampleMs = 1000;

}  // namespace

std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t factor, std::int64_t denominator) {
    // numerator = q1 * d + r1 with 0 <= r1 < d (the floor, for negative
    // numerators too), so the result is q1 * factor + r1 * factor / d. The
    // product r1 * factor is never formed: it is built bit by bit from
    // doublings and additions of values below d, each of which fits in 64
    // unsigned bits, so the rounding is exact for any byte count.
    const std::uint64_t d = static_cast<std::uint64_t>(denominator);
    std::int64_t q1 = numerator / denominator;
    std::int64_t r1 = numerator % denominator;
    if (r1 < 0) {
        r1 += denominator;
        q1 -= 1;
    }
    std::int64_t qf = 0;
    std::uint64_t rf = 0;
    for (int bit = 62; bit >= 0; --bit) {
        qf *= 2;
        rf *= 2;
        if (rf >= d) {
            rf -= d;
            qf += 1;
        }
        if (((factor >> bit) & 1) != 0) {
            rf += static_cast<std::uint64_t>(r1);
            if (rf >= d) {
                rf -= d;
                qf += 1;
            }
        }
    }
    std::int64_t q = q1 * factor + qf;
    // Halves go to the even neighbour; `rf > d - rf` is `2 * rf > d` without overflow.
    if (rf > d - rf || (rf == d - rf && (q & 1) != 0)) q += 1;
    return q;
}

bool MediumGone(std::uint32_t code) {
    return code == platform::kErrorFileNotFound || code == platform::kErrorDevNotExist;
}

std::int64_t GrowingBlock::Next() {
    ++passes_;
    if (passes_ % kPassesPerSample == 0) {
        const std::int64_t now = clock_.NowMs();
        // A clock set back gives a negative interval: that counts as fast.
        if (sampleMs_ && now - *sampleMs_ < kFastSampleMs) block_ = std::min(block_ * 2, kWipeBufferSize);
        sampleMs_ = now;
    }
    return block_;
}

namespace {

// The sector a byte offset reaches; a disk without a sector size has none.
std::int64_t SectorOf(std::int64_t offset, std::int64_t sectorSize) {
    return sectorSize > 0 ? RoundHalfEven(offset, 1, sectorSize) : 0;
}

}  // namespace

std::int64_t RoundHalfEven(std::int64_t numerator, std::int64_t denominator) {
    return RoundHalfEven(numerator, 1, denominator);
}

QString PercentText(std::int64_t percent) {
    return QString::number(std::min<std::int64_t>(percent, 100)) + QStringLiteral("% 完成");
}

QString PositionText(std::int64_t sector) {
    return QStringLiteral("当前扇区:           ") + GroupThousands(sector);
}

QString SpeedText(std::int64_t tenthsOfMegabytes, const QLocale& locale) {
    return QString::number(tenthsOfMegabytes / 10) + locale.decimalPoint() +
           QString::number(tenthsOfMegabytes % 10) + QStringLiteral(" MB/s");
}

std::optional<QString> WriteErrorText(std::uint32_t code) {
    switch (code) {
        case platform::kErrorFileNotFound:
        case platform::kErrorDevNotExist:
            return QStringLiteral("介质已拔出");
        case platform::kErrorWriteProtect:
            return QStringLiteral("介质受写保护");
        case platform::kErrorNotReady:
        case platform::kErrorSemTimeout:
            return QStringLiteral("设备未准备好 (超时)");
        case platform::kErrorIoDevice:
            return QStringLiteral("设备 I/O 错误");
        default:
            return std::nullopt;
    }
}

void ShowPassProgress(FormatView& view, std::int64_t reached, std::int64_t total, std::int64_t sector) {
    const std::int64_t percent = RoundHalfEven(reached, 100, total);
    view.SetProgress(static_cast<int>(std::min<std::int64_t>(percent, 100)));
    view.SetPercentText(PercentText(percent));
    view.SetPositionText(PositionText(sector));
}

void ShowPassSpeed(FormatView& view, std::int64_t bytes, std::int64_t elapsedMs, const QLocale& locale) {
    if (elapsedMs > 0) view.SetSpeedText(SpeedText(RoundHalfEven(bytes, 1, elapsedMs * 100), locale));
}

QString BlockErrorLine(const QString& label, std::int64_t offset, std::uint32_t code) {
    QString line = label + GroupThousands(offset) + QStringLiteral(":   ") + QString::number(code);
    if (const auto text = WriteErrorText(code)) line += QStringLiteral(" - ") + *text;
    return line;
}

std::int64_t SeekDevice(platform::StorageApi& storage, platform::Handle device, std::int64_t offset) {
    std::int64_t reached = 0;
    if (!storage.SetFilePointerEx(device, offset, &reached, platform::MoveMethod::Begin)) return -1;
    return reached;
}

FormatOutcome WipeDevice(FormatContext& run, bool quick, WipeSummary* summary) {
    AppState& state = run.state;
    FormatView& view = run.view;
    Logs& logs = run.logs;
    // Figures nobody asked for go to a summary of our own.
    WipeSummary unused;
    WipeSummary& figures = summary != nullptr ? *summary : unused;
    figures = WipeSummary{};
    figures.quick = quick;
    figures.started = run.clock.LocalNow();
    const auto finish = [&](FormatOutcome outcome) {
        figures.outcome = outcome;
        figures.ended = run.clock.LocalNow();
        return outcome;
    };

    // One buffer for the whole run: every block is a prefix of it, so the
    // loop itself allocates nothing but its texts.
    platform::AlignedBuffer zeros = run.zeroBuffer(static_cast<std::size_t>(kWipeBufferSize));
    if (!zeros.Valid() || zeros.Size() < static_cast<std::size_t>(kWipeBufferSize)) {
        logs.AddFormatLog(QStringLiteral("无法分配写入缓冲区, 操作已中止."));
        return finish(FormatOutcome::NoBuffer);
    }
    view.ProcessMessages();

    const TIdentifyDeviceData& disk = state.Selected().IdentifyData;
    std::int64_t extent = disk.LBA * disk.SectorSize;
    if (quick && extent > kQuickWipeExtent) extent = kQuickWipeExtent;
    figures.extent = extent;
    const auto failed = [&](std::int64_t offset, std::int64_t length, std::uint32_t code) {
        if (figures.failedBlocks.size() < kRecordedFailedBlocks) figures.failedBlocks.push_back({offset, length, code});
        ++figures.failedBlockCount;
    };

    const platform::Handle device = state.DeviceHandle.Get();
    const std::int64_t startMs = run.clock.NowMs();
    GrowingBlock blocks(run.clock);
    std::int64_t position = 0;
    bool removed = false;
    // What skipped blocks left behind (counted in figures.failedBlockCount),
    // so that a run with holes is not reported as clean.
    std::int64_t bytesNotErased = 0;

    while (position < extent && !state.StopRequested) {
        const std::int64_t block = std::min(blocks.Next(), extent - position);

        // The labels show the state the disk will be in once this block is written.
        const std::int64_t reached = position + block;
        ShowPassProgress(view, reached, extent, std::min(SectorOf(reached, disk.SectorSize), disk.LBA));
        view.ProcessMessages();

        if (SeekDevice(run.storage, device, position) != position) {
            logs.AddFormatLog(QStringLiteral("偏移处发生寻道错误                     ") + GroupThousands(position));
            failed(position, block, 0);
            bytesNotErased += block;
            position += block;
        } else {
            std::uint32_t written = 0;
            const bool ok = run.storage.WriteFile(device, zeros.Data(), static_cast<std::uint32_t>(block),
                                                  &written);
            if (!ok || written != static_cast<std::uint32_t>(block)) {
                // After a short write that reported no failure, the code is
                // whatever the system holds then.
                const std::uint32_t code = run.storage.GetLastError();
                logs.AddFormatLog(
                    BlockErrorLine(QStringLiteral("偏移处发生格式错误                       "), position, code));
                if (MediumGone(code)) {
                    logs.AddFormatLog(QStringLiteral("设备已拔出, 正在中止..."));
                    removed = true;
                    break;
                }
                failed(position, block, code);
                // A failed write may have written part of the block, but
                // nothing tells how much: count all of it as not erased.
                bytesNotErased += ok ? block - written : block;
            } else {
                figures.bytesWritten += block;
            }
            position += block;
        }

        ShowPassSpeed(view, position, run.clock.NowMs() - startMs, logs.Locale());
    }

    zeros.Release();
    figures.bytesReached = position;
    figures.elapsedMs = std::max<std::int64_t>(run.clock.NowMs() - startMs, 0);
    logs.AddFormatLog(QStringLiteral("平均速度:          ") + view.SpeedText());
    const QString where = GroupThousands(position) + QStringLiteral("    LBA ") +
                          GroupThousands(SectorOf(position, disk.SectorSize));
    if (removed) {
        logs.AddFormatLog(QStringLiteral("操作在偏移处终止                       ") + where);
        // A Stop clicked in the pass that met the removal must not stop the
        // next run before its first block.
        state.StopRequested = false;
        return finish(FormatOutcome::Aborted);
    }
    if (state.StopRequested) {
        logs.AddFormatLog(QStringLiteral("操作在偏移处被取消                     ") + where);
        state.StopRequested = false;
        return finish(FormatOutcome::Cancelled);
    }
    view.SetProgress(100);
    if (figures.failedBlockCount > 0) {
        logs.AddFormatLog(QStringLiteral("低级格式化结束, 但有 ") + GroupThousands(figures.failedBlockCount) +
                          QStringLiteral(" 个块写入失败, ") + GroupThousands(bytesNotErased) +
                          QStringLiteral(" 字节未被擦除."));
        return finish(FormatOutcome::CompletedWithErrors);
    }
    logs.AddFormatLog(QStringLiteral("低级格式化完成."));
    return finish(FormatOutcome::Completed);
}

}  // namespace cendrix
