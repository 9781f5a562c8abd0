// Memory for the objects of a document tree. While a document is read, the blocks of its nodes,
// attributes and lists come from a pool of that load, which hands freed blocks out again by size;
// at other times they come from the heap. The pool also keeps the texts the reader decoded and one
// string of each name, without a block of their own. Every block made during a load holds the load's
// pool, also a block too large for the pool that the heap serves, and the pool lives as long as any
// of its blocks: an object may outlive its document or move to another tree, and the texts and names
// it refers to stay with it. Reading a large document thus costs no heap call per object, and
// destroying it none per object either. Like the trees themselves, the objects of one load are meant
// to be used by one thread at a time: the pool counts its blocks without locking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qbcd::xml_detail {

// The alignment of every block: no type of the tree needs more.
constexpr std::size_t kTreeAlignment = 8;

void* AllocateTreeBlock(std::size_t size);
void FreeTreeBlock(void* block, std::size_t size) noexcept;

// A text kept in a pool: its length, then its bytes. It lasts as long as the pool; nullptr is no text.
class KeptText {
 public:
  KeptText() = default;
  explicit KeptText(const char* start) : start_(start) {}

  bool Empty() const { return start_ == nullptr; }
  std::string_view View() const;
  const char* Start() const { return start_; }

 private:
  const char* start_ = nullptr;  // aligned for the length
};

class TreePool;

// While it lives, the calling thread's tree blocks come from its pool.
class TreePoolScope {
 public:
  // A new pool, for the objects of one load.
  TreePoolScope();
  // The pool that Block was made in, for objects that go with it; the heap when Block was made
  // outside any load.
  explicit TreePoolScope(const void* block);
  ~TreePoolScope();
  TreePoolScope(const TreePoolScope&) = delete;
  TreePoolScope& operator=(const TreePoolScope&) = delete;

  // The pool's copy of Text; no text for an empty one. Only in a scope with a pool, and only for
  // objects made in it.
  KeptText Keep(std::string_view text);
  // The pool's one string equal to Name, made at its first use. The same conditions apply.
  const std::string& Intern(std::string_view name);

 private:
  TreePool* pool_;
  TreePool* previous_;
};

// Base of the classes whose objects are tree blocks.
struct TreeObject {
  static void* operator new(std::size_t size) { return AllocateTreeBlock(size); }
  static void operator delete(void* block, std::size_t size) noexcept { FreeTreeBlock(block, size); }
};

// The allocator of the containers inside tree objects.
template <typename T>
struct TreeAllocator {
  static_assert(alignof(T) <= kTreeAlignment, "tree blocks are not aligned for this type");
  using value_type = T;

  TreeAllocator() = default;
  template <typename U>
  TreeAllocator(const TreeAllocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t count) { return static_cast<T*>(AllocateTreeBlock(count * sizeof(T))); }
  void deallocate(T* block, std::size_t count) noexcept { FreeTreeBlock(block, count * sizeof(T)); }
  friend bool operator==(const TreeAllocator& /*a*/, const TreeAllocator& /*b*/) { return true; }
};

}  // namespace qbcd::xml_detail
