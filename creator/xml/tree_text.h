// The texts of tree objects in one word each: a value's text, an element's or an attribute's name,
// a comment. Each is either kept in the pool of the load that read it (see tree_memory.h), as long
// as nobody changes it, or a string of the object's own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "creator/xml/tree_memory.h"

namespace qbcd::xml_detail {

// A value's text: none, a kept text, or a string of its own. A kept text becomes a string of its own
// when someone asks for a string, as the model answers references to strings. One bit is left to the
// owner.
class TreeString {
 public:
  TreeString() = default;
  ~TreeString() { Reset(); }
  TreeString(const TreeString&) = delete;
  TreeString& operator=(const TreeString&) = delete;

  bool Empty() const { return (bits_ & kPointer) == 0; }
  std::string_view View() const;
  const std::string& String() const;
  // An empty Text leaves none.
  void Assign(std::string text);
  // Only for an object made in the pool that keeps Text.
  void Keep(KeptText text);
  void Reset() noexcept;
  bool Flag() const { return (bits_ & kFlag) != 0; }
  void SetFlag(bool flag) { bits_ = flag ? bits_ | kFlag : bits_ & ~kFlag; }

 private:
  static constexpr std::uintptr_t kKept = 1, kFlag = 2, kPointer = ~std::uintptr_t{3};
  std::string* Own() const { return reinterpret_cast<std::string*>(bits_ & kPointer); }

  mutable std::uintptr_t bits_ = 0;
};

// A name: one of its pool's names, shared with the other objects of the pool, or a string of its own;
// empty until set.
class TreeName {
 public:
  TreeName() = default;
  explicit TreeName(std::string_view name) { Assign(name); }
  ~TreeName();
  TreeName(const TreeName&) = delete;
  TreeName& operator=(const TreeName&) = delete;

  const std::string& Get() const;
  // Only for an object made in the pool of Pooled.
  void Share(const std::string& pooled);
  void Assign(std::string_view name);
  void Swap(TreeName& other) noexcept { std::swap(bits_, other.bits_); }

 private:
  static constexpr std::uintptr_t kOwned = 1;
  std::string* Own() const { return reinterpret_cast<std::string*>(bits_ & ~kOwned); }

  std::uintptr_t bits_ = 0;
};

// A comment: a kept text until its lines are asked for, then the lines of its own.
class TreeLines {
 public:
  explicit TreeLines(KeptText text);
  explicit TreeLines(std::vector<std::string> lines);
  TreeLines(TreeLines&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
  TreeLines& operator=(TreeLines&& other) noexcept;
  ~TreeLines();
  TreeLines(const TreeLines&) = delete;
  TreeLines& operator=(const TreeLines&) = delete;

  const std::vector<std::string>& Lines() const;
  // The lines for another comment, without making them for this one.
  std::vector<std::string> CopyLines() const;

 private:
  static constexpr std::uintptr_t kKept = 1;
  using LineList = std::vector<std::string>;
  LineList* Own() const { return reinterpret_cast<LineList*>(bits_); }

  mutable std::uintptr_t bits_ = 0;
};

}  // namespace qbcd::xml_detail
