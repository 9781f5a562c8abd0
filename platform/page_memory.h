// Memory in whole huge pages, for large blocks that are filled at once and walked often (the chunks
// of large XML trees): one page fault and one TLB entry per huge page instead of per small page.
// Where the platform offers no such memory, callers take the heap.
#pragma once

#include <cstddef>

namespace platform {

constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

// True when MapHugePages can be used here.
bool HugePagesSupported();
// Size bytes (a multiple of kHugePageSize) starting on a huge-page boundary, the system asked to back
// them with huge pages. Throws std::bad_alloc when the memory cannot be had.
void* MapHugePages(std::size_t size);
void UnmapPages(void* start, std::size_t size);
// The pages keep their addresses, but the system may take their content back when memory runs short;
// the next write to them makes them the caller's again.
void OfferPages(void* start, std::size_t size);

}  // namespace platform
