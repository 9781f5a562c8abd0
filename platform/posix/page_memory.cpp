#include "platform/page_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <new>

namespace platform {

bool HugePagesSupported() {
  return true;
}

// More than Size is mapped and the ends cut off, for a start on a huge-page boundary.
void* MapHugePages(std::size_t size) {
  auto* mapped = static_cast<std::byte*>(
      ::mmap(nullptr, size + kHugePageSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  const std::size_t head = (kHugePageSize - reinterpret_cast<std::uintptr_t>(mapped) % kHugePageSize) % kHugePageSize;
  if (head > 0) ::munmap(mapped, head);
  if (head < kHugePageSize) ::munmap(mapped + head + size, kHugePageSize - head);
  ::madvise(mapped + head, size, MADV_HUGEPAGE);
  return mapped + head;
}

void UnmapPages(void* start, std::size_t size) {
  ::munmap(start, size);
}

void OfferPages(void* start, std::size_t size) {
  ::madvise(start, size, MADV_FREE);
}

}  // namespace platform
