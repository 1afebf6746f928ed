#include "platform/aligned_buffer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>

#include <cstdint>
#endif

namespace cendrix::platform {

#ifndef _WIN32
namespace {

// Direct I/O pins every page of the buffer for each request; a 32 MiB block
// is 8,192 small pages but only 16 huge ones, which doubles what a read
// back gets out of a fast disk. Huge pages need an address aligned to their
// size: a large buffer is mapped with room to spare, cut to that alignment,
// and marked for them (a hint the system may ignore).
constexpr std::size_t kHugePage = std::size_t{2} << 20;

void* MapPages(std::size_t size) {
    if (size < kHugePage) {
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        return p == MAP_FAILED ? nullptr : p;
    }
    const std::size_t spare = size + kHugePage;
    if (spare < size) return nullptr;
    void* raw = ::mmap(nullptr, spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) & ~std::uintptr_t{kHugePage - 1};
    const std::size_t head = aligned - start;
    if (head > 0) ::munmap(raw, head);
    const std::size_t tail = spare - head - size;
    if (tail > 0) ::munmap(reinterpret_cast<void*>(aligned + size), tail);
    ::madvise(reinterpret_cast<void*>(aligned), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

}  // namespace
#endif

void AlignedBuffer::Free::operator()(std::uint8_t* p) const {
#ifdef _WIN32
    ::VirtualFree(p, 0, MEM_RELEASE);
#else
    ::munmap(p, mapped);
#endif
}

AlignedBuffer AlignedBuffer::Allocate(std::size_t size) {
    AlignedBuffer buffer;
    const std::size_t rounded = (size + kAlignment - 1) / kAlignment * kAlignment;
    if (rounded == 0 || rounded < size) return buffer;
    // Anonymous pages straight from the system are zero and page-aligned,
    // which is what the zero buffer needs; a heap block would have to be
    // filled first, page by page, before the first write could start.
#ifdef _WIN32
    void* p = ::VirtualAlloc(nullptr, rounded, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (p == nullptr) return buffer;
#else
    void* p = MapPages(rounded);
    if (p == nullptr) return buffer;
#endif
    buffer.data_ = std::unique_ptr<std::uint8_t, Free>(static_cast<std::uint8_t*>(p), Free{rounded});
    buffer.size_ = size;
    return buffer;
}

}  // namespace cendrix::platform
