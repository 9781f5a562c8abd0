// The index of a long attribute list: its positions chained by the hash of their names with ASCII
// letters folded, so that adding a name checks for a repeat without walking the list. Folding lets
// one chain answer look-ups with and without regard to letter case, so the case setting, which may
// change at any time, never makes the index stale. It holds positions only: the list compares the
// names itself, and names that are equal, or merely share a bucket, just make a chain longer.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "creator/xml/text_utils.h"
#include "creator/xml/tree_memory.h"

namespace qbcd::xml_detail {

// Shorter lists are searched from the start: most elements have a handful of attributes, and there a
// walk is as quick as a hash.
constexpr size_t kIndexedLength = 16;

class NameIndex : public TreeObject {
 public:
  static constexpr uint32_t kNone = UINT32_MAX;

  NameIndex();

  uint32_t Count() const { return static_cast<uint32_t>(next_.size()); }
  // Files the position after the last one under Name.
  void Append(std::string_view name);
  // Files Position under NewName instead of its former name.
  void Rename(uint32_t position, std::string_view newName) noexcept;
  // The lowest position in Name's chain that Accepts takes, or kNone. Chains are not in position
  // order (a renamed position goes to the head of its new chain), hence the minimum.
  template <typename Accepts>
  uint32_t First(std::string_view name, Accepts accepts) const {
    uint32_t first = kNone;
    for (uint32_t position = heads_[BucketOf(HashIgnoringCaseAscii(name))]; position != kNone;
         position = next_[position])
      if (position < first && accepts(position)) first = position;
    return first;
  }

 private:
  size_t BucketOf(uint32_t hash) const { return hash & (heads_.size() - 1); }
  void Link(uint32_t position) noexcept;
  void Unlink(uint32_t position) noexcept;
  // Doubles the buckets, keeping chains short as the list grows.
  void Grow();

  using Positions = std::vector<uint32_t, TreeAllocator<uint32_t>>;
  Positions heads_;   // per bucket (a power of two of them), the position filed there last
  Positions next_;    // per position, the one filed before it in its bucket
  Positions hashes_;  // per position, the hash of its name, so that growing needs no names
};

}  // namespace qbcd::xml_detail
