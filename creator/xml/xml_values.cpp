// The values and comment lists of the document model.
#include "base/text_rules.h"
#include "creator/xml/xml_helpers.h"
#include "creator/xml/xml_lib.h"

namespace qbcd {

using xml_detail::ParseInteger;
using xml_detail::RaiseListIndex;

// The default config owns a fresh set of string adapter options and adds the double quote to its
// quote characters.
TXMLLibConfig::TXMLLibConfig() : AdapterOptions(std::make_unique<TStringAdapterOptions>()) {
  QuoteChars.set('"');
}

// The CDATA mark is kept as a flag beside the text, so a value is either plain or CDATA as a
// whole.
TXMLValue::TXMLValue(const std::string& text, bool cdata) {
  text_.Assign(text);
  text_.SetFlag(cdata);
}

// Config is copied before Assign, which then makes the copy own its text rather than sharing a
// kept one.
TXMLValue::TXMLValue(const TXMLValue& source) : Config(source.Config) {
  Assign(source);
}

TXMLValue& TXMLValue::operator=(const TXMLValue& source) {
  Config = source.Config;
  Assign(source);
  return *this;
}

// Only a tab, CR LF or LF CR count here, so a text broken by a lone LF, such as "a\nb", gives
// false.
bool TXMLValue::HasLineBreaks() const {
  const std::string_view text = View();
  return text.find('\t') != std::string_view::npos || text.find("\r\n") != std::string_view::npos ||
         text.find("\n\r") != std::string_view::npos;
}

// A copy never shares a kept text: the copy may outlive the pool that keeps it.
void TXMLValue::Assign(const TXMLValue& source) {
  text_.Assign(std::string(source.View()));
  text_.SetFlag(source.CData());
}

// Control characters are trimmed from both ends first, so "\t42\r\n" parses as 42; any text
// ParseInteger refuses gives defaultValue.
int32_t TXMLValue::AsIntegerDef(int32_t defaultValue) const {
  int32_t value = 0;
  return ParseInteger(text_rules::TrimControlsView(View()), value) ? value : defaultValue;
}

// Each comment's lines are copied through CopyLines, so the new list shares no kept text with the
// source.
std::unique_ptr<TXMLCommentList> TXMLCommentList::CreateCopy(const TXMLCommentList& source) {
  auto copy = std::make_unique<TXMLCommentList>();
  copy->comments_.reserve(source.comments_.size());
  for (const xml_detail::TreeLines& comment : source.comments_) copy->comments_.emplace_back(comment.CopyLines());
  return copy;
}

// Any "--" is rejected, and so is a text ending in '-' once trailing controls are trimmed:
// "a-\r\n" trims to "a-" and throws.
void TXMLCommentList::Check(std::string_view text) {
  if (text.find("--") != std::string_view::npos) throw EXMLInvalidComment("Comment illegal due containing \"--\"!");
  const std::string right = text_rules::TrimControlsRight(text);
  if (!right.empty() && right.back() == '-')
    throw EXMLInvalidComment("Comment illegal due ending with \"-\" character!");
}

// Empty text adds nothing and gives -1; a text that fails Check throws before the list changes;
// otherwise the index of the new comment is returned, e.g. 2 on a list of two.
int32_t TXMLCommentList::Add(const std::string& text) {
  if (text.empty()) return -1;
  Check(text);
  comments_.emplace_back(text_rules::SplitLines(text));
  return Count() - 1;
}

// Unlike Add, the text is kept by the pool instead of copied into lines, and empty text is skipped
// without a result.
void TXMLCommentList::AddKept(std::string_view text, xml_detail::TreePoolScope& pool) {
  if (text.empty()) return;
  Check(text);
  comments_.emplace_back(pool.Keep(text));
}

// An index outside 0..Count()-1 goes to RaiseListIndex before the vector is touched.
const std::vector<std::string>& TXMLCommentList::GetComment(int32_t index) const {
  if (index < 0 || index >= Count()) RaiseListIndex(index);
  return comments_[static_cast<size_t>(index)].Lines();
}

}  // namespace qbcd
