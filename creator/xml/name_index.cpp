/*
 * Chains positions per bucket in three parallel arrays: heads_ per bucket, and next_ and hashes_
 * per position. Append links a new position into its bucket; once positions outnumber buckets it
 * doubles the buckets and relinks every position. Rename unlinks a position and links it again
 * under its new hash.
 */
#include "creator/xml/name_index.h"

namespace qbcd::xml_detail {
namespace {

// The index is made for lists of a few dozen names and up.
constexpr size_t kFirstBuckets = 32;

}  // namespace

NameIndex::NameIndex() : heads_(kFirstBuckets, kNone) {}

void NameIndex::Append(std::string_view name) {
  hashes_.push_back(HashIgnoringCaseAscii(name));
  next_.push_back(kNone);
  if (Count() > heads_.size())
    Grow();
  else
    Link(Count() - 1);
}

void NameIndex::Rename(uint32_t position, std::string_view newName) noexcept {
  Unlink(position);
  hashes_[position] = HashIgnoringCaseAscii(newName);
  Link(position);
}

void NameIndex::Link(uint32_t position) noexcept {
  uint32_t& head = heads_[BucketOf(hashes_[position])];
  next_[position] = head;
  head = position;
}

void NameIndex::Unlink(uint32_t position) noexcept {
  // Walks the bucket's chain to the link that holds Position, then splices Position out. Position
  // has to be in that chain.
  uint32_t* link = &heads_[BucketOf(hashes_[position])];
  while (*link != position) link = &next_[*link];
  *link = next_[position];
}

void NameIndex::Grow() {
  heads_.assign(heads_.size() * 2, kNone);
  for (uint32_t position = 0; position < Count(); ++position) Link(position);
}

}  // namespace qbcd::xml_detail
