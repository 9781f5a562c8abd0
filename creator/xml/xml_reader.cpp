// The tolerant reader: one grammar over two cursors, a byte range walked in place (a file's bytes,
// read or mapped) and a stream read byte by byte. The cursors keep the process-wide line counter in step with their
// position.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "base/text_rules.h"
#include "creator/xml/file_content.h"
#include "creator/xml/name_index.h"
#include "creator/xml/text_utils.h"
#include "creator/xml/xml_helpers.h"
#include "creator/xml/xml_lib.h"

namespace qbcd {
namespace {

// Deeper nesting is refused as an invalid file rather than exhausting the stack.
constexpr int32_t kMaxElementDepth = 1000;

bool IsLineBreakOrTab(unsigned char b) {
  return b == 9 || b == 10 || b == 13;
}

[[noreturn]] void RaiseInvalidFile() {
  throw EXMLInvalidFile("invalid file!");
}

int32_t CountLineFeeds(const char* first, const char* last) {
  return static_cast<int32_t>(std::count(first, last, '\n'));
}

// Bytes from the start position to the end position, never read past the end. Texts are handed
// out as views into the bytes themselves.
class BufferCursor {
 public:
  struct Mark {
    const char* position;
    int32_t line;
  };

  BufferCursor(const char*& position, const char* end) : position_(position), end_(end) {}

  bool AtEnd() const { return position_ >= end_; }
  unsigned char Take() {
    const auto byte = static_cast<unsigned char>(*position_++);
    if (byte == '\n') xml_detail::MoveReaderLine(1);
    return byte;
  }
  Mark Save() const { return {position_, XMLReaderLine()}; }
  void Restore(const Mark& mark) {
    position_ = mark.position;
    xml_detail::SetReaderLine(mark.line);
  }
  bool StartsWith(std::string_view literal, bool ignoreCase) const {
    if (static_cast<size_t>(end_ - position_) < literal.size()) return false;
    const std::string_view here(position_, literal.size());
    return ignoreCase ? text_rules::SameTextAscii(here, literal) : here == literal;
  }
  void Skip(size_t count) { Advance(position_ + count); }
  void SkipBlanksAndControls() {
    const char* stop = position_;
    while (stop < end_ && static_cast<unsigned char>(*stop) <= 32) ++stop;
    Advance(stop);
  }
  // Up to the next "<"; raises when MaxInvalid (not negative) bytes above 127 were passed.
  void SkipToMarkup(int32_t maxInvalid) {
    const Scan scan = ScanTo('<');
    const char* stop = scan.stop;
    const int32_t high = maxInvalid >= 0 ? scan.highBytes : 0;
    if (high > 0 && high >= maxInvalid) {
      // Stands on the byte that reached the limit, for the line counter.
      int32_t invalid = 0;
      const char* at = position_;
      while (at + 1 < stop && (static_cast<unsigned char>(*at) <= 127 || ++invalid < maxInvalid)) ++at;
      Advance(at + 1);
      RaiseInvalidFile();
    }
    Pass(scan);
  }
  // Past the next Literal, with Text the bytes before it; else to the end and false.
  bool ReadUntil(std::string_view literal, std::string_view& text, std::string& /*scratch*/) {
    const std::string_view rest(position_, static_cast<size_t>(end_ - position_));
    const size_t found = rest.find(literal);
    if (found == std::string_view::npos) {
      Advance(end_);
      return false;
    }
    text = rest.substr(0, found);
    Advance(position_ + found + literal.size());
    return true;
  }
  // The bytes through the next ">" (or to the end).
  std::string_view ReadThroughGt(std::string& /*scratch*/) {
    Scan scan = ScanTo('>');
    if (scan.stop < end_) ++scan.stop;
    return Take(scan);
  }
  // The bytes up to the next "<" (or to the end).
  std::string_view ReadUntilLt(std::string& /*scratch*/) { return Take(ScanTo('<')); }

 private:
  struct Scan {
    const char* stop;
    int32_t lineFeeds;
    int32_t highBytes;
  };

  // The next Wanted byte (or the end), with the line feeds and the bytes above 127 before it counted
  // in the same pass: most runs between markup are short, too short to pay for separate searches.
  // Eight bytes at a time up to the word that holds Wanted.
  Scan ScanTo(char wanted) const {
    Scan scan{position_, 0, 0};
    const uint64_t wantedBytes = kEachByte * static_cast<unsigned char>(wanted);
    for (uint64_t word = 0; end_ - scan.stop >= 8; scan.stop += 8) {
      std::memcpy(&word, scan.stop, sizeof word);
      if (ZeroBytes(word ^ wantedBytes) != 0) break;
      scan.lineFeeds += std::popcount(ZeroBytes(word ^ (kEachByte * '\n')));
      scan.highBytes += std::popcount(word & (kEachByte * 0x80));
    }
    for (; scan.stop < end_ && *scan.stop != wanted; ++scan.stop) {
      scan.lineFeeds += *scan.stop == '\n' ? 1 : 0;
      scan.highBytes += static_cast<unsigned char>(*scan.stop) > 127 ? 1 : 0;
    }
    return scan;
  }
  static constexpr uint64_t kEachByte = 0x0101010101010101;
  // The top bit of each byte of Word that is zero, and nothing else.
  static uint64_t ZeroBytes(uint64_t word) {
    constexpr uint64_t low = kEachByte * 0x7F;
    return ~(((word & low) + low) | word | low);
  }
  void Pass(const Scan& scan) {
    xml_detail::MoveReaderLine(scan.lineFeeds);
    position_ = scan.stop;
  }
  std::string_view Take(const Scan& scan) {
    const std::string_view taken(position_, static_cast<size_t>(scan.stop - position_));
    Pass(scan);
    return taken;
  }
  void Advance(const char* to) {
    xml_detail::MoveReaderLine(CountLineFeeds(position_, to));
    position_ = to;
  }

  const char*& position_;
  const char* end_;
};

// A stream from its position to its end, byte by byte. Texts are collected in the caller's scratch.
class StreamCursor {
 public:
  struct Mark {
    int64_t position;
    int32_t line;
  };

  explicit StreamCursor(TStream& stream) : stream_(stream), size_(stream.Size()) {}

  bool AtEnd() { return stream_.Position() >= size_; }
  unsigned char Take() {
    unsigned char byte = 0;
    stream_.Read(&byte, 1);
    if (byte == '\n') xml_detail::MoveReaderLine(1);
    return byte;
  }
  Mark Save() { return {stream_.Position(), XMLReaderLine()}; }
  void Restore(const Mark& mark) {
    stream_.SetPosition(mark.position);
    xml_detail::SetReaderLine(mark.line);
  }
  bool StartsWith(std::string_view literal, bool ignoreCase) {
    const int64_t start = stream_.Position();
    std::string here(literal.size(), '\0');
    const int64_t read = stream_.Read(here.data(), static_cast<int64_t>(here.size()));
    stream_.SetPosition(start);
    if (read != static_cast<int64_t>(literal.size())) return false;
    return ignoreCase ? text_rules::SameTextAscii(here, literal) : here == literal;
  }
  void Skip(size_t count) {
    for (size_t i = 0; i < count && !AtEnd(); ++i) Take();
  }
  void SkipBlanksAndControls() {
    while (!AtEnd() && Peek() <= 32) Take();
  }
  void SkipToMarkup(int32_t maxInvalid) {
    int32_t invalid = 0;
    while (!AtEnd() && Peek() != '<')
      if (Take() > 127 && maxInvalid >= 0 && ++invalid >= maxInvalid) RaiseInvalidFile();
  }
  bool ReadUntil(std::string_view literal, std::string_view& text, std::string& scratch) {
    scratch.clear();
    while (!AtEnd()) {
      scratch += static_cast<char>(Take());
      if (std::string_view(scratch).ends_with(literal)) {
        text = std::string_view(scratch).substr(0, scratch.size() - literal.size());
        return true;
      }
    }
    return false;
  }
  std::string_view ReadThroughGt(std::string& scratch) {
    scratch.clear();
    while (!AtEnd() && (scratch.empty() || scratch.back() != '>')) scratch += static_cast<char>(Take());
    return scratch;
  }
  std::string_view ReadUntilLt(std::string& scratch) {
    scratch.clear();
    while (!AtEnd() && Peek() != '<') scratch += static_cast<char>(Take());
    return scratch;
  }

 private:
  unsigned char Peek() {
    unsigned char byte = 0;
    stream_.Read(&byte, 1);
    stream_.Seek(-1, TSeekOrigin::soCurrent);
    return byte;
  }

  TStream& stream_;
  int64_t size_;
};

// The attribute part of a start tag: name="value" pairs, each value in one of the quote characters
// the settings allow. Visit gets each name and value trimmed, the value as written; the parsing ends
// quietly at the first pair it cannot take.
template <typename Visit>
void ForEachAttribute(std::string_view text, const TXMLLibConfig* config, Visit visit) {
  const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\r'; };
  const size_t size = text.size();
  size_t i = 0;
  for (;;) {
    while (i < size && isSpace(text[i])) ++i;
    const size_t nameStart = i;
    while (i < size && text[i] != ' ' && text[i] != '=') ++i;
    if (i >= size) return;
    const std::string_view name = text_rules::TrimControlsView(text.substr(nameStart, i - nameStart));
    while (i < size && isSpace(text[i])) ++i;
    if (i >= size || text[i] != '=') return;
    ++i;
    while (i < size && isSpace(text[i])) ++i;
    const bool quoted =
        i < size && (config != nullptr ? config->QuoteChars.test(static_cast<unsigned char>(text[i])) : text[i] == '"');
    if (!quoted) return;
    const char quote = text[i++];
    const size_t close = text.find(quote, i);
    if (close == std::string::npos) return;
    const std::string_view value = text_rules::TrimControlsView(text.substr(i, close - i));
    i = close + 1;
    visit(name, value);
  }
}

void DecodeAttributeValue(std::string& value, const TStringAdapter* adapter) {
  if (adapter != nullptr)
    adapter->DecodeInPlace(value, false);
  else
    ReplaceCharacterReferencesInPlace(value);
}

// The names of the attributes read from one start tag so far, so that a repeat is refused as the
// attribute list refuses it: a walk while the tag is short, and an index from the length on that the
// list indexes at, so that a tag with many attributes reads in linear time.
class TagNames {
 public:
  TagNames(const std::vector<xml_detail::ReadAttribute>& read, bool ignoreCase)
      : read_(read), ignoreCase_(ignoreCase) {}

  bool Holds(std::string_view name) const {
    const auto named = [&](size_t i) {
      const std::string& own = *read_[i].name;
      return ignoreCase_ ? text_rules::SameTextAscii(own, name) : own == name;
    };
    if (index_ != nullptr) return index_->First(name, named) != xml_detail::NameIndex::kNone;
    for (size_t i = 0; i < read_.size(); ++i)
      if (named(i)) return true;
    return false;
  }
  // Files the attribute read last.
  void Added() {
    if (index_ != nullptr) {
      index_->Append(*read_.back().name);
    } else if (read_.size() >= xml_detail::kIndexedLength) {
      index_ = std::make_unique<xml_detail::NameIndex>();
      for (const xml_detail::ReadAttribute& each : read_) index_->Append(*each.name);
    }
  }

 private:
  const std::vector<xml_detail::ReadAttribute>& read_;
  bool ignoreCase_;
  std::unique_ptr<xml_detail::NameIndex> index_;
};

// What the readers of one load's elements share: the load's pool, and room for a text while it is
// decoded and for the attributes of a start tag, used again from element to element.
struct LoadContext {
  xml_detail::TreePoolScope* pool = nullptr;  // none when the reader's parts are called one by one
  std::string text;
  std::vector<xml_detail::ReadAttribute> attributes;
};

}  // namespace

// The element grammar over either cursor, reading into one node. Elements are read in a load only,
// where the pool keeps the texts and names of the nodes made in it (the fresh ones); the node that a
// load reads into from outside keeps strings of its own.
template <typename Cursor>
class NodeReader {
 public:
  NodeReader(TXMLNode& node, Cursor& cursor, LoadContext& load, int32_t depth, bool fresh)
      : node_(node), cursor_(cursor), load_(load), depth_(depth), fresh_(fresh) {}

  // The next significant byte, or 0 at the end.
  char ReadChar(bool keepLineBreaks, bool returnBlank) {
    while (!cursor_.AtEnd()) {
      unsigned char byte = cursor_.Take();
      if (!keepLineBreaks && IsLineBreakOrTab(byte)) byte = ' ';
      if ((byte == ' ' && returnBlank) || byte > 32 || (keepLineBreaks && IsLineBreakOrTab(byte)))
        return static_cast<char>(byte);
    }
    return 0;
  }

  // The next markup item with tabs and line breaks (after its first byte) as blanks; comments
  // skipped (and collected). Empty at the end.
  std::string_view ReadTag(bool collectComments, std::string& scratch) {
    bool passedComment = false;
    return ReadTag(collectComments, scratch, passedComment);
  }

  std::string_view ReadTag(bool collectComments, std::string& scratch, bool& passedComment) {
    for (;;) {
      cursor_.SkipToMarkup(MaxInvalidChars());
      if (cursor_.AtEnd()) return {};
      if (!cursor_.StartsWith("<!--", false)) break;
      passedComment = true;
      cursor_.Skip(4);
      std::string_view comment;
      if (cursor_.ReadUntil("-->", comment, scratch) && collectComments) CollectComment(comment);
    }
    std::string_view item = cursor_.ReadThroughGt(scratch);
    const auto isBreak = [](char c) { return IsLineBreakOrTab(static_cast<unsigned char>(c)); };
    if (std::none_of(item.begin() + 1, item.end(), isBreak)) return item;
    if (item.data() != scratch.data()) scratch.assign(item);
    std::replace_if(scratch.begin() + 1, scratch.end(), isBreak, ' ');
    return scratch;
  }

  // The element's first run of text, and whether it was a CDATA section.
  std::string_view ReadValue(bool& isCData, std::string& scratch) {
    isCData = false;
    cursor_.SkipBlanksAndControls();
    if (cursor_.AtEnd()) return {};
    if (cursor_.StartsWith("<![CDATA[", true)) {
      cursor_.Skip(9);
      std::string_view text;
      isCData = cursor_.ReadUntil("]]>", text, scratch);
      return isCData ? text : std::string_view();
    }
    return cursor_.ReadUntilLt(scratch);
  }

  // Pending is the element's first markup item when the caller has read it already.
  bool ReadElement(std::string_view pending = {}) {
    if (pending.empty() && cursor_.AtEnd()) return false;
    std::string scratch;
    std::string_view item = text_rules::TrimControlsView(pending.empty() ? ReadTag(true, scratch) : pending);
    for (;; item = text_rules::TrimControlsView(ReadTag(true, scratch))) {
      if (item.empty()) return false;
      if (item.size() < 2 || (item[1] != '?' && item[1] != '!')) break;
      if (item.size() >= 6 && text_rules::SameTextAscii(item.substr(0, 6), "<?xml "))
        ApplyDeclaration(std::string(item));
    }
    if (depth_ >= kMaxElementDepth) RaiseInvalidFile();
    std::string_view inside =
        item.size() > 2 ? text_rules::TrimControlsView(item.substr(1, item.size() - 2)) : std::string_view();
    if (!inside.empty() && inside.back() == '/') {
      ReadTagText(inside.substr(0, inside.size() - 1));
      return true;
    }
    ReadTagText(inside);
    ReadOwnValue(scratch);
    ReadChildren(scratch);
    // The list grew by doubling; a large document has as many lists as elements with children.
    if (node_.nodes_ != nullptr) node_.nodes_->items_.shrink_to_fit();
    return true;
  }

 private:
  int32_t MaxInvalidChars() const { return node_.config_ != nullptr ? node_.config_->MaxInvalidChars : 10; }
  bool Keeps() const { return fresh_ && load_.pool != nullptr; }

  void ApplyDeclaration(const std::string& item) {
    const size_t found = text_rules::UpperAscii(item).find("ENCODING=");
    if (found == std::string::npos) return;
    const std::string name = TXMLNode::ExtractQuoted(item.substr(found + 9));
    node_.adapter_->SetEncoding(name);
    node_.PropagateEncoding(name);
  }

  void CollectComment(std::string_view comment) {
    std::string& text = load_.text;
    text.assign(text_rules::TrimControlsView(comment));
    node_.adapter_->DecodeInPlace(text, true);
    TXMLCommentList& comments = node_.Comments();
    if (Keeps())
      comments.AddKept(text, *load_.pool);
    else
      comments.Add(text);
  }

  // The name and the attributes of the start tag, refused as SetTagText refuses them.
  void ReadTagText(std::string_view text) {
    const size_t blank = text.find(' ');
    ReadName(text.substr(0, blank));
    if (blank != std::string_view::npos) ReadAttributeText(text.substr(blank));
  }

  void ReadName(std::string_view name) {
    if (!Keeps()) {
      const std::string own(name);
      CheckName(own);
      node_.SetName(own);
      return;
    }
    const std::string& pooled = load_.pool->Intern(name);
    CheckName(pooled);
    if (pooled == node_.Name()) return;
    node_.name_.Share(pooled);
    node_.UpdatePath();
  }

  void CheckName(const std::string& name) const {
    if (!node_.IsValidName(name)) throw EXMLNodeNameInvalid(platform::Format("node name \"%s\" is invalid!", {name}));
  }

  // Into the node's attributes as read; the list and its objects are made when someone asks.
  void ReadAttributeText(std::string_view text) {
    std::vector<xml_detail::ReadAttribute>& read = load_.attributes;
    read.clear();
    TagNames names(read, node_.config_ != nullptr && node_.config_->IgnoreAttributeNameCase);
    ForEachAttribute(text, node_.config_, [&](std::string_view name, std::string_view value) {
      if (name.empty()) xml_detail::RaiseEmptyAttributeName();
      if (names.Holds(name)) xml_detail::RaiseAttributeNameTaken(name);
      const std::string& pooled = load_.pool->Intern(name);
      std::string& decoded = load_.text;
      decoded.assign(value);
      DecodeAttributeValue(decoded, node_.adapter_);
      read.push_back({&pooled, load_.pool->Keep(decoded)});
      names.Added();
    });
    node_.attributes_.SetRead(
        read.empty() ? nullptr : xml_detail::ReadAttributes::Make(read.data(), static_cast<uint32_t>(read.size())));
  }

  void ReadOwnValue(std::string& scratch) {
    bool isCData = false;
    const std::string_view trimmed = text_rules::TrimControlsView(ReadValue(isCData, scratch));
    if (trimmed.empty()) return;
    std::string& text = load_.text;
    text.assign(trimmed);
    if (text.find("]]&") != std::string::npos) text = text_rules::ReplaceAllTextAscii(text, "]]&gt;", "]]>");
    node_.adapter_->DecodeInPlace(text, false);
    if (Keeps())
      node_.value_.text_.Keep(load_.pool->Keep(text));
    else
      node_.value_.SetAsString(text);
    node_.value_.SetCData(isCData);
  }

  // Children until the own end tag. The look-ahead for it is handed to the child that follows, or
  // read again by the child when it passed comments, as these belong to the child.
  void ReadChildren(std::string& scratch) {
    const bool ignoreCase = node_.config_ != nullptr && node_.config_->IgnoreNodeNameCase;
    while (!cursor_.AtEnd()) {
      const auto mark = cursor_.Save();
      bool passedComment = false;
      std::string_view item = ReadTag(false, scratch, passedComment);
      if (IsEndTag(item, ignoreCase)) return;
      if (passedComment) {
        cursor_.Restore(mark);
        item = {};
      }
      // Adding the child hands it the parent's settings.
      TXMLNode* child = TXMLNode::Create(node_, node_.adapter_);
      if (!NodeReader(*child, cursor_, load_, depth_ + 1, true).ReadElement(item)) {
        node_.nodes_->Remove(child);
        return;
      }
    }
  }

  bool IsEndTag(std::string_view item, bool ignoreCase) const {
    item = text_rules::TrimControlsView(item);
    const std::string& name = node_.Name();
    if (item.size() != name.size() + 3 || !item.starts_with("</") || item.back() != '>') return false;
    const std::string_view named = item.substr(2, name.size());
    return ignoreCase ? text_rules::SameTextAscii(named, name) : named == name;
  }

  TXMLNode& node_;
  Cursor& cursor_;
  LoadContext& load_;
  int32_t depth_;
  bool fresh_;
};

namespace {

// A document's tree: the root and all made in one pool; nullptr when the bytes hold no element.
template <typename Cursor>
std::unique_ptr<TXMLNode> ReadDocument(Cursor& cursor, TXMLLibConfig* config) {
  xml_detail::SetReaderLine(1);
  xml_detail::TreePoolScope pool;
  std::unique_ptr<TXMLNode> root = TXMLNode::Create();
  root->SetConfig(config);
  LoadContext load{&pool, {}, {}};
  if (!NodeReader(*root, cursor, load, 0, true).ReadElement()) return nullptr;
  return root;
}

// A node read from outside a load: the node keeps its texts as strings, the nodes made under it
// stay in the load's pool.
template <typename Cursor>
bool ReadIntoNode(TXMLNode& node, Cursor& cursor) {
  xml_detail::TreePoolScope pool;
  LoadContext load{&pool, {}, {}};
  return NodeReader(node, cursor, load, 0, false).ReadElement();
}

// One of the reader's parts on its own, outside any load.
template <typename Cursor, typename Part>
auto ReadPart(TXMLNode& node, Cursor& cursor, Part part) {
  LoadContext load;
  NodeReader reader(node, cursor, load, 0, false);
  return part(reader);
}

}  // namespace

char TXMLNode::ReadBufferChar(const char*& position, const char* end, bool keepLineBreaks, bool returnBlank) {
  BufferCursor cursor(position, end);
  return ReadPart(*this, cursor, [&](auto& reader) { return reader.ReadChar(keepLineBreaks, returnBlank); });
}

char TXMLNode::ReadStreamChar(TStream& stream, bool keepLineBreaks, bool returnBlank) {
  StreamCursor cursor(stream);
  return ReadPart(*this, cursor, [&](auto& reader) { return reader.ReadChar(keepLineBreaks, returnBlank); });
}

std::string TXMLNode::ReadBufferTag(const char*& position, const char* end, bool collectComments) {
  BufferCursor cursor(position, end);
  std::string scratch;
  return ReadPart(*this, cursor, [&](auto& reader) { return std::string(reader.ReadTag(collectComments, scratch)); });
}

std::string TXMLNode::ReadStreamTag(TStream& stream, bool collectComments) {
  StreamCursor cursor(stream);
  std::string scratch;
  return ReadPart(*this, cursor, [&](auto& reader) { return std::string(reader.ReadTag(collectComments, scratch)); });
}

std::string TXMLNode::ReadBufferValue(const char*& position, const char* end, bool& isCData) {
  BufferCursor cursor(position, end);
  std::string scratch;
  return ReadPart(*this, cursor, [&](auto& reader) { return std::string(reader.ReadValue(isCData, scratch)); });
}

std::string TXMLNode::ReadStreamValue(TStream& stream, bool& isCData) {
  StreamCursor cursor(stream);
  std::string scratch;
  return ReadPart(*this, cursor, [&](auto& reader) { return std::string(reader.ReadValue(isCData, scratch)); });
}

bool TXMLNode::LoadFromBuffer(const char*& position, const char* end) {
  BufferCursor cursor(position, end);
  return ReadIntoNode(*this, cursor);
}

bool TXMLNode::LoadFromStream(TStream& stream) {
  StreamCursor cursor(stream);
  return ReadIntoNode(*this, cursor);
}

void TXMLNode::SetTagTextView(std::string_view text) {
  const size_t blank = text.find(' ');
  const std::string name(text.substr(0, blank));
  if (!IsValidName(name)) throw EXMLNodeNameInvalid(platform::Format("node name \"%s\" is invalid!", {name}));
  SetName(name);
  if (blank == std::string_view::npos) return;
  auto list = std::make_unique<TXMLAttributeList>(this);
  list->ParseText(text.substr(blank), adapter_);
  ReplaceAttributes(std::move(list));
}

std::string TXMLNode::ExtractQuoted(const std::string& text) {
  for (char quote : {'"', '\''}) {
    const size_t first = text.find(quote);
    if (first == std::string::npos) continue;
    const size_t second = text.find(quote, first + 1);
    if (second != std::string::npos) return text.substr(first + 1, second - first - 1);
  }
  return text;
}

void TXMLAttributeList::ParseText(std::string_view text, TStringAdapter* adapter) {
  Clear();
  ForEachAttribute(text, Config, [&](std::string_view name, std::string_view value) {
    TXMLAttribute* attribute = AddNew();
    attribute->SetName(std::string(name));
    std::string decoded(value);
    DecodeAttributeValue(decoded, adapter);
    attribute->value_.SetAsString(std::move(decoded));
  });
}

namespace {

// A document too large for the memory left is refused as a faulty one is, so that a caller that goes
// on with its other files after the library's exceptions (the creator's plugin files) does so here
// too, and says why.
template <typename Read>
bool WithinMemory(Read read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    throw EXMLLibException("not enough memory to read the document!");
  }
}

}  // namespace

bool TXMLLib::LoadFromFile(const std::string& fileName) {
  return WithinMemory([&] {
    const std::unique_ptr<xml_detail::FileContent> content = xml_detail::FileContent::Open(fileName);
    return content != nullptr && LoadFromBuffer(content->Begin(), content->End());
  });
}

bool TXMLLib::LoadFromBuffer(const char* start, const char* end) {
  rootNode_.reset();
  return WithinMemory([&] {
    const char* position = start;
    BufferCursor cursor(position, end);
    rootNode_ = ReadDocument(cursor, config_.get());
    return rootNode_ != nullptr;
  });
}

bool TXMLLib::LoadFromStream(TStream& stream) {
  rootNode_.reset();
  return WithinMemory([&] {
    StreamCursor cursor(stream);
    rootNode_ = ReadDocument(cursor, config_.get());
    return rootNode_ != nullptr;
  });
}

}  // namespace qbcd
