// A whole erasure as the record of it needs it: what was asked, what the
// wipe did block by block, and what the verification found. The format
// run fills it; the record (JSON, PDF) and the programs' exit statuses read
// it.
#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>
#include <vector>

#include "format/format_context.h"
#include "format/verify_pass.h"

namespace cendrix {

struct FailedBlock {
    std::int64_t offset = 0;
    std::int64_t length = 0;
    std::uint32_t code = 0;  // the Windows error code; 0 for a seek that failed
    friend bool operator==(const FailedBlock&, const FailedBlock&) = default;
};

// The failed blocks a summary keeps; the count goes on beyond them.
inline constexpr std::size_t kRecordedFailedBlocks = 1000;

// What one wipe did.
struct WipeSummary {
    bool quick = false;
    std::int64_t extent = 0;          // the bytes the run was to cover
    FormatOutcome outcome = FormatOutcome::NoBuffer;
    QDateTime started;                // local time, with its offset from UTC
    QDateTime ended;
    std::int64_t bytesWritten = 0;    // written whole, as the disk confirmed
    std::int64_t bytesReached = 0;    // the offset the run got to
    std::int64_t failedBlockCount = 0;
    std::vector<FailedBlock> failedBlocks;  // the first kRecordedFailedBlocks
    std::int64_t elapsedMs = 0;
};

// What the user asked for: the specified run is {quick, no verification}.
struct ErasureRequest {
    bool quick = false;
    std::optional<VerifySettings> verify;
};

// How a run ended, with what the record needs. `wipe` is set once the wipe
// loop ran (its buffer included); `verify` once a verification ran, which
// is only after a wipe that covered its whole extent.
struct ErasureResult {
    FormatOutcome outcome = FormatOutcome::Declined;
    std::optional<WipeSummary> wipe;
    std::optional<VerifyReport> verify;
    QDateTime verifyStarted;
    QDateTime verifyEnded;
};

// Every block written and, when a verification was asked for, every byte it
// checked read back as zero.
bool ErasureSucceeded(const ErasureRequest& request, const ErasureResult& result);

}  // namespace cendrix
