#include "creator/xml/tree_memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <memory_resource>
#include <mutex>
#include <new>
#include <string>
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
  // The chunks of a tree from a 20 MB document add up to about 64 MB. The bound is on address space
  // only, as the kernel takes the pages of kept chunks back whenever memory runs short.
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

// Cuts the blocks, kept texts and names of a pool from chunks that grow with the tree, each twice the
// one before from a small first one: a small document takes little, a large one a few chunks. From
// the huge-page size on, a chunk is whole huge pages and all of it is used, as a huge page once
// touched is resident as a whole. All chunks go back together when the chain ends.
class ChunkChain {
 public:
  ChunkChain() = default;
  ~ChunkChain() {
    for (const Chunk& chunk : chunks_) Chunks()->deallocate(chunk.start, chunk.size, kChunkAlignment);
  }
  ChunkChain(const ChunkChain&) = delete;
  ChunkChain& operator=(const ChunkChain&) = delete;

  void* Allocate(std::size_t size, std::size_t alignment) {
    void* at = next_;
    std::size_t space = static_cast<std::size_t>(end_ - next_);
    if (next_ == nullptr || std::align(alignment, size, at, space) == nullptr) {
      Grow(size + alignment);
      at = next_;
      space = static_cast<std::size_t>(end_ - next_);
      std::align(alignment, size, at, space);
    }
    next_ = static_cast<std::byte*>(at) + size;
    return at;
  }

 private:
  struct Chunk {
    std::byte* start;
    std::size_t size;
  };
  static constexpr std::size_t kFirstChunk = 16 * 1024;
  static constexpr std::size_t kChunkAlignment = alignof(std::max_align_t);

  void Grow(std::size_t least) {
    std::size_t size = std::max(nextSize_, least);
    if (size >= platform::kHugePageSize)
      size = (size + platform::kHugePageSize - 1) / platform::kHugePageSize * platform::kHugePageSize;
    chunks_.reserve(chunks_.size() + 1);
    auto* start = static_cast<std::byte*>(Chunks()->allocate(size, kChunkAlignment));
    chunks_.push_back({start, size});
    next_ = start;
    end_ = start + size;
    nextSize_ = size * 2;
  }

  std::vector<Chunk> chunks_;
  std::byte* next_ = nullptr;
  std::byte* end_ = nullptr;
  std::size_t nextSize_ = kFirstChunk;
};

}  // namespace

// The pool's names, each made once: a document repeats a few dozen element and attribute names
// hundreds of thousands of times. Open addressing over a power of two of slots, at most half full;
// the strings sit in the pool's chunks and are destroyed with the table.
class NameTable {
 public:
  explicit NameTable(ChunkChain& memory) : memory_(memory), slots_(kFirstSlots, nullptr) {}
  ~NameTable() {
    for (std::string* name : slots_)
      if (name != nullptr) std::destroy_at(name);
  }
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  const std::string& Intern(std::string_view name) {
    std::string*& slot = SlotOf(name);
    if (slot != nullptr) return *slot;
    std::string* made = ::new (memory_.Allocate(sizeof(std::string), alignof(std::string))) std::string(name);
    slot = made;
    if (++count_ * 2 > slots_.size()) Grow();
    return *made;
  }

 private:
  static constexpr std::size_t kFirstSlots = 64;

  std::string*& SlotOf(std::string_view name) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::hash<std::string_view>{}(name)&mask;; i = (i + 1) & mask)
      if (slots_[i] == nullptr || *slots_[i] == name) return slots_[i];
  }
  // The table stays as it was when the larger one cannot be had.
  void Grow() {
    std::vector<std::string*> names(slots_.size() * 2, nullptr);
    names.swap(slots_);
    for (std::string* name : names)
      if (name != nullptr) SlotOf(*name) = name;
  }

  ChunkChain& memory_;
  std::vector<std::string*> slots_;
  std::size_t count_ = 0;
};

// Freed blocks are kept in one list per size step; fresh ones, kept texts and names are cut from
// growing chunks that all go back together with the pool.
class TreePool {
 public:
  static constexpr std::size_t kStep = kTreeAlignment;
  static constexpr std::size_t kLargestBlock = 512;

  // A block counts as a user once it is had: a chunk that cannot be had leaves the count as it was.
  void* Allocate(std::size_t size) {
    RecycledBlock*& recycled = recycled_[StepOf(size)];
    if (recycled == nullptr) {
      void* fresh = chunks_.Allocate(StepOf(size) * kStep, kStep);
      ++users_;
      return fresh;
    }
    ++users_;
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

  KeptText Keep(std::string_view text) {
    if (text.empty()) return KeptText();
    const std::uint64_t size = text.size();  // 64 bits also where size_t has 32
    if (size > UINT32_MAX) throw std::bad_alloc();
    const auto length = static_cast<std::uint32_t>(size);
    auto* start = static_cast<char*>(chunks_.Allocate(sizeof length + length, alignof(std::uint32_t)));
    std::memcpy(start, &length, sizeof length);
    std::memcpy(start + sizeof length, text.data(), length);
    return KeptText(start);
  }
  const std::string& Intern(std::string_view name) { return names_.Intern(name); }

 private:
  struct RecycledBlock {
    RecycledBlock* next;
  };
  static std::size_t StepOf(std::size_t size) { return (size + kStep - 1) / kStep; }

  ChunkChain chunks_;
  std::array<RecycledBlock*, kLargestBlock / kStep + 1> recycled_{};
  std::size_t users_ = 0;  // blocks handed out and not freed, and scopes
  NameTable names_{chunks_};
};

namespace {

// Room before each block for the pool it was made in, with a mark for blocks the heap serves.
constexpr std::size_t kHeaderSize = kTreeAlignment;
constexpr std::uintptr_t kFromHeap = 1;

thread_local TreePool* currentPool = nullptr;

std::uintptr_t HeaderOf(const void* block) {
  std::uintptr_t header = 0;
  std::memcpy(&header, static_cast<const std::byte*>(block) - kHeaderSize, sizeof header);
  return header;
}

TreePool* PoolOf(std::uintptr_t header) {
  return reinterpret_cast<TreePool*>(header & ~kFromHeap);
}

}  // namespace

void* AllocateTreeBlock(std::size_t size) {
  const std::size_t total = size + kHeaderSize;
  TreePool* pool = currentPool;
  void* raw = nullptr;
  if (pool != nullptr && total <= TreePool::kLargestBlock) {
    raw = pool->Allocate(total);
    ::new (raw) std::uintptr_t(reinterpret_cast<std::uintptr_t>(pool));
  } else {
    raw = ::operator new(total);
    ::new (raw) std::uintptr_t(reinterpret_cast<std::uintptr_t>(pool) | kFromHeap);
    if (pool != nullptr) pool->Hold();
  }
  return static_cast<std::byte*>(raw) + kHeaderSize;
}

void FreeTreeBlock(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  void* raw = static_cast<std::byte*>(block) - kHeaderSize;
  const std::uintptr_t header = HeaderOf(block);
  TreePool* pool = PoolOf(header);
  if ((header & kFromHeap) == 0) return pool->Free(raw, size + kHeaderSize);
  ::operator delete(raw);
  if (pool != nullptr) pool->Release();
}

std::string_view KeptText::View() const {
  if (start_ == nullptr) return {};
  std::uint32_t length = 0;
  std::memcpy(&length, start_, sizeof length);
  return {start_ + sizeof length, length};
}

TreePoolScope::TreePoolScope() : pool_(new TreePool), previous_(currentPool) {
  pool_->Hold();
  currentPool = pool_;
}

TreePoolScope::TreePoolScope(const void* block) : pool_(PoolOf(HeaderOf(block))), previous_(currentPool) {
  if (pool_ != nullptr) pool_->Hold();
  currentPool = pool_;
}

TreePoolScope::~TreePoolScope() {
  currentPool = previous_;
  if (pool_ != nullptr) pool_->Release();
}

KeptText TreePoolScope::Keep(std::string_view text) {
  return pool_->Keep(text);
}

const std::string& TreePoolScope::Intern(std::string_view name) {
  return pool_->Intern(name);
}

}  // namespace qbcd::xml_detail
