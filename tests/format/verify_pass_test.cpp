// The verification after a wipe, on a simulated disk that can lose writes
// and refuse reads: what it reads, the exact ranges it reports, its log and
// its verdict, and how Stop and a vanishing medium end it.
#include "format/verify_pass.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/app_state.h"
#include "core/text_format.h"
#include "format/run_format.h"
#include "format/wipe_loop.h"
#include "format_fixture.h"
#include "platform/win32_errors.h"

namespace cendrix {
namespace {

using namespace testing;

constexpr std::uint8_t kOld = 0xA5;
constexpr std::int64_t kQuick = 10240000;
const QString kClean = QStringLiteral("校验完成: 已校验 10,240,000 字节, 全部为零.");

sim::Machine Disk(const std::function<void(sim::Disk&)>& spoil = {}, std::int64_t sectors = 40000) {
    sim::Machine m{{MakeDisk(0, sectors)}, {}};
    if (spoil) spoil(m.disks[0]);
    return m;
}

// Lines as one text, so that a failure prints them readably.
std::string Joined(const QStringList& lines) { return lines.join(QLatin1Char('\n')).toStdString(); }

// Old bytes everywhere, 10 ms of the fake clock per pass (the blocks grow).
struct Verify {
    explicit Verify(sim::Machine machine) : w(std::move(machine)) {
        w.world.FillImage(0, kOld);
        w.view.onProcessMessages = [this](int call) {
            Tick(w.world.clock, 10);
            if (onCall) onCall(call);
        };
    }
    ErasureResult Run(std::optional<VerifySettings> settings, bool quick = true) {
        return RunErasure(w.run, ErasureRequest{quick, settings});
    }
    // The format log from the verification's first line to its last (the
    // run's closing lines, after a blank one, left out).
    QStringList VerifyLines() const {
        const QStringList texts = w.FormatTexts();
        const qsizetype from = texts.indexOf(QStringLiteral("正在校验..."));
        if (from < 0) return {};
        const qsizetype to = texts.indexOf(QString(), from);
        return texts.mid(from, to < 0 ? -1 : to - from);
    }
    std::vector<ByteRange> Reads() {
        std::vector<ByteRange> reads;
        for (const sim::Request& r : w.Storage().RequestsOf(sim::Request::Kind::Read)) {
            if (r.ok) reads.push_back({r.offset, r.length});
        }
        return reads;
    }

    FormatWorld w;
    std::function<void(int)> onCall;
};

TEST(VerifyPass, ACleanWipeIsReadBackWholeAfterTheCacheIsFlushed) {
    Verify v(Disk());
    const ErasureResult result = v.Run(VerifySettings{});
    EXPECT_EQ(result.outcome, FormatOutcome::Completed);
    ASSERT_TRUE(result.verify);
    EXPECT_EQ(result.verify->outcome, VerifyOutcome::Clean);
    EXPECT_EQ(result.verify->bytesChecked, kQuick);
    EXPECT_TRUE(result.verify->flushed);
    EXPECT_TRUE(ErasureSucceeded({true, VerifySettings{}}, result));
    EXPECT_EQ(Joined(v.VerifyLines()), Joined({QStringLiteral("正在校验..."), kClean}));
    // The log closes as a run without verification does.
    EXPECT_EQ(v.w.FormatTexts().last(), QStringLiteral("请记住创建新分区."));

    // Flushed once, after the last write and before the first read; the
    // reads cover the extent once, in the wipe's growing blocks.
    const auto& requests = v.w.Storage().Requests();
    std::size_t lastWrite = 0, flush = 0, firstRead = requests.size();
    for (std::size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].kind == sim::Request::Kind::Write) lastWrite = i;
        if (requests[i].kind == sim::Request::Kind::Flush) flush = i;
        if (requests[i].kind == sim::Request::Kind::Read && firstRead == requests.size()) firstRead = i;
    }
    EXPECT_EQ(v.w.Storage().RequestsOf(sim::Request::Kind::Flush).size(), 1u);
    EXPECT_LT(lastWrite, flush);
    EXPECT_LT(flush, firstRead);
    const std::vector<ByteRange> reads = v.Reads();
    ASSERT_EQ(reads.size(), 49u);
    EXPECT_EQ(reads.front(), (ByteRange{0, kWipeFirstBlock}));
    EXPECT_EQ(MergeRanges(reads), (std::vector<ByteRange>{{0, kQuick}}));
    // Progress as the wipe shows it, ending at 100 %.
    EXPECT_EQ(v.w.view.percent, QStringLiteral("100% 完成"));
    EXPECT_EQ(v.w.view.position, QStringLiteral("当前扇区:           20,000"));
}

TEST(VerifyPass, WithoutTheCheckBoxTheDiskGetsNothingButTheWipe) {
    Verify v(Disk());
    const ErasureResult result = v.Run(std::nullopt);
    EXPECT_EQ(result.outcome, FormatOutcome::Completed);
    EXPECT_FALSE(result.verify);
    EXPECT_TRUE(v.w.Storage().RequestsOf(sim::Request::Kind::Read).empty());
    EXPECT_TRUE(v.w.Storage().RequestsOf(sim::Request::Kind::Flush).empty());
    EXPECT_TRUE(v.VerifyLines().isEmpty());
}

TEST(VerifyPass, DroppedWritesAreFoundToTheByteAndMergedAcrossBlocks) {
    // The second range straddles the end of the 19th block (1,245,184).
    Verify v(Disk([](sim::Disk& d) { d.dropWrites = {{1000100, 5000}, {1245000, 400}, {kQuick - 7, 7}}; }));
    const ErasureResult result = v.Run(VerifySettings{});
    EXPECT_EQ(result.outcome, FormatOutcome::Completed);  // every write said it was done
    ASSERT_TRUE(result.verify);
    EXPECT_EQ(result.verify->outcome, VerifyOutcome::Dirty);
    EXPECT_FALSE(ErasureSucceeded({true, VerifySettings{}}, result));
    EXPECT_EQ(result.verify->nonZero, (std::vector<ByteRange>{{1000100, 5000}, {1245000, 400}, {kQuick - 7, 7}}));
    EXPECT_EQ(Joined(v.VerifyLines()),
              Joined({QStringLiteral("正在校验..."),
                           QStringLiteral("校验发现非零数据, 偏移                 1,000,100, 长度 5000"),
                           QStringLiteral("校验发现非零数据, 偏移                 1,245,000, 长度 400"),
                           QStringLiteral("校验发现非零数据, 偏移                 10,239,993, 长度 7"),
                           QStringLiteral("校验结束: 3 处非零, 0 处无法读取.")}));
}

TEST(VerifyPass, AnUnreadableBlockIsReadAgainSectorBySector) {
    Verify v(Disk([](sim::Disk& d) {
        d.readErrors = {{2000000, 1024, platform::kErrorCrc}, {5000000, 512, platform::kErrorIoDevice}};
        d.dropWrites = {{2001500, 10}};  // in the same block, readable: still checked
    }));
    const ErasureResult result = v.Run(VerifySettings{});
    ASSERT_TRUE(result.verify);
    EXPECT_EQ(result.verify->outcome, VerifyOutcome::Dirty);
    // The sectors that touch each range, exactly: 3,906..3,908 and 9,765..9,766.
    EXPECT_EQ(result.verify->unreadable,
              (std::vector<UnreadableRange>{{1999872, 1536, platform::kErrorCrc},
                                            {4999680, 1024, platform::kErrorIoDevice}}));
    EXPECT_EQ(result.verify->nonZero, (std::vector<ByteRange>{{2001500, 10}}));
    EXPECT_EQ(result.verify->bytesChecked, kQuick - 1536 - 1024);
    EXPECT_EQ(Joined(v.VerifyLines()),
              Joined({QStringLiteral("正在校验..."),
                           QStringLiteral("偏移处发生读取错误                       1,999,872:   23"),
                           QStringLiteral("校验发现非零数据, 偏移                 2,001,500, 长度 10"),
                           QStringLiteral("偏移处发生读取错误                       4,999,680:   1117 - 设备 I/O 错误"),
                           QStringLiteral("校验结束: 1 处非零, 2 处无法读取.")}));
}

TEST(VerifyPass, OnlyTheFirstHundredRangesAreListed) {
    Verify v(Disk([](sim::Disk& d) {
        for (std::int64_t i = 0; i < 150; ++i) d.dropWrites.push_back({i * 4096 + 100, 1});
    }));
    const ErasureResult result = v.Run(VerifySettings{});
    ASSERT_TRUE(result.verify);
    EXPECT_EQ(result.verify->nonZeroCount, 150);
    EXPECT_EQ(result.verify->nonZero.size(), kListedRanges);
    const QStringList lines = v.VerifyLines();
    ASSERT_EQ(lines.size(), 1 + 100 + 2);
    EXPECT_EQ(lines[100], QStringLiteral("校验发现非零数据, 偏移                 405,604, 长度 1"));
    EXPECT_EQ(lines[101], QStringLiteral("另有 50 处未列出."));
    EXPECT_EQ(lines[102], QStringLiteral("校验结束: 150 处非零, 0 处无法读取."));
}

TEST(VerifyPass, ASampleReadsItsSeedsPlanAndFindsWhatLiesInIt) {
    const std::vector<ByteRange> plan = SampleRanges(kQuick, 512, 42);
    // A dropped range inside a sample, and one in no sample.
    const ByteRange inside{plan[5].offset + 10, 3};
    std::int64_t outside = 0;
    for (std::size_t i = 1; i < plan.size() && outside == 0; ++i) {
        if (plan[i].offset - plan[i - 1].End() >= 1024) outside = plan[i - 1].End() + 512;
    }
    ASSERT_GT(outside, 0);
    const std::vector<sim::ByteRange> drops = {{inside.offset, inside.length}, {outside, 16}};
    const auto run = [&] {
        auto v = std::make_unique<Verify>(Disk([&](sim::Disk& d) { d.dropWrites = drops; }));
        v->Run(VerifySettings{VerifyMode::Sample, 42});
        return v;
    };
    const auto v = run();
    EXPECT_EQ(MergeRanges(v->Reads()), plan);
    const QStringList lines = v->VerifyLines();
    ASSERT_GE(lines.size(), 4);
    EXPECT_EQ(lines[1], QStringLiteral("抽样校验, 种子 42"));
    EXPECT_EQ(lines[2], QStringLiteral("校验发现非零数据, 偏移                 ") + GroupThousands(inside.offset) +
                            QStringLiteral(", 长度 3"));
    EXPECT_EQ(lines[3], QStringLiteral("校验结束: 1 处非零, 0 处无法读取."));
    // The same seed reads the same bytes, in the same requests.
    EXPECT_EQ(run()->Reads(), v->Reads());
}

TEST(VerifyPass, StopEndsTheVerificationAfterItsBlock) {
    Verify v(Disk());
    // Calls 0..49 belong to the quick wipe; 50 comes before the first read.
    v.onCall = [&v](int call) {
        if (call == 55) RequestStop(v.w.world.state);
    };
    const ErasureResult result = v.Run(VerifySettings{});
    EXPECT_EQ(result.outcome, FormatOutcome::Completed);
    ASSERT_TRUE(result.verify);
    EXPECT_EQ(result.verify->outcome, VerifyOutcome::Cancelled);
    EXPECT_FALSE(ErasureSucceeded({true, VerifySettings{}}, result));
    std::int64_t read = 0;
    for (const ByteRange& r : v.Reads()) read += r.length;
    EXPECT_EQ(v.Reads().size(), 5u);
    EXPECT_EQ(result.verify->bytesChecked, read);
    EXPECT_EQ(v.VerifyLines().last(),
              QStringLiteral("校验已取消, 已校验 ") + GroupThousands(read) + QStringLiteral(" 字节."));
    EXPECT_FALSE(v.w.world.state.StopRequested);  // the next run starts afresh
}

TEST(VerifyPass, AMediumThatGoesAwayAbortsIt) {
    Verify v(Disk([](sim::Disk& d) { d.readErrors = {{3000000, 512, platform::kErrorDevNotExist}}; }));
    const ErasureResult result = v.Run(VerifySettings{});
    ASSERT_TRUE(result.verify);
    EXPECT_EQ(result.verify->outcome, VerifyOutcome::Aborted);
    const QStringList lines = v.VerifyLines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("偏移处发生读取错误                       ")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(":   55 - 介质已拔出")));
    EXPECT_EQ(lines[2], QStringLiteral("设备已拔出, 正在中止..."));
    EXPECT_EQ(lines[3], QStringLiteral("校验中止, 已校验 ") + GroupThousands(result.verify->bytesChecked) +
                            QStringLiteral(" 字节."));
    EXPECT_LT(result.verify->bytesChecked, 3000000);
}

TEST(VerifyPass, ARunThatDidNotCoverItsExtentIsNotVerified) {
    // Stopped during the wipe.
    Verify stopped(Disk());
    stopped.onCall = [&stopped](int call) {
        if (call == 3) RequestStop(stopped.w.world.state);
    };
    const ErasureResult cancelled = stopped.Run(VerifySettings{});
    EXPECT_EQ(cancelled.outcome, FormatOutcome::Cancelled);
    EXPECT_FALSE(cancelled.verify);
    EXPECT_TRUE(stopped.Reads().empty());

    // A block that failed to write is verified, and shows as not zero.
    Verify holes(Disk([](sim::Disk& d) { d.writeErrors = {{700000, 1, platform::kErrorIoDevice}}; }));
    const ErasureResult withErrors = holes.Run(VerifySettings{});
    EXPECT_EQ(withErrors.outcome, FormatOutcome::CompletedWithErrors);
    ASSERT_TRUE(withErrors.verify);
    EXPECT_EQ(withErrors.verify->outcome, VerifyOutcome::Dirty);
    ASSERT_EQ(withErrors.wipe->failedBlocks.size(), 1u);
    const FailedBlock& failed = withErrors.wipe->failedBlocks[0];
    EXPECT_EQ(withErrors.verify->nonZero, (std::vector<ByteRange>{{failed.offset, failed.length}}));
}

}  // namespace
}  // namespace cendrix
