// The attributes of an element as the reader found them: the pool's name and the kept text of each,
// in one block. The node makes them into its TXMLAttributeList, with an object per attribute, only
// when someone asks for its list: a large document has hundreds of thousands of attributes, and most
// are never asked for one by one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "creator/xml/tree_memory.h"

namespace qbcd {
class TXMLAttributeList;
class TXMLNode;
}  // namespace qbcd

namespace qbcd::xml_detail {

struct ReadAttribute {
  const std::string* name;
  KeptText value;
};

class ReadAttributes {
 public:
  // A block of the current pool holding the Count attributes from First on (Count above 0).
  static ReadAttributes* Make(const ReadAttribute* first, uint32_t count);
  static void Destroy(ReadAttributes* attributes) noexcept;
  ReadAttributes(const ReadAttributes&) = delete;
  ReadAttributes& operator=(const ReadAttributes&) = delete;

  uint32_t Count() const { return count_; }
  const ReadAttribute* begin() const;
  const ReadAttribute* end() const { return begin() + count_; }
  // The list of Node with an attribute object for each, made in the pool of these attributes.
  std::unique_ptr<TXMLAttributeList> MakeList(TXMLNode* node) const;

 private:
  explicit ReadAttributes(uint32_t count) : count_(count) {}
  static std::size_t BlockSize(uint32_t count);

  uint32_t count_;
};

// A node's attributes in one word: its list once made, else the attributes as read, or none.
class AttributeSlot {
 public:
  AttributeSlot() = default;
  ~AttributeSlot() { Reset(); }
  AttributeSlot(const AttributeSlot&) = delete;
  AttributeSlot& operator=(const AttributeSlot&) = delete;

  TXMLAttributeList* List() const;
  const ReadAttributes* Read() const;
  int32_t Count() const;
  // Each replaces what the slot held.
  void SetList(std::unique_ptr<TXMLAttributeList> list);
  void SetRead(ReadAttributes* attributes);
  void Reset() noexcept;
  // The list; the slot holds nothing afterwards.
  std::unique_ptr<TXMLAttributeList> TakeList();

 private:
  static constexpr std::uintptr_t kRead = 1;
  std::uintptr_t bits_ = 0;
};

}  // namespace qbcd::xml_detail
