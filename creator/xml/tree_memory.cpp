#include "creator/xml/tree_memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <mutex>
#include <new>
#include <vector>

#include "platform/page_memory.h"
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace qbcd::xml_detail {
namespace {

// The chunks of large trees. Reading one touches every page of them: in huge pages that takes a
// five-hundredth of the page faults (and of the TLB entries when the tree is walked). A released
// chunk is kept for the next tree up to a bound, its pages marked free so that the kernel may take
// them back when memory runs short; a document read again thus mostly finds its pages in place.
// Smaller chunks come from the heap, as a small tree would not fill a huge page. Pools of several
// threads share the chunks, hence the lock.
class ChunkSource : public std::pmr::memory_resource {
 public:
  static constexpr std::size_t kHugePage = platform::kHugePageSize;
  // The chunks of a tree from a 20 MB document add up to about 160 MB. The bound is on address
  // space only, as the kernel takes the pages of kept chunks back whenever memory runs short.
  static constexpr std::size_t kKeptBytes = std::size_t{256} << 20;

 private:
  struct Chunk {
    std::byte* start;
    std::size_t size;
  };

  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (bytes < kHugePage) return Heap()->allocate(bytes, alignment);
    const std::size_t size = HugePagesFor(bytes);
    if (void* kept = TakeKept(size)) return kept;
    return platform::MapHugePages(size);
  }
  void do_deallocate(void* chunk, std::size_t bytes, std::size_t alignment) override {
    if (bytes < kHugePage) return Heap()->deallocate(chunk, bytes, alignment);
    const Chunk released{static_cast<std::byte*>(chunk), HugePagesFor(bytes)};
    // The pools poison the blocks they recycle; the next user of the pages must find them clean.
    ASAN_UNPOISON_MEMORY_REGION(released.start, released.size);
    if (!Keep(released)) platform::UnmapPages(released.start, released.size);
  }
  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  void* TakeKept(std::size_t size) {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(kept_.begin(), kept_.end(), [&](const Chunk& chunk) { return chunk.size == size; });
    if (found == kept_.end()) return nullptr;
    std::byte* start = found->start;
    keptBytes_ -= size;
    kept_.erase(found);
    return start;
  }
  bool Keep(const Chunk& chunk) {
    const std::lock_guard lock(mutex_);
    if (keptBytes_ + chunk.size > kKeptBytes) return false;
    platform::OfferPages(chunk.start, chunk.size);
    kept_.push_back(chunk);
    keptBytes_ += chunk.size;
    return true;
  }
  static std::pmr::memory_resource* Heap() { return std::pmr::new_delete_resource(); }
  static std::size_t HugePagesFor(std::size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

  std::mutex mutex_;
  std::vector<Chunk> kept_;
  std::size_t keptBytes_ = 0;
};

// Never destroyed: a document in a static object may give its chunks back after the statics of
// this unit are gone. Without huge pages every chunk comes from the heap.
std::pmr::memory_resource* Chunks() {
  static std::pmr::memory_resource* const source =
      platform::HugePagesSupported() ? new ChunkSource : std::pmr::new_delete_resource();
  return source;
}

}  // namespace

// Freed blocks are kept in one list per size step; fresh ones are cut from growing chunks that all
// go back to the heap together with the pool.
class TreePool {
 public:
  static constexpr std::size_t kStep = alignof(std::max_align_t);
  static constexpr std::size_t kLargestBlock = 512;

  void* Allocate(std::size_t size) {
    ++users_;
    RecycledBlock*& recycled = recycled_[StepOf(size)];
    if (recycled == nullptr) return chunks_.allocate(StepOf(size) * kStep, kStep);
    RecycledBlock* block = recycled;
    ASAN_UNPOISON_MEMORY_REGION(block, StepOf(size) * kStep);
    recycled = block->next;
    return block;
  }
  // Under AddressSanitizer a recycled block stays poisoned until it is handed out again, so that a
  // use after free of a tree object is still reported.
  void Free(void* block, std::size_t size) noexcept {
    RecycledBlock*& recycled = recycled_[StepOf(size)];
    recycled = ::new (block) RecycledBlock{recycled};
    ASAN_POISON_MEMORY_REGION(block, StepOf(size) * kStep);
    Release();
  }
  void Hold() noexcept { ++users_; }
  void Release() noexcept {
    if (--users_ == 0) delete this;
  }

 private:
  struct RecycledBlock {
    RecycledBlock* next;
  };
  static std::size_t StepOf(std::size_t size) { return (size + kStep - 1) / kStep; }

  // The first chunk holds a small document's tree.
  std::pmr::monotonic_buffer_resource chunks_{16 * 1024, Chunks()};
  std::array<RecycledBlock*, kLargestBlock / kStep + 1> recycled_{};
  std::size_t users_ = 0;  // blocks handed out and not freed, and scopes
};

namespace {

// Room before each block for its pool; keeps the block aligned for any type.
constexpr std::size_t kHeaderSize = TreePool::kStep;

thread_local TreePool* currentPool = nullptr;

TreePool*& PoolOf(void* raw) {
  return *static_cast<TreePool**>(raw);
}

}  // namespace

void* AllocateTreeBlock(std::size_t size) {
  const std::size_t total = size + kHeaderSize;
  TreePool* pool = total <= TreePool::kLargestBlock ? currentPool : nullptr;
  void* raw = pool != nullptr ? pool->Allocate(total) : ::operator new(total);
  PoolOf(raw) = pool;
  return static_cast<std::byte*>(raw) + kHeaderSize;
}

void FreeTreeBlock(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  void* raw = static_cast<std::byte*>(block) - kHeaderSize;
  TreePool* pool = PoolOf(raw);
  if (pool == nullptr)
    ::operator delete(raw);
  else
    pool->Free(raw, size + kHeaderSize);
}

TreeText::TreeText(std::string_view text) {
  const std::uint32_t length = static_cast<std::uint32_t>(text.size());
  block_ = static_cast<std::byte*>(AllocateTreeBlock(sizeof length + length));
  std::memcpy(block_, &length, sizeof length);
  std::memcpy(block_ + sizeof length, text.data(), length);
}

TreeText& TreeText::operator=(TreeText&& other) noexcept {
  if (this != &other) {
    Reset();
    block_ = std::exchange(other.block_, nullptr);
  }
  return *this;
}

std::string_view TreeText::View() const {
  std::uint32_t length = 0;
  if (block_ == nullptr) return {};
  std::memcpy(&length, block_, sizeof length);
  return {reinterpret_cast<const char*>(block_ + sizeof length), length};
}

void TreeText::Reset() noexcept {
  if (block_ == nullptr) return;
  FreeTreeBlock(block_, sizeof(std::uint32_t) + View().size());
  block_ = nullptr;
}

TreePoolScope::TreePoolScope() : pool_(new TreePool), previous_(currentPool) {
  pool_->Hold();
  currentPool = pool_;
}

TreePoolScope::~TreePoolScope() {
  currentPool = previous_;
  pool_->Release();
}

}  // namespace qbcd::xml_detail
