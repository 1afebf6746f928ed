// Finding bytes that are not zero, fast: a verification reads the whole
// disk back and must check each block in far less time than the disk takes
// to deliver it.
#pragma once

#include <cstddef>

namespace cendrix::platform {

// Whether all `size` bytes at `data` are zero.
[[nodiscard]] bool IsAllZero(const void* data, std::size_t size);

// The index of the first byte at or after `from` that is not zero (or that
// is zero, for FirstZero), `size` when there is none.
[[nodiscard]] std::size_t FirstNonZero(const void* data, std::size_t size, std::size_t from = 0);
[[nodiscard]] std::size_t FirstZero(const void* data, std::size_t size, std::size_t from = 0);

}  // namespace cendrix::platform
