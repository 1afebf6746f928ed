#include "platform/aligned_buffer.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

namespace cendrix::platform {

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
    void* p = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return buffer;
#endif
    buffer.data_ = std::unique_ptr<std::uint8_t, Free>(static_cast<std::uint8_t*>(p), Free{rounded});
    buffer.size_ = size;
    return buffer;
}

}  // namespace cendrix::platform
