#include "creator/xml/tree_memory.h"

#include <array>
#include <memory_resource>
#include <new>

#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(address, size) ((void)(address), (void)(size))
#endif

namespace qbcd::xml_detail {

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
  std::pmr::monotonic_buffer_resource chunks_{16 * 1024};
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

TreePoolScope::TreePoolScope() : pool_(new TreePool), previous_(currentPool) {
  pool_->Hold();
  currentPool = pool_;
}

TreePoolScope::~TreePoolScope() {
  currentPool = previous_;
  pool_->Release();
}

}  // namespace qbcd::xml_detail
