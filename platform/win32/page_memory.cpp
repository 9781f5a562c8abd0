#include "platform/page_memory.h"

#include <new>

namespace platform {

// Large pages need a privilege that ordinary users lack; the heap serves instead.
bool HugePagesSupported() {
  return false;
}

void* MapHugePages(std::size_t /*size*/) {
  throw std::bad_alloc();
}

void UnmapPages(void* /*start*/, std::size_t /*size*/) {}

void OfferPages(void* /*start*/, std::size_t /*size*/) {}

}  // namespace platform
