#include "platform/zero_bytes.h"

#include <cstdint>
#include <cstring>

namespace cendrix::platform {

namespace {

// Bytes looked at between two tests of the accumulated bits: large enough
// for the compiler to unroll and vectorise the OR, small enough that a
// dirty block is found without reading much of it.
constexpr std::size_t kChunk = 256;

bool ChunkIsZero(const unsigned char* p) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < kChunk; i += sizeof bits) {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        bits |= word;
    }
    return bits == 0;
}

}  // namespace

bool IsAllZero(const void* data, std::size_t size) {
    return FirstNonZero(data, size) == size;
}

std::size_t FirstNonZero(const void* data, std::size_t size, std::size_t from) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t i = from;
    // Byte by byte up to a chunk boundary, then chunk by chunk; the chunk
    // that holds a non-zero byte is searched byte by byte.
    while (i < size && i % kChunk != 0) {
        if (bytes[i] != 0) return i;
        ++i;
    }
    while (i + kChunk <= size && ChunkIsZero(bytes + i)) i += kChunk;
    for (; i < size; ++i) {
        if (bytes[i] != 0) return i;
    }
    return size;
}

std::size_t FirstZero(const void* data, std::size_t size, std::size_t from) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t i = from;
    while (i < size && bytes[i] != 0) ++i;
    return i;
}

}  // namespace cendrix::platform
