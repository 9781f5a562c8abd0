/*
 * Stores an element's attributes as read in one tree-pool block: a count followed by the attribute
 * records. An AttributeSlot packs either that block or a made TXMLAttributeList into one word.
 * MakeList builds the list from the block, inside the same pool, once it is asked for. The slot
 * tells the two apart by the low bit and frees whichever it holds.
 */
#include "creator/xml/read_attributes.h"

#include <cstddef>
#include <memory>
#include <new>

#include "creator/xml/xml_lib.h"

namespace qbcd::xml_detail {
namespace {

// The attributes follow the count, aligned for their type.
constexpr std::size_t kHeadSize =
    (sizeof(uint32_t) + alignof(ReadAttribute) - 1) / alignof(ReadAttribute) * alignof(ReadAttribute);

}  // namespace

std::size_t ReadAttributes::BlockSize(uint32_t count) {
  // Example: with a four-byte count and eight-byte record alignment, kHeadSize is 8, so three
  // records of 16 bytes would take 56 bytes. Destroy recomputes the same size from count_.
  return kHeadSize + count * sizeof(ReadAttribute);
}

ReadAttributes* ReadAttributes::Make(const ReadAttribute* first, uint32_t count) {
  auto* block = static_cast<std::byte*>(AllocateTreeBlock(BlockSize(count)));
  // The records are copied into the block before the head is constructed at the block's start.
  std::uninitialized_copy(first, first + count, reinterpret_cast<ReadAttribute*>(block + kHeadSize));
  return ::new (block) ReadAttributes(count);
}

void ReadAttributes::Destroy(ReadAttributes* attributes) noexcept {
  if (attributes != nullptr) FreeTreeBlock(attributes, BlockSize(attributes->count_));
}

const ReadAttribute* ReadAttributes::begin() const {
  // std::launder is used because the records were created in raw storage apart from this object.
  return std::launder(reinterpret_cast<const ReadAttribute*>(reinterpret_cast<const std::byte*>(this) + kHeadSize));
}

std::unique_ptr<TXMLAttributeList> ReadAttributes::MakeList(TXMLNode* node) const {
  // The list and its attribute objects are made in the pool that holds this block.
  const TreePoolScope pool(this);
  auto list = std::make_unique<TXMLAttributeList>(node);
  list->items_.reserve(count_);
  for (const ReadAttribute& read : *this) {
    auto attribute = std::make_unique<TXMLAttribute>(list.get());
    attribute->name_.Share(*read.name);
    attribute->value_.text_.Keep(read.value);
    list->items_.push_back(std::move(attribute));
  }
  return list;
}

TXMLAttributeList* AttributeSlot::List() const {
  // The low bit tags read attributes; a list pointer is stored with that bit clear.
  return (bits_ & kRead) == 0 ? reinterpret_cast<TXMLAttributeList*>(bits_) : nullptr;
}

const ReadAttributes* AttributeSlot::Read() const {
  return (bits_ & kRead) != 0 ? reinterpret_cast<const ReadAttributes*>(bits_ & ~kRead) : nullptr;
}

int32_t AttributeSlot::Count() const {
  if (const TXMLAttributeList* list = List()) return list->Count();
  if (const ReadAttributes* read = Read()) return static_cast<int32_t>(read->Count());
  return 0;
}

void AttributeSlot::SetList(std::unique_ptr<TXMLAttributeList> list) {
  Reset();
  bits_ = reinterpret_cast<std::uintptr_t>(list.release());
}

void AttributeSlot::SetRead(ReadAttributes* attributes) {
  Reset();
  if (attributes != nullptr) bits_ = reinterpret_cast<std::uintptr_t>(attributes) | kRead;
}

void AttributeSlot::Reset() noexcept {
  if ((bits_ & kRead) != 0)
    ReadAttributes::Destroy(reinterpret_cast<ReadAttributes*>(bits_ & ~kRead));
  else
    delete List();
  bits_ = 0;
}

std::unique_ptr<TXMLAttributeList> AttributeSlot::TakeList() {
  std::unique_ptr<TXMLAttributeList> list(List());
  // Only a list is handed out. When the slot holds read attributes, they stay there and the answer
  // is null.
  if (list != nullptr) bits_ = 0;
  return list;
}

}  // namespace qbcd::xml_detail
