// The verification pass: reads back what a wipe wrote and checks that every
// byte is zero, so that a run can prove the erasure rather than claim it.
// Writes a drive silently dropped, blocks it cannot read back and anything
// written behind the program's back show up as exact byte ranges.
#pragma once

#include <cstdint>
#include <vector>

#include "format/format_context.h"
#include "format/verify_plan.h"

namespace cendrix {

enum class VerifyMode {
    Full,    // every byte of the extent
    Sample,  // the seeded sample plan of verify_plan.h
};

struct VerifySettings {
    VerifyMode mode = VerifyMode::Full;
    std::uint64_t seed = 0;  // Sample only
};

enum class VerifyOutcome {
    Clean,      // every byte checked was read and is zero
    Dirty,      // some bytes are not zero, or could not be read
    Cancelled,  // stopped on request
    Aborted,    // the medium went away
    NoBuffer,   // the read buffer could not be obtained; nothing read
};

struct UnreadableRange {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::uint32_t code = 0;  // the Windows error code of the failed read
    friend bool operator==(const UnreadableRange&, const UnreadableRange&) = default;
};

// The ranges listed in the format log (and kept here); beyond them only
// the counts go on.
inline constexpr std::size_t kListedRanges = 100;

struct VerifyReport {
    VerifyOutcome outcome = VerifyOutcome::NoBuffer;
    VerifySettings settings;
    std::int64_t extent = 0;        // the bytes the wipe covered
    std::int64_t bytesPlanned = 0;  // what the mode reads of them
    std::int64_t bytesChecked = 0;  // what was read (or found unreadable) before the end
    bool flushed = false;           // the write cache was emptied before reading
    std::int64_t nonZeroCount = 0;  // merged ranges, all of them
    std::int64_t unreadableCount = 0;
    std::vector<ByteRange> nonZero;           // the first kListedRanges
    std::vector<UnreadableRange> unreadable;  // the first kListedRanges
};

// Verifies the first `extent` bytes of the selected disk through
// run.state.DeviceHandle: empties the write cache, then reads in the wipe's
// growing blocks (the samples only in Sample mode), with the wipe's
// progress labels. A block that cannot be read is read again sector by
// sector. Logs the ranges found and the verdict in the format log. Stop
// (run.state.StopRequested) ends it after the current block.
[[nodiscard]] VerifyReport VerifyDevice(FormatContext& run, std::int64_t extent, const VerifySettings& settings);

}  // namespace cendrix
