// The XML library: a document as a tree of element nodes (name, one text value, attributes,
// children, the comments before the element), its tolerant reader and its writer. All text in the
// tree is 8-bit; the document's string adapter decodes it when read and encodes it when written.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "creator/xml/read_attributes.h"
#include "creator/xml/str_adapter.h"
#include "creator/xml/streams.h"
#include "creator/xml/tree_memory.h"
#include "creator/xml/tree_text.h"
#include "platform/exception.h"

namespace qbcd {
namespace xml_detail {
class NameIndex;
}

class EXMLLibException : public platform::Exception {
  using Exception::Exception;
};
class EXMLInvalidOperation : public EXMLLibException {
  using EXMLLibException::EXMLLibException;
};
class EXMLNodeNotFound : public EXMLLibException {
  using EXMLLibException::EXMLLibException;
};
class EXMLNodeNameInvalid : public EXMLLibException {
  using EXMLLibException::EXMLLibException;
};
class EXMLNodeIsAlreadyInStructure : public EXMLLibException {
  using EXMLLibException::EXMLLibException;
};
class EXMLNodeAttrNameExists : public EXMLLibException {
  using EXMLLibException::EXMLLibException;
};
class EXMLNodeAttrNameInvalid : public EXMLLibException {
  using EXMLLibException::EXMLLibException;
};
class EXMLInvalidFile : public EXMLLibException {
  using EXMLLibException::EXMLLibException;
};
class EXMLInvalidComment : public EXMLLibException {
  using EXMLLibException::EXMLLibException;
};

// The reader's current line: one counter for the process, set to 1 when a document load starts.
// It also appears in the "(Line: %d)" messages of operations outside a load.
int32_t XMLReaderLine();
void ResetXMLReaderLine();

class TXMLNode;
class TXMLAttributeList;

// What GetNodeByPath does when a name is missing.
enum TXMLNodeSearchMode : int32_t { nsReturnNil = 0, nsRaise = 1, nsCreate = 2 };

// Settings of one document, shared by reference by all its objects.
class TXMLLibConfig {
 public:
  TXMLLibConfig();

  bool CheckNodeNames = false;           // node names must pass the name rule
  bool CheckAttributeNames = false;      // kept for compatibility; attribute names are never refused
  bool IgnoreNodeNameCase = false;       // node names compared without regard to letter case
  bool IgnoreAttributeNameCase = false;  // attribute names compared without regard to letter case
  bool AllowRootAttributes = false;      // the root may expose and write attributes
  bool AutoCreateAttributes = false;     // GetAttributeByName creates a missing attribute
  std::bitset<256> QuoteChars;           // accepted around attribute values by the reader
  bool ExpandEmptyNodes = false;         // empty elements written as start and end tag
  int32_t MaxInvalidChars = 10;          // bytes above 127 the reader skips outside markup; negative: no limit
  int32_t IndentSize = 2;                // blanks per level in written text
  bool WriteDeclaration = true;          // the writer puts the XML declaration before the root
  char PathDelimiter = '/';              // separates names in node paths
  bool RemoveEmpty = false;              // Validate removes empty nodes and empty-valued attributes
  std::unique_ptr<TStringAdapterOptions> AdapterOptions;
};

// The text of a node or an attribute; empty means no value.
class TXMLValue {
 public:
  TXMLValue(const std::string& text = "", bool cdata = false);
  TXMLValue(const TXMLValue& source);
  TXMLValue& operator=(const TXMLValue& source);

  const std::string& AsString() const { return text_.String(); }
  void SetAsString(std::string text) { text_.Assign(std::move(text)); }
  bool CData() const { return text_.Flag(); }
  void SetCData(bool flag) { text_.SetFlag(flag); }
  // A tab, or a CR LF or LF CR pair (a lone line break does not count).
  bool HasLineBreaks() const;
  // To be written as a CDATA section.
  bool IsCData() const { return CData() || HasLineBreaks(); }
  bool IsEmpty() const { return text_.Empty(); }
  void Assign(const TXMLValue& source);
  // The text as a signed 32-bit integer, else Default.
  int32_t AsIntegerDef(int32_t defaultValue) const;

  TXMLLibConfig* Config = nullptr;  // shared

 private:
  friend class TXMLNode;
  friend class TXMLAttributeList;
  friend class xml_detail::ReadAttributes;
  template <typename Cursor>
  friend class NodeReader;

  // The text without making a string of a text the reader kept: a large document holds hundreds of
  // thousands of values, and most are never asked for.
  std::string_view View() const { return text_.View(); }

  xml_detail::TreeString text_;  // the CDATA mark in its flag
};

// The comments before an element; each comment is the list of its lines.
class TXMLCommentList : public xml_detail::TreeObject {
 public:
  TXMLCommentList() = default;
  TXMLCommentList(const TXMLCommentList&) = delete;
  TXMLCommentList& operator=(const TXMLCommentList&) = delete;
  static std::unique_ptr<TXMLCommentList> CreateCopy(const TXMLCommentList& source);

  // Appends a comment; -1 for an empty text. Raises EXMLInvalidComment for "--" inside or a "-" at
  // the end.
  int32_t Add(const std::string& text);
  int32_t Count() const { return static_cast<int32_t>(comments_.size()); }
  const std::vector<std::string>& GetComment(int32_t index) const;

 private:
  template <typename Cursor>
  friend class NodeReader;

  // Raises for a text that Add refuses.
  static void Check(std::string_view text);
  // Add for a comment the reader keeps in the pool that this list was made in.
  void AddKept(std::string_view text, xml_detail::TreePoolScope& pool);

  // Split into lines when first asked for: a large document has a comment before most elements,
  // and their lines are seldom read.
  using Comments = std::vector<xml_detail::TreeLines, xml_detail::TreeAllocator<xml_detail::TreeLines>>;
  Comments comments_;
};

class TXMLAttribute : public xml_detail::TreeObject {
 public:
  // Config from List; an empty value; SetText(Text) when Text is not empty. Not added to List.
  TXMLAttribute(TXMLAttributeList* list, const std::string& text = "");
  static std::unique_ptr<TXMLAttribute> CreateWithValue(TXMLAttributeList* list, const std::string& value,
                                                        const std::string& name);

  const std::string& Name() const { return name_.Get(); }
  // Raises for an empty name and for a name the list already holds (also the attribute's own).
  void SetName(const std::string& name);
  // "name=value" or "name value": the name up to the first blank or "=", the rest as value text.
  void SetText(const std::string& text);
  bool IsValidName(const std::string& name) const;
  TXMLValue& Value() { return value_; }
  const TXMLValue& Value() const { return value_; }
  TXMLAttributeList* List() const { return list_; }

  TXMLLibConfig* Config = nullptr;  // shared

 private:
  friend class TXMLAttributeList;
  friend class xml_detail::ReadAttributes;
  TXMLAttributeList* list_;
  TXMLValue value_;
  xml_detail::TreeName name_;
};

// A name with the object it names, as string lists with objects hold them.
template <typename T>
using TNamedObjects = std::vector<std::pair<std::string, T*>>;

class TXMLAttributeList : public xml_detail::TreeObject {
 public:
  explicit TXMLAttributeList(TXMLNode* node = nullptr);
  ~TXMLAttributeList();
  static std::unique_ptr<TXMLAttributeList> CreateFromText(TXMLNode* node, TStringAdapter* adapter,
                                                           const std::string& text);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises EListError for an index out of range.
  TXMLAttribute* GetAttributeByIndex(int32_t index) const;
  int32_t IndexOfName(const std::string& name) const;
  bool AttributeExists(const std::string& name) const { return IndexOfName(name) >= 0; }
  bool Contains(const TXMLAttribute* attribute) const;
  // The attribute, a new one when AutoCreateAttributes is on, else nullptr.
  TXMLAttribute* GetAttributeByName(const std::string& name);
  TXMLAttribute* AddNew();
  TXMLAttribute* AddCopy(const TXMLAttribute& attribute);
  // False when the name exists.
  bool Add(const std::string& name, const std::string& value);
  void DeleteByName(const std::string& name);
  void Delete(int32_t index);
  void Clear();
  void GetNames(TNamedObjects<TXMLAttribute>& strings) const;
  void GetNameValuePairs(TNamedObjects<TXMLAttribute>& strings) const;
  // The attribute part of a start tag: name="value" pairs separated by a blank.
  std::string GetText(const TStringAdapter* adapter) const;
  // Parses the attribute part of a start tag into this list (emptied first).
  void SetText(const std::string& text, TStringAdapter* adapter) { ParseText(text, adapter); }
  // Hands the list over to Node, taking it from its current owner.
  void SetNode(TXMLNode* node);
  void SetConfig(TXMLLibConfig* config);
  // Removes empty-valued attributes (RemoveEmpty) or raises for an empty name.
  void Validate();
  TXMLNode* Node() const { return node_; }

  TXMLLibConfig* Config = nullptr;  // shared

 private:
  friend class TXMLNode;
  friend class TXMLAttribute;
  friend class xml_detail::ReadAttributes;
  using Item = std::unique_ptr<TXMLAttribute>;

  void ParseText(std::string_view text, TStringAdapter* adapter);
  TXMLAttribute* Append(Item item);
  // Keeps the index right when an attribute of this list takes a new name.
  void Renaming(const TXMLAttribute& attribute, const std::string& newName);
  // The index once the list is long enough to have one, else nullptr.
  const xml_detail::NameIndex* Index() const;

  TXMLNode* node_;
  std::vector<Item, xml_detail::TreeAllocator<Item>> items_;
  // Made when a look-up first finds the list long, and dropped when positions shift (rebuilt at the
  // next look-up), so that an element with many attributes reads in linear time while the many
  // short lists of a document pay for no index.
  mutable std::unique_ptr<xml_detail::NameIndex> index_;
};

// Children of a node, in document order; an owning list destroys its nodes. Entries may be null.
class TXMLNodeList : public xml_detail::TreeObject {
 public:
  TXMLNodeList(TXMLNode* owner = nullptr, bool ownsNodes = true);
  ~TXMLNodeList();
  TXMLNodeList(const TXMLNodeList&) = delete;
  TXMLNodeList& operator=(const TXMLNodeList&) = delete;
  static std::unique_ptr<TXMLNodeList> CreateCopy(TXMLNode* owner, bool ownsNodes, const TXMLNodeList& source);

  int32_t Count() const { return static_cast<int32_t>(items_.size()); }
  // Raises EListError for an index out of range.
  TXMLNode* GetNodeByIndex(int32_t index) const;
  // Appends; an owning list takes ownership. Raises when the node belongs to another parent.
  int32_t Add(TXMLNode* node);
  int32_t Add(std::unique_ptr<TXMLNode> node);
  void Insert(int32_t index, TXMLNode* node);
  void Insert(int32_t index, std::unique_ptr<TXMLNode> node);
  // A new child under the owner; False (and nothing added) when any step raises.
  bool AddNew(const std::string& name, const std::string& value);
  void Delete(int32_t index);
  int32_t Remove(TXMLNode* node);
  int32_t IndexOf(const TXMLNode* node) const;
  // Occurrence Index of Name (an index suffix "[n]" counts when Index is negative), else -1.
  int32_t IndexOfName(const std::string& name, int32_t index) const;
  TXMLNode* GetNodeByName(const std::string& name, int32_t index) const;
  TXMLNode* GetItemByName(const std::string& name, int32_t index) const;
  int32_t CountOfName(const std::string& name) const;
  void GetNodesByMask(TXMLNodeList* list, const std::string& mask, int32_t flag) const;
  void GetNames(TNamedObjects<TXMLNode>& strings) const;
  void Clear();
  void Pack();
  void Validate();
  void SetConfig(TXMLLibConfig* config);
  TXMLNode* Owner() const { return owner_; }
  bool OwnsNodes() const { return ownsNodes_; }

  TXMLLibConfig* Config = nullptr;  // shared

 private:
  friend class TXMLNode;
  template <typename Cursor>
  friend class NodeReader;

  // A node and whether the list destroys it, in one word (nodes are aligned, which leaves the lowest
  // bit free): a large document has hundreds of thousands of entries.
  class Entry {
   public:
    Entry(TXMLNode* node, bool owns) noexcept;
    Entry(Entry&& other) noexcept : bits_(std::exchange(other.bits_, 0)) {}
    Entry& operator=(Entry&& other) noexcept;
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    TXMLNode* get() const { return reinterpret_cast<TXMLNode*>(bits_ & ~kOwns); }
    TXMLNode* operator->() const { return get(); }
    // Gives the node up without destroying it.
    TXMLNode* release() noexcept;
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

   private:
    static constexpr std::uintptr_t kOwns = 1;
    std::uintptr_t bits_;
  };
  using Entries = std::vector<Entry, xml_detail::TreeAllocator<Entry>>;

  void InsertEntry(int32_t index, TXMLNode* node);
  // Fills the list with copies of Source's nodes (null entries stay null).
  void CopyEntries(const TXMLNodeList& source);
  bool SameName(const std::string& a, const std::string& b) const;
  // Takes the node out of the list without destroying it.
  void Detach(const TXMLNode* node);

  TXMLNode* owner_;
  bool ownsNodes_;
  Entries items_;
};

class TXMLNode : public xml_detail::TreeObject {
 public:
  // A node without parent; it makes its own adapter unless one is given ("UTF-8" when registered,
  // else the default).
  static std::unique_ptr<TXMLNode> Create(TStringAdapter* adapter = nullptr);
  // A node appended to Parent's children, owned by them; Parent's adapter unless one is given.
  static TXMLNode* Create(TXMLNode& parent, TStringAdapter* adapter = nullptr);
  // A deep copy of Source, not added to any list.
  static std::unique_ptr<TXMLNode> CreateCopy(TXMLNode* parent, TXMLNode& source);
  virtual ~TXMLNode();
  TXMLNode(const TXMLNode&) = delete;
  TXMLNode& operator=(const TXMLNode&) = delete;

  const std::string& Name() const { return name_.Get(); }
  // Raises EXMLNodeNameInvalid when the name fails IsValidName.
  void SetName(const std::string& name);
  virtual bool IsValidName(const std::string& name) const;
  // The names of all ancestors, outermost first, joined by the path delimiter; empty for the root.
  std::string Path() const;
  int32_t Level() const { return level_; }
  TXMLNode* Parent() const { return parent_; }
  TXMLLibConfig* Config() const { return config_; }
  TStringAdapter* Adapter() const { return adapter_; }
  TXMLValue& Value() { return value_; }
  const TXMLValue& Value() const { return value_; }
  TXMLNodeList& Nodes() { return NodeList(); }
  const TXMLNodeList& Nodes() const { return NodeList(); }
  TXMLCommentList& Comments() { return CommentList(); }
  const TXMLCommentList& Comments() const { return CommentList(); }
  // Raises EXMLInvalidOperation on the root unless AllowRootAttributes is on.
  TXMLAttributeList& Attributes() const;

  TXMLNode* GetNodeByPath(const std::string& path, int32_t mode, int32_t index);
  void GetNodesByMask(TXMLNodeList* list, const std::string& mask, int32_t flag) const;
  void ClearNodes();
  // Mode 0 adds copies of List's attributes; mode 1 takes List over from the node that holds it
  // (nullptr: drops the own list).
  void SetAttributes(TXMLAttributeList* list, int32_t mode);
  // Adopts a list that no node holds.
  void SetAttributes(std::unique_ptr<TXMLAttributeList> list);
  void SetConfig(TXMLLibConfig* config);
  void UpdatePath();
  void SetEncoding(const std::string& name);
  void PropagateEncoding(const std::string& name);
  bool HasNodes() const { return nodes_ != nullptr && nodes_->Count() != 0; }
  bool HasAttributes() const;
  bool HasValue() const { return !HasNodes() && !value_.IsEmpty(); }
  void Validate();

  // Reading: one element from the position on; Position ends after the element. False when no
  // element was found before End.
  bool LoadFromBuffer(const char*& position, const char* end);
  bool LoadFromStream(TStream& stream);
  // Writing: the node and its subtree as XML text.
  void SaveToStream(TStream& stream) const;

  // The reader's parts, over a byte range or a stream.
  char ReadBufferChar(const char*& position, const char* end, bool keepLineBreaks, bool returnBlank);
  char ReadStreamChar(TStream& stream, bool keepLineBreaks, bool returnBlank);
  std::string ReadBufferTag(const char*& position, const char* end, bool collectComments);
  std::string ReadStreamTag(TStream& stream, bool collectComments);
  std::string ReadBufferValue(const char*& position, const char* end, bool& isCData);
  std::string ReadStreamValue(TStream& stream, bool& isCData);
  void SetTagText(const std::string& text) { SetTagTextView(text); }
  static std::string ExtractQuoted(const std::string& text);

 protected:
  TXMLNode(TXMLNode* parent, TStringAdapter* adapter);

 private:
  friend class TXMLNodeList;
  friend class TXMLAttributeList;
  template <typename Cursor>
  friend class NodeReader;

  void SetTagTextView(std::string_view text);
  // Raises for the root unless AllowRootAttributes is on.
  void CheckAttributesAllowed() const;
  TXMLAttributeList& AttributeList() const;
  // The attribute part of the start tag, from the list or from the attributes as read.
  std::string AttributesText(const TStringAdapter* adapter) const;
  static std::string EncodedValue(const TXMLValue& value, const TStringAdapter* adapter);
  TXMLNodeList& NodeList() const;
  TXMLCommentList& CommentList() const;
  void AdoptAdapter(std::unique_ptr<TStringAdapter> adapter);
  void ReplaceAttributes(std::unique_ptr<TXMLAttributeList> list);
  std::unique_ptr<TXMLAttributeList> TakeAttributes();

  // A document has hundreds of thousands of nodes, so their size counts: the adapter's ownership is
  // a flag beside the level rather than a pointer of its own, the name and the value are one word
  // each, and the lists are made on first use (most elements have no attributes, children or
  // comments, and the attributes of most are never asked for one by one).
  TXMLLibConfig* config_ = nullptr;
  TStringAdapter* adapter_ = nullptr;
  TXMLNode* parent_ = nullptr;
  xml_detail::TreeName name_;
  int32_t level_ = 0;
  bool ownsAdapter_ = false;  // set when this node made the adapter itself
  TXMLValue value_;
  // The list as a pointer also because lists can be handed between nodes.
  mutable xml_detail::AttributeSlot attributes_;
  mutable std::unique_ptr<TXMLNodeList> nodes_;
  mutable std::unique_ptr<TXMLCommentList> comments_;
};

// The document.
class TXMLLib {
 public:
  TXMLLib();
  ~TXMLLib();
  TXMLLib(const TXMLLib&) = delete;
  TXMLLib& operator=(const TXMLLib&) = delete;

  // False without touching the tree when no such file exists; else reads the file (a small one
  // copied into a buffer, a larger one mapped) and then its document.
  bool LoadFromFile(const std::string& fileName);
  // Reads the document from the bytes [Start, End); False when they hold no element.
  bool LoadFromBuffer(const char* start, const char* end);
  // Reads the document from the stream's position on, leaving the position after the root element;
  // False when the stream holds no element.
  bool LoadFromStream(TStream& stream);

  TXMLLibConfig& Config() { return *config_; }
  TXMLNode* RootNode() const { return rootNode_.get(); }

 private:
  std::unique_ptr<TXMLLibConfig> config_;
  std::unique_ptr<TXMLNode> rootNode_;
};

// Mask match with "*" and "?", letters compared without regard to case.
bool MatchesMask(const std::string& name, const std::string& mask);

}  // namespace qbcd
