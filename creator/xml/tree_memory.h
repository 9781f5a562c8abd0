// Memory for the objects of a document tree. While a document is read, the blocks of its nodes,
// attributes and lists come from a pool of that load, which hands freed blocks out again by size
// and returns its memory when the last of its blocks is freed; at other times they come from the
// heap. Reading a large document thus costs no heap call per object, and destroying it none per
// object either. Every block records where it came from, so an object may outlive its document or
// move to another tree. Like the trees themselves, the objects of one load are meant to be used by
// one thread at a time: the pool counts its blocks without locking.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

namespace qbcd::xml_detail {

void* AllocateTreeBlock(std::size_t size);
void FreeTreeBlock(void* block, std::size_t size) noexcept;

// While it lives, the calling thread's tree blocks come from a pool of their own.
class TreePoolScope {
 public:
  TreePoolScope();
  ~TreePoolScope();
  TreePoolScope(const TreePoolScope&) = delete;
  TreePoolScope& operator=(const TreePoolScope&) = delete;

 private:
  class TreePool* pool_;
  TreePool* previous_;
};

// Text in a tree block, for texts read from a document and too long to sit inside a string: the
// string is made only when someone asks for it, and most are never asked for.
class TreeText {
 public:
  TreeText() = default;
  explicit TreeText(std::string_view text);
  ~TreeText() { Reset(); }
  TreeText(TreeText&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  TreeText& operator=(TreeText&& other) noexcept;
  TreeText(const TreeText&) = delete;
  TreeText& operator=(const TreeText&) = delete;

  bool Empty() const { return block_ == nullptr; }
  std::string_view View() const;
  void Reset() noexcept;

 private:
  // The length, then the bytes.
  std::byte* block_ = nullptr;
};

// Base of the classes whose objects are tree blocks.
struct TreeObject {
  static void* operator new(std::size_t size) { return AllocateTreeBlock(size); }
  static void operator delete(void* block, std::size_t size) noexcept { FreeTreeBlock(block, size); }
};

// The allocator of the containers inside tree objects.
template <typename T>
struct TreeAllocator {
  using value_type = T;

  TreeAllocator() = default;
  template <typename U>
  TreeAllocator(const TreeAllocator<U>& /*other*/) noexcept {}

  T* allocate(std::size_t count) { return static_cast<T*>(AllocateTreeBlock(count * sizeof(T))); }
  void deallocate(T* block, std::size_t count) noexcept { FreeTreeBlock(block, count * sizeof(T)); }
  friend bool operator==(const TreeAllocator& /*a*/, const TreeAllocator& /*b*/) { return true; }
};

}  // namespace qbcd::xml_detail
