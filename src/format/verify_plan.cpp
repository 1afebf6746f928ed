#include "format/verify_plan.h"

#include <algorithm>

namespace cendrix {

std::uint64_t SplitMix64::Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

std::vector<ByteRange> MergeRanges(std::vector<ByteRange> ranges) {
    std::erase_if(ranges, [](const ByteRange& r) { return r.length <= 0; });
    std::sort(ranges.begin(), ranges.end(),
              [](const ByteRange& a, const ByteRange& b) { return a.offset < b.offset; });
    std::vector<ByteRange> merged;
    for (const ByteRange& r : ranges) {
        if (!merged.empty() && r.offset <= merged.back().End()) {
            merged.back().length = std::max(merged.back().End(), r.End()) - merged.back().offset;
        } else {
            merged.push_back(r);
        }
    }
    return merged;
}

std::vector<ByteRange> SampleRanges(std::int64_t extent, std::int64_t sectorSize, std::uint64_t seed) {
    if (extent <= 0 || sectorSize <= 0) return {};
    const std::int64_t sectors = extent / sectorSize + (extent % sectorSize != 0 ? 1 : 0);
    // A sector as a byte range, the last one clipped to the extent.
    const auto sectorRange = [&](std::int64_t first, std::int64_t count) {
        const std::int64_t offset = first * sectorSize;
        return ByteRange{offset, std::min(count * sectorSize, extent - offset)};
    };
    std::vector<ByteRange> ranges{sectorRange(0, 1), sectorRange(sectors - 1, 1)};

    const std::int64_t subsections = std::min(kSampleSubsections, sectors / 2);
    if (subsections > 0) {
        // The longest subsection sets the sample size, so that 2N samples
        // cover at least a tenth of every sector of the extent.
        const std::int64_t longest = (sectors + subsections - 1) / subsections;
        const std::int64_t sample = std::max<std::int64_t>(1, (longest + 19) / 20);
        SplitMix64 random(seed);
        for (std::int64_t i = 0; i < subsections; ++i) {
            // Subsection i: sectors [i*T/N, (i+1)*T/N), each at least two
            // sectors long since N <= T/2; its halves hold at least one.
            const std::int64_t start = i * (sectors / subsections) + (i * (sectors % subsections)) / subsections;
            const std::int64_t next = (i + 1) * (sectors / subsections) +
                                      ((i + 1) * (sectors % subsections)) / subsections;
            const std::int64_t middle = start + (next - start) / 2;
            for (const auto& [from, to] : {std::pair{start, middle}, std::pair{middle, next}}) {
                const std::int64_t length = std::min(sample, to - from);
                const auto starts = static_cast<std::uint64_t>(to - from - length + 1);
                const auto first = from + static_cast<std::int64_t>(random.Next() % starts);
                ranges.push_back(sectorRange(first, length));
            }
        }
    }
    return MergeRanges(std::move(ranges));
}

}  // namespace cendrix
