// The sample plan of a verification and the zero check under it. The
// expected plans below come from an independent transcription of the rule
// (SplitMix64, subsections, halves, starts), not from this code: the plan
// must be the same in every build, so that a seed in a record can be
// checked by anyone.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "format/verify_plan.h"
#include "platform/zero_bytes.h"

namespace cendrix::testing {
namespace {

TEST(VerifyPlan, SplitMix64GivesThePublishedSequence) {
    SplitMix64 zero(0);
    EXPECT_EQ(zero.Next(), 0xe220a8397b1dcdafULL);
    EXPECT_EQ(zero.Next(), 0x6e789e6aa1b965f4ULL);
    EXPECT_EQ(zero.Next(), 0x06c45d188009454fULL);
    SplitMix64 other(1234567);
    EXPECT_EQ(other.Next(), 0x599ed017fb08fc85ULL);
    EXPECT_EQ(other.Next(), 0x2c73f08458540fa5ULL);
}

std::int64_t Covered(const std::vector<ByteRange>& ranges) {
    std::int64_t bytes = 0;
    for (const ByteRange& r : ranges) bytes += r.length;
    return bytes;
}

TEST(VerifyPlan, TheSamePlanAsTheReferenceForAFixedSeed) {
    const std::vector<ByteRange> quick = SampleRanges(10240000, 512, 7);
    ASSERT_EQ(quick.size(), 1986u);
    EXPECT_EQ(Covered(quick), 1025024);
    const std::vector<ByteRange> quickHead(quick.begin(), quick.begin() + 4);
    EXPECT_EQ(quickHead, (std::vector<ByteRange>{{0, 512}, {3584, 512}, {7168, 512}, {13312, 512}}));
    const std::vector<ByteRange> quickTail(quick.end() - 3, quick.end());
    EXPECT_EQ(quickTail, (std::vector<ByteRange>{{10230272, 512}, {10235392, 512}, {10239488, 512}}));

    // A 1 TB disk: 1,000 subsections of about 1 GB, samples of 50 MB.
    const std::vector<ByteRange> terabyte = SampleRanges(1000204886016, 512, 2026);
    ASSERT_EQ(terabyte.size(), 2002u);
    EXPECT_EQ(Covered(terabyte), 100021249024);
    EXPECT_EQ(terabyte[1], (ByteRange{94196224, 50010624}));
    EXPECT_EQ(terabyte[2], (ByteRange{676572672, 50010624}));
    EXPECT_EQ(terabyte.back(), (ByteRange{1000204885504, 512}));
}

TEST(VerifyPlan, SamplesCoverATenthWithoutOverlapAndHoldTheFirstAndLastSector) {
    const struct Case {
        std::int64_t extent;
        std::int64_t sectorSize;
    } cases[] = {
        {10240000, 512},   {10240000, 4096},       {500107862016, 512}, {4000787030016, 4096},
        {123456789, 512},  {512, 512},             {1024, 512},         {1536, 512},
        {3584, 512},       {4096 * 1999, 4096},    {4096 * 2001, 4096}, {65535 * 512, 512},
        {1000 * 512 + 100, 512},  // a partial last sector
    };
    for (const Case& c : cases) {
        for (const std::uint64_t seed : {0ULL, 1ULL, 0xffffffffffffffffULL}) {
            SCOPED_TRACE(::testing::Message() << c.extent << "/" << c.sectorSize << " seed " << seed);
            const std::vector<ByteRange> plan = SampleRanges(c.extent, c.sectorSize, seed);
            ASSERT_FALSE(plan.empty());
            EXPECT_EQ(plan.front().offset, 0);
            const std::int64_t lastSector = (c.extent - 1) / c.sectorSize * c.sectorSize;
            EXPECT_GE(plan.back().End(), c.extent);
            EXPECT_LE(plan.back().offset, lastSector);
            for (std::size_t i = 0; i < plan.size(); ++i) {
                EXPECT_EQ(plan[i].offset % c.sectorSize, 0);
                EXPECT_GT(plan[i].length, 0);
                EXPECT_LE(plan[i].End(), c.extent);
                // Merged: no two touch or overlap.
                if (i > 0) {
                    EXPECT_LT(plan[i - 1].End(), plan[i].offset);
                }
            }
            EXPECT_GE(Covered(plan) * 10, c.extent);
        }
    }
}

TEST(VerifyPlan, TheSeedChoosesTheSamples) {
    const auto plan = [](std::uint64_t seed) { return SampleRanges(500107862016, 512, seed); };
    EXPECT_EQ(plan(42), plan(42));
    EXPECT_NE(plan(42), plan(43));
    // Each half of each subsection holds exactly one sample: count the
    // samples (the first and the last sector set aside) per half.
    const std::int64_t sectors = 500107862016 / 512;
    std::vector<int> perHalf(2000, 0);
    for (const ByteRange& r : plan(42)) {
        if (r.length == 512) continue;  // the first or the last sector
        const std::int64_t first = r.offset / 512;
        const std::int64_t subsection = first * 1000 / sectors;
        const std::int64_t start = subsection * sectors / 1000;
        const std::int64_t next = (subsection + 1) * sectors / 1000;
        const std::int64_t middle = start + (next - start) / 2;
        ++perHalf[static_cast<std::size_t>(subsection * 2 + (first >= middle ? 1 : 0))];
        EXPECT_LE(r.End() / 512, first >= middle ? next : middle) << "a sample crosses its half";
    }
    EXPECT_EQ(std::count(perHalf.begin(), perHalf.end(), 1), 2000);
}

TEST(VerifyPlan, MergeJoinsOverlappingAndTouchingRangesOnly) {
    const struct Case {
        std::vector<ByteRange> in;
        std::vector<ByteRange> out;
    } cases[] = {
        {{}, {}},
        {{{10, 0}, {5, -1}}, {}},
        {{{0, 10}, {10, 5}}, {{0, 15}}},
        {{{0, 10}, {11, 5}}, {{0, 10}, {11, 5}}},
        {{{20, 5}, {0, 10}, {5, 10}}, {{0, 15}, {20, 5}}},
        {{{0, 100}, {10, 5}}, {{0, 100}}},
    };
    for (const Case& c : cases) EXPECT_EQ(MergeRanges(c.in), c.out);
}

TEST(ZeroBytes, FindsEveryNonZeroByteWhereverItIs) {
    std::vector<unsigned char> block(4096 + 3, 0);
    EXPECT_TRUE(platform::IsAllZero(block.data(), block.size()));
    EXPECT_TRUE(platform::IsAllZero(block.data(), 0));
    for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{255}, std::size_t{256}, std::size_t{257},
                           std::size_t{2047}, std::size_t{4095}, std::size_t{4096}, std::size_t{4098}}) {
        SCOPED_TRACE(at);
        block[at] = 0x01;
        EXPECT_FALSE(platform::IsAllZero(block.data(), block.size()));
        EXPECT_EQ(platform::FirstNonZero(block.data(), block.size()), at);
        // Searching from anywhere up to it finds it; from after it, nothing.
        EXPECT_EQ(platform::FirstNonZero(block.data(), block.size(), at / 2), at);
        EXPECT_EQ(platform::FirstNonZero(block.data(), block.size(), at + 1), block.size());
        EXPECT_EQ(platform::FirstZero(block.data(), block.size(), at), at + 1);
        // A size that ends before it does not see it.
        EXPECT_TRUE(platform::IsAllZero(block.data(), at));
        block[at] = 0;
    }
}

}  // namespace
}  // namespace cendrix::testing
