// The attribute lists and node lists of the document model.
#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "base/text_rules.h"
#include "creator/xml/name_index.h"
#include "creator/xml/xml_helpers.h"
#include "creator/xml/xml_lib.h"

namespace qbcd {

using xml_detail::HasIndexSuffix;
using xml_detail::IndexSuffixNumber;
using xml_detail::RaiseListIndex;
using xml_detail::StripIndexSuffix;

// The attribute takes the list's settings, or none when it has no list, and its value shares them.
// A non-empty text goes through SetText, so a name already taken in the list raises here.
TXMLAttribute::TXMLAttribute(TXMLAttributeList* list, const std::string& text)
    : Config(list != nullptr ? list->Config : nullptr), list_(list) {
  value_.Config = Config;
  if (!text.empty()) SetText(text);
}

// The attribute is only made with the list, not added to it. SetName's check for a taken name
// therefore runs against the list as it is, and the caller appends the result.
std::unique_ptr<TXMLAttribute> TXMLAttribute::CreateWithValue(TXMLAttributeList* list, const std::string& value,
                                                              const std::string& name) {
  auto attribute = std::make_unique<TXMLAttribute>(list);
  attribute->SetName(name);
  attribute->value_.SetAsString(value);
  return attribute;
}

// Every name passes, so SetName refuses only empty names and names the list already holds.
bool TXMLAttribute::IsValidName(const std::string& /*name*/) const {
  return true;
}

void TXMLAttribute::SetName(const std::string& name) {
  if (!IsValidName(name)) return;
  if (name.empty()) xml_detail::RaiseEmptyAttributeName();
  if (list_ != nullptr && list_->AttributeExists(name)) xml_detail::RaiseAttributeNameTaken(name);
  // Copied before the list refiles the attribute, so that a copy that fails leaves both as they were.
  xml_detail::TreeName renamed(name);
  // The list refiles the attribute before the swap, because Renaming finds its entry under the
  // name the attribute still carries.
  if (list_ != nullptr) list_->Renaming(*this, name);
  name_.Swap(renamed);
}

// Splits at the first blank or '='. "id=7" gives name "id" and value "7". "a b=c" gives name "a"
// and value "b=c". Plain "id" sets only the name and leaves the value as it was.
void TXMLAttribute::SetText(const std::string& text) {
  const size_t split = text.find_first_of(" =");
  SetName(text.substr(0, split));
  if (split != std::string::npos) value_.SetAsString(text.substr(split + 1));
}

// The list takes its settings from the node, or none without one.
TXMLAttributeList::TXMLAttributeList(TXMLNode* node)
    : Config(node != nullptr ? node->Config() : nullptr), node_(node) {}

TXMLAttributeList::~TXMLAttributeList() = default;

std::unique_ptr<TXMLAttributeList> TXMLAttributeList::CreateFromText(TXMLNode* node, TStringAdapter* adapter,
                                                                     const std::string& text) {
  auto list = std::make_unique<TXMLAttributeList>(node);
  list->SetText(text, adapter);
  return list;
}

// Out of range raises EListError here, while Delete raises through RaiseListIndex.
TXMLAttribute* TXMLAttributeList::GetAttributeByIndex(int32_t index) const {
  if (index < 0 || index >= Count())
    throw platform::EListError("TXMLAttributesList.GetAttributeByIndex(): Index out of range");
  return items_[static_cast<size_t>(index)].get();
}

// Returns the first position whose name matches, or -1. Case is ignored only when the settings ask
// for it. A long list asks the name index and checks its candidates with Named; a short one is
// walked in order.
int32_t TXMLAttributeList::IndexOfName(const std::string& name) const {
  const bool ignoreCase = Config != nullptr && Config->IgnoreAttributeNameCase;
  const auto named = [&](size_t i) {
    const std::string& own = items_[i]->Name();
    return ignoreCase ? text_rules::SameTextAscii(own, name) : own == name;
  };
  if (const xml_detail::NameIndex* index = Index()) {
    const uint32_t first = index->First(name, named);
    return first == xml_detail::NameIndex::kNone ? -1 : static_cast<int32_t>(first);
  }
  for (size_t i = 0; i < items_.size(); ++i)
    if (named(i)) return static_cast<int32_t>(i);
  return -1;
}

// The index is built lazily, and only once the list holds kIndexedLength items or more; below that
// it returns nullptr and callers walk the list. Once built, Append and Renaming keep it in step,
// and Delete and Clear drop it.
const xml_detail::NameIndex* TXMLAttributeList::Index() const {
  if (index_ == nullptr && items_.size() >= xml_detail::kIndexedLength) {
    auto index = std::make_unique<xml_detail::NameIndex>();
    for (const Item& item : items_) index->Append(item->Name());
    index_ = std::move(index);
  }
  return index_.get();
}

// An attribute made with this list but not in it (yet) has no position to refile.
void TXMLAttributeList::Renaming(const TXMLAttribute& attribute, const std::string& newName) {
  if (index_ == nullptr) return;
  // Candidates are matched by identity, so the entry filed for this very attribute is the one
  // moved to the new name.
  const uint32_t position = index_->First(attribute.Name(), [&](size_t i) { return items_[i].get() == &attribute; });
  if (position != xml_detail::NameIndex::kNone) index_->Rename(position, newName);
}

// Membership is by pointer, not by name.
bool TXMLAttributeList::Contains(const TXMLAttribute* attribute) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& item) { return item.get() == attribute; });
}

// When no attribute has the name and AutoCreateAttributes is set, this getter appends a new one
// and names it, so a look-up can grow the list.
TXMLAttribute* TXMLAttributeList::GetAttributeByName(const std::string& name) {
  const int32_t index = IndexOfName(name);
  if (index >= 0) return items_[static_cast<size_t>(index)].get();
  if (Config == nullptr || !Config->AutoCreateAttributes) return nullptr;
  TXMLAttribute* attribute = AddNew();
  attribute->SetName(name);
  return attribute;
}

TXMLAttribute* TXMLAttributeList::Append(Item item) {
  // The first append reserves room for four attributes, which avoids the first few regrowths.
  if (items_.empty()) items_.reserve(4);
  items_.push_back(std::move(item));
  try {
    if (index_ != nullptr) index_->Append(items_.back()->Name());
  } catch (const std::bad_alloc&) {
    // The index only speeds look-ups: without room to file the name, the list goes on without it
    // until the next look-up builds it anew.
    index_.reset();
  }
  return items_.back().get();
}

TXMLAttribute* TXMLAttributeList::AddNew() {
  return Append(std::make_unique<TXMLAttribute>(this));
}

// Name and value text are copied into a new attribute owned by this list. A name already held
// raises in SetName.
TXMLAttribute* TXMLAttributeList::AddCopy(const TXMLAttribute& attribute) {
  return Append(TXMLAttribute::CreateWithValue(this, std::string(attribute.Value().View()), attribute.Name()));
}

// Returns false and leaves the existing attribute untouched when the name is already held.
bool TXMLAttributeList::Add(const std::string& name, const std::string& value) {
  if (AttributeExists(name)) return false;
  Append(TXMLAttribute::CreateWithValue(this, value, name));
  return true;
}

void TXMLAttributeList::DeleteByName(const std::string& name) {
  const int32_t index = IndexOfName(name);
  if (index >= 0) Delete(index);
}

// Erasing the owning pointer destroys the attribute.
void TXMLAttributeList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  items_.erase(items_.begin() + index);
  index_.reset();  // the positions after it moved
}

void TXMLAttributeList::Clear() {
  items_.clear();
  index_.reset();
}

// Appends to Strings without clearing it first, unlike the node list's GetNames.
void TXMLAttributeList::GetNames(TNamedObjects<TXMLAttribute>& strings) const {
  for (const auto& item : items_) strings.emplace_back(item->Name(), item.get());
}

// Each entry reads name, '=', then the stored value text unquoted. Name "id" with value 7 gives
// "id=7".
void TXMLAttributeList::GetNameValuePairs(TNamedObjects<TXMLAttribute>& strings) const {
  for (const auto& item : items_)
    strings.emplace_back(item->Name() + "=" + std::string(item->Value().View()), item.get());
}

// Moves this list from its node to Node. With nullptr, the list taken from its node is owned by
// nothing and is destroyed when this returns, so the caller must not use it afterwards.
void TXMLAttributeList::SetNode(TXMLNode* node) {
  if (node == node_) return;
  if (node_ == nullptr)
    throw EXMLInvalidOperation("Attribute list is not held by a node; hand it over with SetAttributes");
  std::unique_ptr<TXMLAttributeList> self = node_->TakeAttributes();
  if (node != nullptr) node->ReplaceAttributes(std::move(self));
}

// The settings go to every attribute and to each attribute's value.
void TXMLAttributeList::SetConfig(TXMLLibConfig* config) {
  Config = config;
  for (auto& item : items_) {
    item->Config = config;
    item->value_.Config = config;
  }
}

void TXMLAttributeList::Validate() {
  // The walk runs backward, so that deleting position i moves only attributes already checked.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TXMLAttribute& attribute = *items_[static_cast<size_t>(i)];
    if (Config != nullptr && Config->RemoveEmpty && attribute.Value().IsEmpty()) {
      Delete(i);
    } else if (text_rules::TrimControlsView(attribute.Name()).empty()) {
      // With RemoveEmpty set, empty values are dropped first. Otherwise a name of only blanks or
      // controls raises, naming the node and the attribute's position.
      const std::string owner = node_ != nullptr ? node_->Name() : "<unkown>";
      throw EXMLNodeAttrNameInvalid(platform::Format("Attribute name can not be empty! (node %s, attribute number %d)",
                                                     {owner, std::to_string(i)}));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Node lists

TXMLNodeList::Entry::Entry(TXMLNode* node, bool owns) noexcept
    : bits_(reinterpret_cast<std::uintptr_t>(node) | (owns ? kOwns : 0)) {}

// The previous contents move into Old, whose destructor deletes the previous node if this entry
// owned it. This happens only after Other's bits are taken, and the guard keeps a self-move from
// deleting the node.
TXMLNodeList::Entry& TXMLNodeList::Entry::operator=(Entry&& other) noexcept {
  if (this != &other) {
    Entry old(std::move(*this));
    bits_ = std::exchange(other.bits_, 0);
  }
  return *this;
}

// The ownership flag travels in the same bits as the pointer, and only an owning entry deletes its
// node.
TXMLNodeList::Entry::~Entry() {
  if ((bits_ & kOwns) != 0) delete get();
}

// Clearing the flag together with the pointer keeps the destructor from deleting the node handed
// out.
TXMLNode* TXMLNodeList::Entry::release() noexcept {
  TXMLNode* node = get();
  bits_ = 0;
  return node;
}

// OwnsNodes decides whether the entries made for added nodes own them.
TXMLNodeList::TXMLNodeList(TXMLNode* owner, bool ownsNodes)
    : Config(owner != nullptr ? owner->Config() : nullptr), owner_(owner), ownsNodes_(ownsNodes) {}

// Clear deletes the nodes the entries own.
TXMLNodeList::~TXMLNodeList() {
  Clear();
}

std::unique_ptr<TXMLNodeList> TXMLNodeList::CreateCopy(TXMLNode* owner, bool ownsNodes, const TXMLNodeList& source) {
  auto list = std::make_unique<TXMLNodeList>(owner, ownsNodes);
  list->CopyEntries(source);
  return list;
}

// Each node is copied deeply through TXMLNode::CreateCopy under this list's owner, while null
// entries stay null. The source's settings are applied last, so they reach every copy.
void TXMLNodeList::CopyEntries(const TXMLNodeList& source) {
  Clear();
  items_.reserve(source.items_.size());
  for (const auto& item : source.items_) {
    // Copies have no other owner, so the list keeps them even when it does not own added nodes.
    if (item == nullptr)
      items_.emplace_back(nullptr, ownsNodes_);
    else
      items_.emplace_back(TXMLNode::CreateCopy(owner_, *item.get()).release(), true);
  }
  SetConfig(source.Config);
}

// A null entry gives nullptr rather than an exception.
TXMLNode* TXMLNodeList::GetNodeByIndex(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  return items_[static_cast<size_t>(index)].get();
}

// Callers check the index. With an owner, a node under a different parent is refused; otherwise
// the node is reparented and given the list's settings. Without an owner, the list takes the
// settings of the node added last.
void TXMLNodeList::InsertEntry(int32_t index, TXMLNode* node) {
  if (node != nullptr && owner_ != nullptr) {
    if (node->parent_ != nullptr && node->parent_ != owner_)
      throw EXMLNodeIsAlreadyInStructure(
          platform::Format("node \"%s\" already in structure (parent \"%s\")!", {node->Name(), node->parent_->Name()}));
    node->parent_ = owner_;
    node->SetConfig(Config);
  } else if (node != nullptr) {
    Config = node->Config();
  }
  if (items_.empty()) items_.reserve(4);
  items_.emplace(items_.begin() + index, node, ownsNodes_);
}

// Returns the new last position, for example 3 when the list held 3 entries.
int32_t TXMLNodeList::Add(TXMLNode* node) {
  Insert(Count(), node);
  return Count() - 1;
}

int32_t TXMLNodeList::Add(std::unique_ptr<TXMLNode> node) {
  Insert(Count(), std::move(node));
  return Count() - 1;
}

void TXMLNodeList::Insert(int32_t index, TXMLNode* node) {
  if (index < 0 || index > Count()) RaiseListIndex(index);
  InsertEntry(index, node);
}

void TXMLNodeList::Insert(int32_t index, std::unique_ptr<TXMLNode> node) {
  if (index < 0 || index > Count()) RaiseListIndex(index);
  InsertEntry(index, node.get());
  // The pointer is released only when the list owns its entries, so that deleting the node is left
  // to the entry's destructor.
  if (ownsNodes_) node.release();
}

// Needs an owner. The node is made and added through the owner's node list. If naming it or
// setting its value throws, it is removed again and the result is false.
bool TXMLNodeList::AddNew(const std::string& name, const std::string& value) {
  if (owner_ == nullptr) return false;
  TXMLNode* node = nullptr;
  try {
    node = TXMLNode::Create(*owner_);
    node->SetName(name);
    node->Value().SetAsString(value);
    return true;
  } catch (const std::exception&) {
    if (node != nullptr) Remove(node);
    return false;
  }
}

void TXMLNodeList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  // The entry is moved out and erased before it dies. The destructor of an owned node then looks
  // for itself in this list and no longer finds itself.
  Entry entry = std::move(items_[static_cast<size_t>(index)]);
  items_.erase(items_.begin() + index);
  // A list that does not own its node only unhooks it from its parent.
  if (!ownsNodes_ && entry != nullptr) entry->parent_ = nullptr;
}

// Returns the position the node had, or -1 when it was not in the list.
int32_t TXMLNodeList::Remove(TXMLNode* node) {
  const int32_t index = IndexOf(node);
  if (index >= 0) Delete(index);
  return index;
}

// Called by a node while it is being destroyed. Releasing the entry first keeps it from deleting
// the node a second time.
void TXMLNodeList::Detach(const TXMLNode* node) {
  const int32_t index = IndexOf(node);
  if (index < 0) return;
  (void)items_[static_cast<size_t>(index)].release();
  items_.erase(items_.begin() + index);
}

int32_t TXMLNodeList::IndexOf(const TXMLNode* node) const {
  for (size_t i = 0; i < items_.size(); ++i)
    if (items_[i].get() == node) return static_cast<int32_t>(i);
  return -1;
}

bool TXMLNodeList::SameName(const std::string& a, const std::string& b) const {
  return Config != nullptr && Config->IgnoreNodeNameCase ? text_rules::SameTextAscii(a, b) : a == b;
}

// The name is trimmed of controls. A negative Index means the occurrence comes from the name's
// index suffix, or -1 without one. An Index of 0 or less gives the first match, and Index 2 gives
// the third. Null entries are skipped.
int32_t TXMLNodeList::IndexOfName(const std::string& name, int32_t index) const {
  std::string wanted = text_rules::TrimControls(name);
  if (index < 0) {
    index = -1;
    if (HasIndexSuffix(wanted)) {
      index = IndexSuffixNumber(wanted);
      wanted = StripIndexSuffix(wanted);
    }
  }
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i] == nullptr || !SameName(items_[i]->Name(), wanted)) continue;
    if (index <= 0) return static_cast<int32_t>(i);
    --index;
  }
  return -1;
}

TXMLNode* TXMLNodeList::GetNodeByName(const std::string& name, int32_t index) const {
  return GetItemByName(name, index);
}

TXMLNode* TXMLNodeList::GetItemByName(const std::string& name, int32_t index) const {
  const int32_t found = IndexOfName(name, index);
  return found >= 0 ? items_[static_cast<size_t>(found)].get() : nullptr;
}

// Counts plain names only: an index suffix is not read here.
int32_t TXMLNodeList::CountOfName(const std::string& name) const {
  const std::string wanted = text_rules::TrimControls(name);
  return static_cast<int32_t>(std::count_if(items_.begin(), items_.end(), [&](const Entry& item) {
    return item != nullptr && SameName(item->Name(), wanted);
  }));
}

// "*" takes every node. Flag 1 compares the names as they are; any other flag lowers both the name
// and the mask first. Matches are added to List without clearing it.
void TXMLNodeList::GetNodesByMask(TXMLNodeList* list, const std::string& mask, int32_t flag) const {
  if (list == nullptr) return;
  const std::string lowerMask = text_rules::LowerAscii(mask);
  for (const auto& item : items_) {
    if (item == nullptr) continue;
    const bool matches = mask == "*" || (flag == 1 ? MatchesMask(item->Name(), mask)
                                                   : MatchesMask(text_rules::LowerAscii(item->Name()), lowerMask));
    if (matches) list->Add(item.get());
  }
}

// Clears Strings first, then lists every entry that is not null.
void TXMLNodeList::GetNames(TNamedObjects<TXMLNode>& strings) const {
  strings.clear();
  for (const auto& item : items_)
    if (item != nullptr) strings.emplace_back(item->Name(), item.get());
}

void TXMLNodeList::Clear() {
  // Emptied before the nodes go, so that no node finds itself in the list while it is destroyed.
  Entries removed = std::move(items_);
  // The moved-from vector is cleared so the list is surely empty. Removed then destroys the owned
  // nodes as this returns.
  items_.clear();
}

void TXMLNodeList::Pack() {
  // Drops null entries, which moves the positions of the entries after them.
  std::erase_if(items_, [](const Entry& item) { return item == nullptr; });
}

void TXMLNodeList::Validate() {
  // The walk runs backward so that Delete does not shift unchecked entries.
  for (int32_t i = Count() - 1; i >= 0; --i) {
    TXMLNode* child = items_[static_cast<size_t>(i)].get();
    if (child == nullptr) continue;
    // The child is validated before its own emptiness is judged. A parent whose children were all
    // removed as empty is then removed itself under RemoveEmpty.
    child->Validate();
    if (Config != nullptr && Config->RemoveEmpty && !child->HasNodes() && !child->HasAttributes() &&
        child->Value().IsEmpty())
      Delete(i);
  }
}

// The settings go to each non-null entry, which passes them down its own subtree.
void TXMLNodeList::SetConfig(TXMLLibConfig* config) {
  Config = config;
  for (auto& item : items_)
    if (item != nullptr) item->SetConfig(config);
}

}  // namespace qbcd
