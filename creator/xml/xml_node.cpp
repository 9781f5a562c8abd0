/*
 * Builds and maintains a single document node: its name, value, and the lists of attributes,
 * children and comments, the last three made only when first asked for. Each node either shares a
 * string adapter, inherited from its parent, or owns one it made itself. Settings, level and
 * encoding travel downward through the children each time they change. Path lookup walks one
 * delimiter-separated segment per level and can create missing children. A node being destroyed
 * clears its children first, then removes itself from its parent's list without being deleted
 * twice.
 */
#include <algorithm>

#include "base/text_rules.h"
#include "creator/xml/text_utils.h"
#include "creator/xml/xml_helpers.h"
#include "creator/xml/xml_lib.h"

namespace qbcd {
namespace {

using xml_detail::HasIndexSuffix;
using xml_detail::IndexSuffixNumber;
using xml_detail::StripIndexSuffix;

std::unique_ptr<TStringAdapter> MakeDocumentAdapter(TStringAdapterOptions* options) {
  // UTF-8 is used when the adapter supports it, else an empty encoding name.
  return std::make_unique<TStringAdapter>(TStringAdapter::IsSupported("UTF-8") ? "UTF-8" : "", options);
}

// The attributes as read have names with more than blanks, as the reader refuses others: only
// RemoveEmpty can find something to do there.
bool NeedsValidation(const xml_detail::AttributeSlot& attributes, const TXMLLibConfig* config) {
  // A built list may have been edited since reading, so it is always checked.
  if (attributes.List() != nullptr) return true;
  const xml_detail::ReadAttributes* read = attributes.Read();
  return read != nullptr && config != nullptr && config->RemoveEmpty &&
         std::any_of(read->begin(), read->end(), [](const xml_detail::ReadAttribute& a) { return a.value.Empty(); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Nodes

TXMLNode::TXMLNode(TXMLNode* parent, TStringAdapter* adapter) {
  // A node shares its parent's adapter without owning it; only a node with neither makes its own.
  if (adapter == nullptr && parent != nullptr) adapter = parent->adapter_;
  if (adapter == nullptr)
    AdoptAdapter(MakeDocumentAdapter(nullptr));
  else
    adapter_ = adapter;
}

void TXMLNode::AdoptAdapter(std::unique_ptr<TStringAdapter> adapter) {
  // An adapter the node merely shares is never deleted here.
  if (ownsAdapter_) delete adapter_;
  adapter_ = adapter.release();
  ownsAdapter_ = true;
}

std::unique_ptr<TXMLNode> TXMLNode::Create(TStringAdapter* adapter) {
  return std::unique_ptr<TXMLNode>(new TXMLNode(nullptr, adapter));
}

// The parent's child list owns the node. The raw pointer returned stays valid while the node
// remains in that list.
TXMLNode* TXMLNode::Create(TXMLNode& parent, TStringAdapter* adapter) {
  std::unique_ptr<TXMLNode> node(new TXMLNode(&parent, adapter));
  TXMLNode* result = node.get();
  parent.Nodes().Add(std::move(node));
  return result;
}

// The copy shares the source's adapter without owning it. Attributes are copied as text, written
// out and parsed again, and this raises when the source is a root that may not hold attributes.
// Children are copied deeply and comments are duplicated.
std::unique_ptr<TXMLNode> TXMLNode::CreateCopy(TXMLNode* parent, TXMLNode& source) {
  std::unique_ptr<TXMLNode> copy(new TXMLNode(parent, source.adapter_));
  copy->parent_ = parent;
  copy->name_.Assign(source.Name());
  copy->config_ = source.config_;
  copy->value_.Assign(source.value_);
  source.CheckAttributesAllowed();
  const std::string attributeText = source.AttributesText(source.adapter_);
  copy->ReplaceAttributes(TXMLAttributeList::CreateFromText(copy.get(), source.adapter_, attributeText));
  if (source.nodes_ != nullptr) copy->NodeList().CopyEntries(*source.nodes_);
  if (source.comments_ != nullptr) copy->comments_ = TXMLCommentList::CreateCopy(*source.comments_);
  copy->SetConfig(source.config_);
  return copy;
}

// Children go first. Then the node unhooks itself from its parent's list, whose entry would
// otherwise delete it again, and finally deletes its adapter if it owns one.
TXMLNode::~TXMLNode() {
  ClearNodes();
  if (parent_ != nullptr && parent_->nodes_ != nullptr) parent_->nodes_->Detach(this);
  if (ownsAdapter_) delete adapter_;
}

void TXMLNode::SetName(const std::string& name) {
  // Renaming to the current name is a no-op and skips the validity check.
  if (name == Name()) return;
  if (!IsValidName(name))
    throw EXMLNodeNameInvalid(
        platform::Format("node name \"%s\" is invalid! (Line: %d)", {name, std::to_string(XMLReaderLine())}));
  name_.Assign(name);
  UpdatePath();
}

bool TXMLNode::IsValidName(const std::string& name) const {
  // Names are checked only when settings exist and ask for it.
  return config_ == nullptr || !config_->CheckNodeNames || xml_detail::PassesNameRule(name);
}

TXMLAttributeList& TXMLNode::Attributes() const {
  CheckAttributesAllowed();
  return AttributeList();
}

void TXMLNode::CheckAttributesAllowed() const {
  // Only a node at level 0 with no parent is a root, and it is refused only when settings exist
  // and forbid root attributes.
  if (parent_ == nullptr && level_ == 0 && config_ != nullptr && !config_->AllowRootAttributes)
    throw EXMLInvalidOperation("Root node can not have attributes");
}

TXMLAttributeList& TXMLNode::AttributeList() const {
  // The list is made on first request: from the attributes as read when there are any, else empty.
  // The const method creates it through a cast.
  if (TXMLAttributeList* list = attributes_.List()) return *list;
  auto* self = const_cast<TXMLNode*>(this);
  const xml_detail::ReadAttributes* read = attributes_.Read();
  attributes_.SetList(read != nullptr ? read->MakeList(self) : std::make_unique<TXMLAttributeList>(self));
  return *attributes_.List();
}

TXMLNodeList& TXMLNode::NodeList() const {
  // The child list made here owns its nodes.
  if (nodes_ == nullptr) nodes_ = std::make_unique<TXMLNodeList>(const_cast<TXMLNode*>(this), true);
  return *nodes_;
}

TXMLCommentList& TXMLNode::CommentList() const {
  if (comments_ == nullptr) comments_ = std::make_unique<TXMLCommentList>();
  return *comments_;
}

TXMLNode* TXMLNode::GetNodeByPath(const std::string& path, int32_t mode, int32_t index) {
  // With '/', the path "a[2]/b" takes "a" with occurrence 2 at this level, leaving "b" for the
  // child. Only the last segment uses the caller's Index. The suffix syntax is whatever
  // HasIndexSuffix accepts.
  const char delimiter = config_ != nullptr ? config_->PathDelimiter : '/';
  const size_t split = path.find(delimiter);
  std::string name = path;
  std::string rest;
  int32_t occurrence = index;
  if (split != std::string::npos) {
    name = path.substr(0, split);
    rest = path.substr(split + 1);
    occurrence = -1;
    if (HasIndexSuffix(name)) {
      occurrence = IndexSuffixNumber(name);
      name = StripIndexSuffix(name);
    }
  }
  TXMLNode* node = nodes_ != nullptr ? nodes_->GetNodeByName(name, occurrence) : nullptr;
  // In nsRaise mode, a missing node raises and names the whole remaining path.
  if (node == nullptr && mode == nsRaise) throw EXMLNodeNotFound(platform::Format("node \"%s\" not found!", {path}));
  if (node == nullptr && mode == nsCreate) {
    node = Create(*this);
    try {
      // The last segment still carries any index suffix, so it is stripped before it becomes the
      // new child's name.
      node->SetName(HasIndexSuffix(name) ? StripIndexSuffix(name) : name);
    } catch (...) {
      // Removing the child from the owning list deletes it before the error passes on.
      nodes_->Remove(node);
      throw;
    }
  }
  if (node != nullptr && split != std::string::npos) return node->GetNodeByPath(rest, mode, index);
  return node;
}

void TXMLNode::GetNodesByMask(TXMLNodeList* list, const std::string& mask, int32_t flag) const {
  if (nodes_ != nullptr) nodes_->GetNodesByMask(list, mask, flag);
}

void TXMLNode::ClearNodes() {
  if (nodes_ != nullptr) nodes_->Clear();
}

void TXMLNode::SetAttributes(TXMLAttributeList* list, int32_t mode) {
  // Mode 0 copies each attribute into this node's list, so a name already held raises. Mode 1
  // takes over the list from the node that holds it, and a null list drops this node's own. Any
  // other mode does nothing.
  if (mode == 0 && list != nullptr) {
    for (int32_t i = 0; i < list->Count(); ++i) AttributeList().AddCopy(*list->GetAttributeByIndex(i));
  } else if (mode == 1 && list != attributes_.List()) {
    if (list == nullptr) {
      TakeAttributes();
    } else if (list->node_ != nullptr) {
      ReplaceAttributes(list->node_->TakeAttributes());
    } else {
      throw EXMLInvalidOperation("Attribute list is not held by a node; hand it over with SetAttributes");
    }
  }
}

void TXMLNode::SetAttributes(std::unique_ptr<TXMLAttributeList> list) {
  if (list != nullptr) ReplaceAttributes(std::move(list));
}

void TXMLNode::ReplaceAttributes(std::unique_ptr<TXMLAttributeList> list) {
  // List must not be null; it is bound to this node and given its settings.
  list->node_ = this;
  list->SetConfig(config_);
  attributes_.SetList(std::move(list));
}

std::unique_ptr<TXMLAttributeList> TXMLNode::TakeAttributes() {
  // Building the list first means a list is always returned, even when the node had none.
  AttributeList();
  std::unique_ptr<TXMLAttributeList> taken = attributes_.TakeList();
  taken->node_ = nullptr;
  return taken;
}

void TXMLNode::SetConfig(TXMLLibConfig* config) {
  // The settings reach the value, the children, the attributes and the adapter's options.
  // UpdatePath then resets config_ to the parent's for any node that has a parent.
  config_ = config;
  value_.Config = config;
  if (nodes_ != nullptr) nodes_->SetConfig(config);
  if (TXMLAttributeList* list = attributes_.List()) list->SetConfig(config);
  if (config != nullptr && adapter_ != nullptr) adapter_->SetOptions(config->AdapterOptions.get());
  UpdatePath();
}

std::string TXMLNode::Path() const {
  // The path holds the ancestors' names, not the node's own. For root "r" with child "a" and
  // grandchild "b", b's path is "r/a", a's is "r" and the root's is empty.
  if (parent_ == nullptr) return {};
  const std::string parentPath = parent_->Path();
  if (parentPath.empty()) return parent_->Name();
  const char delimiter = config_ != nullptr ? config_->PathDelimiter : '/';
  return parentPath + delimiter + parent_->Name();
}

void TXMLNode::UpdatePath() {
  // Level and settings come from the parent and are recomputed down the whole subtree.
  if (parent_ != nullptr) {
    config_ = parent_->config_;
    level_ = parent_->level_ + 1;
  } else {
    level_ = 0;
  }
  if (nodes_ == nullptr) return;
  for (int32_t i = 0; i < nodes_->Count(); ++i)
    if (TXMLNode* child = nodes_->GetNodeByIndex(i)) child->UpdatePath();
}

void TXMLNode::SetEncoding(const std::string& name) {
  // An empty name means UTF-8 when that is supported. Children receive the name as given, so each
  // one applies the same default.
  const std::string encoding = name.empty() && TStringAdapter::IsSupported("UTF-8") ? "UTF-8" : name;
  if (adapter_ != nullptr) {
    adapter_->SetEncoding(encoding);
  } else {
    AdoptAdapter(
        std::make_unique<TStringAdapter>(encoding, config_ != nullptr ? config_->AdapterOptions.get() : nullptr));
  }
  PropagateEncoding(name);
}

void TXMLNode::PropagateEncoding(const std::string& name) {
  if (nodes_ == nullptr) return;
  for (int32_t i = 0; i < nodes_->Count(); ++i)
    if (TXMLNode* child = nodes_->GetNodeByIndex(i)) child->SetEncoding(name);
}

bool TXMLNode::HasAttributes() const {
  // A root's attributes count only when settings allow root attributes.
  const bool allowed = parent_ != nullptr || (config_ != nullptr && config_->AllowRootAttributes);
  return allowed && attributes_.Count() > 0;
}

void TXMLNode::Validate() {
  // Attributes are checked first, then children, then the node's own name, so an empty name raises
  // only after the subtree has passed.
  if (NeedsValidation(attributes_, config_)) AttributeList().Validate();
  if (nodes_ != nullptr) nodes_->Validate();
  if (text_rules::TrimControlsView(Name()).empty()) throw EXMLNodeNameInvalid("Node name can not be empty!");
}

// ---------------------------------------------------------------------------------------------
// Document

TXMLLib::TXMLLib() : config_(std::make_unique<TXMLLibConfig>()) {}

TXMLLib::~TXMLLib() {
  // The root goes before the settings it and its nodes point to.
  rootNode_.reset();
  config_.reset();
}

}  // namespace qbcd
