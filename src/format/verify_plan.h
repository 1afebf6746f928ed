// Which bytes a verification reads back. A full verification reads the
// whole extent the wipe wrote; a sampled one reads the first and the last
// sector and two samples in each of (up to) 1,000 equal subsections, placed
// by a seeded SplitMix64 so that the same seed picks the same bytes in every
// build and on every platform: a verification can be repeated, and checked
// by someone else, from the seed in its record.
#pragma once

#include <cstdint>
#include <vector>

namespace cendrix {

struct ByteRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::int64_t End() const { return offset + length; }
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// SplitMix64 (Steele, Lea and Flood): a 64-bit state advanced by a fixed
// odd constant and scrambled; every output is fully defined by the seed.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();

private:
    std::uint64_t state_;
};

// How many subsections a sampled verification cuts the extent into; a disk
// of fewer than twice as many sectors gets one subsection per two sectors.
inline constexpr std::int64_t kSampleSubsections = 1000;

// The sample plan of an extent of `extent` bytes in sectors of
// `sectorSize` bytes (a partial last sector counts as a sector). With N
// subsections, each subsection of about S sectors is cut into two halves;
// each sample is ceil(ceil(S)/20) sectors (the smallest whole number of
// sectors that is at least 5 % of a subsection, and at least one), so the
// 2N samples cover at least 10 % of the extent without overlapping. A
// sample's first sector inside its half is (next value mod the number of
// starts that fit), the values drawn for the subsections in order, first
// half then second. The first and the last sector are added; the ranges
// come sorted, merged where they touch, clipped to the extent.
std::vector<ByteRange> SampleRanges(std::int64_t extent, std::int64_t sectorSize, std::uint64_t seed);

// The ranges, sorted by offset, with overlapping and touching ones merged.
std::vector<ByteRange> MergeRanges(std::vector<ByteRange> ranges);

}  // namespace cendrix
