#include "format/verify_pass.h"

#include <algorithm>
#include <future>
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
    return BlockErrorLine(QStringLiteral("偏移处发生读取错误                       "), offset, code);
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

struct BlockRead {
    ReadResult outcome = ReadResult::Failed;
    std::uint32_t code = 0;
    const std::uint8_t* data = nullptr;  // the block's bytes, when read
};

// Reads one block on a thread of its own, into the buffer not in use.
// Started only while the caller leaves the seam alone; waited for (also by
// the destructor) before the caller uses the seam or the buffer again.
class ReadAhead {
public:
    ReadAhead(platform::StorageApi& storage, platform::Handle device, std::uint8_t* first, std::uint8_t* second)
        : storage_(storage), device_(device), buffers_{first, second} {}
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;
    ~ReadAhead() {
        if (pending_.valid()) pending_.wait();
    }

    void Start(const ByteRange& block) {
        std::uint8_t* buffer = buffers_[next_];
        next_ ^= 1;
        pending_ = std::async(std::launch::async, [this, block, buffer] {
            BlockRead read;
            read.outcome = ReadAt(storage_, device_, block.offset, block.length, buffer, read.code);
            read.data = buffer;
            return read;
        });
    }

    BlockRead Wait() { return pending_.get(); }

private:
    platform::StorageApi& storage_;
    const platform::Handle device_;
    std::uint8_t* buffers_[2];
    int next_ = 0;
    std::future<BlockRead> pending_;
};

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
    // Two buffers: one being read into while the other is checked.
    platform::AlignedBuffer buffers[2] = {run.zeroBuffer(static_cast<std::size_t>(kWipeBufferSize)),
                                          run.zeroBuffer(static_cast<std::size_t>(kWipeBufferSize))};
    for (const platform::AlignedBuffer& buffer : buffers) {
        if (!buffer.Valid() || buffer.Size() < static_cast<std::size_t>(kWipeBufferSize)) {
            logs.AddFormatLog(QStringLiteral("无法分配读取缓冲区, 校验已中止."));
            report.outcome = VerifyOutcome::NoBuffer;
            return report;
        }
    }
    auto* data = static_cast<std::uint8_t*>(buffers[0].Data());
    auto* second = static_cast<std::uint8_t*>(buffers[1].Data());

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

    // The blocks of the plan in order, each as long as the growing block
    // size allows within its range.
    GrowingBlock blocks(run.clock);
    std::size_t rangeIndex = 0;
    std::int64_t nextOffset = plan.empty() ? 0 : plan.front().offset;
    const auto nextBlock = [&]() -> std::optional<ByteRange> {
        while (rangeIndex < plan.size() && nextOffset >= plan[rangeIndex].End()) {
            if (++rangeIndex < plan.size()) nextOffset = plan[rangeIndex].offset;
        }
        if (rangeIndex >= plan.size()) return std::nullopt;
        const ByteRange block{nextOffset, std::min(blocks.Next(), plan[rangeIndex].End() - nextOffset)};
        nextOffset = block.End();
        return block;
    };

    // One block is read ahead while the one before it is checked, so that
    // the check costs no time of the disk's: the disk is the only party that
    // ever waits. Only one request is ever in flight, and none while this
    // thread uses the seam itself (for the sector-by-sector reads).
    ReadAhead ahead(run.storage, device, data, second);
    std::int64_t done = 0;  // bytes of the plan behind us, read or not
    std::optional<ByteRange> current = nextBlock();
    if (current) ahead.Start(*current);
    while (current) {
        ShowPassProgress(view, done + current->length, report.bytesPlanned,
                         std::min(RoundHalfEven(current->End(), sectorSize), disk.LBA));
        view.ProcessMessages();

        const BlockRead result = ahead.Wait();
        if (result.outcome == ReadResult::MediumGone) {
            findings.Line(ReadErrorLine(current->offset, result.code));
            return abort();
        }
        const std::optional<ByteRange> next = state.StopRequested ? std::nullopt : nextBlock();
        if (result.outcome == ReadResult::Read) {
            if (next) ahead.Start(*next);
            ScanBlock(result.data, static_cast<std::size_t>(current->length), current->offset, findings);
            report.bytesChecked += current->length;
        } else {
            // Sector by sector, so that what cannot be read is known to the
            // sector, and what can is still checked.
            for (std::int64_t at = current->offset; at < current->End(); at += sectorSize) {
                const std::int64_t length = std::min(sectorSize, current->End() - at);
                std::uint32_t code = 0;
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
            if (next) ahead.Start(*next);
        }
        done += current->length;
        ShowPassSpeed(view, done, run.clock.NowMs() - startMs, logs.Locale());
        current = next;
        // Stop ends the pass once the block in hand is checked; nothing was
        // read ahead for it.
        if (!current && state.StopRequested && done < report.bytesPlanned) {
            findings.Finish();
            logs.AddFormatLog(QStringLiteral("校验已取消, 已校验 ") + GroupThousands(report.bytesChecked) +
                              QStringLiteral(" 字节."));
            state.StopRequested = false;
            report.outcome = VerifyOutcome::Cancelled;
            return report;
        }
    }

    findings.Finish();
    view.SetProgress(100);
    // A Stop that came with the last block found nothing left to stop; it
    // must not stop the next run.
    state.StopRequested = false;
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
