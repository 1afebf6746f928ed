#include "format/verify_pass.h"

#include <algorithm>
#include <optional>

#include "core/app_state.h"
#include "core/clock.h"
#include "core/logs.h"
#include "core/text_format.h"
#include "format/format_view.h"
#include "format/wipe_loop.h"
#include "platform/win32_errors.h"
#include "platform/zero_bytes.h"

namespace cendrix {

namespace {

// A failed read's line: the offset and the system's code, with the wipe's
// text for the codes that have one.
QString ReadErrorLine(std::int64_t offset, std::uint32_t code) {
    QString line = QStringLiteral("偏移处发生读取错误                       ") + GroupThousands(offset) +
                   QStringLiteral(":   ") + QString::number(code);
    if (const auto text = WriteErrorText(code)) line += QStringLiteral(" - ") + *text;
    return line;
}

// What the pass found, merged as it goes: a range of one kind that the next
// one continues grows instead of making a second line. Each range is logged
// once it is complete, the first kListedRanges lines only.
class Findings {
public:
    Findings(Logs& logs, VerifyReport& report) : logs_(logs), report_(report) {}

    void NonZero(std::int64_t offset, std::int64_t length) {
        if (nonZero_ && nonZero_->End() == offset) {
            nonZero_->length += length;
            return;
        }
        CloseNonZero();
        nonZero_ = ByteRange{offset, length};
    }

    void Unreadable(std::int64_t offset, std::int64_t length, std::uint32_t code) {
        if (unreadable_ && unreadable_->code == code && unreadable_->offset + unreadable_->length == offset) {
            unreadable_->length += length;
            return;
        }
        CloseUnreadable();
        unreadable_ = UnreadableRange{offset, length, code};
    }

    // A line that counts towards the listed ones.
    void Line(const QString& text) {
        if (lines_++ < static_cast<std::int64_t>(kListedRanges)) logs_.AddFormatLog(text);
    }

    // Closes what is open and says how many lines were left out.
    void Finish() {
        CloseNonZero();
        CloseUnreadable();
        const std::int64_t hidden = lines_ - static_cast<std::int64_t>(kListedRanges);
        if (hidden > 0) {
            logs_.AddFormatLog(QStringLiteral("另有 ") + GroupThousands(hidden) + QStringLiteral(" 处未列出."));
        }
    }

private:
    void CloseNonZero() {
        if (!nonZero_) return;
        ++report_.nonZeroCount;
        if (report_.nonZero.size() < kListedRanges) report_.nonZero.push_back(*nonZero_);
        Line(QStringLiteral("校验发现非零数据, 偏移                 ") + GroupThousands(nonZero_->offset) +
             QStringLiteral(", 长度 ") + GroupThousands(nonZero_->length));
        nonZero_.reset();
    }

    void CloseUnreadable() {
        if (!unreadable_) return;
        ++report_.unreadableCount;
        if (report_.unreadable.size() < kListedRanges) report_.unreadable.push_back(*unreadable_);
        Line(ReadErrorLine(unreadable_->offset, unreadable_->code));
        unreadable_.reset();
    }

    Logs& logs_;
    VerifyReport& report_;
    std::int64_t lines_ = 0;
    std::optional<ByteRange> nonZero_;
    std::optional<UnreadableRange> unreadable_;
};

// The non-zero runs of a block read at `offset`.
void ScanBlock(const std::uint8_t* data, std::size_t size, std::int64_t offset, Findings& findings) {
    std::size_t at = platform::FirstNonZero(data, size);
    while (at < size) {
        const std::size_t end = platform::FirstZero(data, size, at);
        findings.NonZero(offset + static_cast<std::int64_t>(at), static_cast<std::int64_t>(end - at));
        at = platform::FirstNonZero(data, size, end);
    }
}

enum class ReadResult { Read, Failed, MediumGone };

// Reads `length` bytes at `offset` into `buffer`; the code of a failure in
// `code` (ERROR_HANDLE_EOF for a read that ended early without one).
ReadResult ReadAt(platform::StorageApi& storage, platform::Handle device, std::int64_t offset,
                  std::int64_t length, std::uint8_t* buffer, std::uint32_t& code) {
    std::uint32_t read = 0;
    const bool ok = SeekDevice(storage, device, offset) == offset &&
              storage.ReadFile(device, buffer, static_cast<std::uint32_t>(length), &read);
    if (ok && read == static_cast<std::uint32_t>(length)) return ReadResult::Read;
    code = ok ? platform::kErrorHandleEof : storage.GetLastError();
    if (!ok && code == platform::kErrorSuccess) code = platform::kErrorGenFailure;
    return MediumGone(code) ? ReadResult::MediumGone : ReadResult::Failed;
}

}  // namespace

VerifyReport VerifyDevice(FormatContext& run, std::int64_t extent, const VerifySettings& settings) {
    AppState& state = run.state;
    FormatView& view = run.view;
    Logs& logs = run.logs;
    VerifyReport report;
    report.settings = settings;
    report.extent = extent;

    const TIdentifyDeviceData& disk = state.Selected().IdentifyData;
    const std::int64_t sectorSize = std::max<std::int64_t>(disk.SectorSize, 512);
    const std::vector<ByteRange> plan = settings.mode == VerifyMode::Sample
                                            ? SampleRanges(extent, sectorSize, settings.seed)
                                            : MergeRanges({ByteRange{0, extent}});
    for (const ByteRange& r : plan) report.bytesPlanned += r.length;

    logs.AddFormatLog(QStringLiteral("正在校验..."));
    if (settings.mode == VerifyMode::Sample) {
        logs.AddFormatLog(QStringLiteral("抽样校验, 种子 ") + QString::number(settings.seed));
    }
    platform::AlignedBuffer buffer = run.zeroBuffer(static_cast<std::size_t>(kWipeBufferSize));
    if (!buffer.Valid() || buffer.Size() < static_cast<std::size_t>(kWipeBufferSize)) {
        logs.AddFormatLog(QStringLiteral("无法分配读取缓冲区, 校验已中止."));
        report.outcome = VerifyOutcome::NoBuffer;
        return report;
    }
    auto* data = static_cast<std::uint8_t*>(buffer.Data());

    const platform::Handle device = state.DeviceHandle.Get();
    Findings findings(logs, report);
    const auto abort = [&] {
        findings.Finish();
        logs.AddFormatLog(QStringLiteral("设备已拔出, 正在中止..."));
        logs.AddFormatLog(QStringLiteral("校验中止, 已校验 ") + GroupThousands(report.bytesChecked) +
                          QStringLiteral(" 字节."));
        state.StopRequested = false;
        report.outcome = VerifyOutcome::Aborted;
        return report;
    };

    // What the drive still holds in its cache must reach the medium, or the
    // reads below could be answered from the cache.
    report.flushed = run.storage.FlushFileBuffers(device);
    if (!report.flushed) {
        const std::uint32_t code = run.storage.GetLastError();
        if (MediumGone(code)) return abort();
        logs.AddDebugLog(QStringLiteral("无法清空写入缓存, 错误 ") + QString::number(code));
    }

    view.SetProgress(0);
    view.ProcessMessages();
    const std::int64_t startMs = run.clock.NowMs();
    GrowingBlock blocks(run.clock);
    std::int64_t done = 0;  // bytes of the plan behind us, read or not
    for (const ByteRange& range : plan) {
        std::int64_t position = range.offset;
        while (position < range.End()) {
            if (state.StopRequested) {
                findings.Finish();
                logs.AddFormatLog(QStringLiteral("校验已取消, 已校验 ") + GroupThousands(report.bytesChecked) +
                                  QStringLiteral(" 字节."));
                state.StopRequested = false;
                report.outcome = VerifyOutcome::Cancelled;
                return report;
            }
            const std::int64_t block = std::min(blocks.Next(), range.End() - position);
            const std::int64_t percent = RoundHalfEven(done + block, 100, report.bytesPlanned);
            view.SetProgress(static_cast<int>(std::min<std::int64_t>(percent, 100)));
            view.SetPercentText(PercentText(percent));
            view.SetPositionText(PositionText(std::min(RoundHalfEven(position + block, sectorSize), disk.LBA)));
            view.ProcessMessages();

            std::uint32_t code = 0;
            const ReadResult result = ReadAt(run.storage, device, position, block, data, code);
            if (result == ReadResult::MediumGone) {
                findings.Line(ReadErrorLine(position, code));
                return abort();
            }
            if (result == ReadResult::Read) {
                ScanBlock(data, static_cast<std::size_t>(block), position, findings);
                report.bytesChecked += block;
            } else {
                // Sector by sector, so that what cannot be read is known to
                // the sector, and what can is still checked.
                for (std::int64_t at = position; at < position + block; at += sectorSize) {
                    const std::int64_t length = std::min(sectorSize, position + block - at);
                    const ReadResult sector = ReadAt(run.storage, device, at, length, data, code);
                    if (sector == ReadResult::MediumGone) {
                        findings.Line(ReadErrorLine(at, code));
                        return abort();
                    }
                    if (sector == ReadResult::Read) {
                        ScanBlock(data, static_cast<std::size_t>(length), at, findings);
                        report.bytesChecked += length;
                    } else {
                        findings.Unreadable(at, length, code);
                    }
                }
            }
            position += block;
            done += block;
            const std::int64_t elapsed = std::max<std::int64_t>(run.clock.NowMs() - startMs, 0);
            if (elapsed > 0) view.SetSpeedText(SpeedText(RoundHalfEven(done, 1, elapsed * 100), logs.Locale()));
        }
    }

    findings.Finish();
    view.SetProgress(100);
    if (report.nonZeroCount == 0 && report.unreadableCount == 0) {
        logs.AddFormatLog(QStringLiteral("校验完成: 已校验 ") + GroupThousands(report.bytesChecked) +
                          QStringLiteral(" 字节, 全部为零."));
        report.outcome = VerifyOutcome::Clean;
    } else {
        logs.AddFormatLog(QStringLiteral("校验结束: ") + GroupThousands(report.nonZeroCount) +
                          QStringLiteral(" 处非零, ") + GroupThousands(report.unreadableCount) +
                          QStringLiteral(" 处无法读取."));
        report.outcome = VerifyOutcome::Dirty;
    }
    return report;
}

}  // namespace cendrix
