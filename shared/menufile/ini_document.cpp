/*
 * Parses INI text into sections_, in first-appearance order, with positions_ mapping each
 * upper-cased name to its index. FindSection and SectionFor are the only section lookups, and
 * SectionFor adds a section when its name is missing. Keys stay an ordered list per section and
 * are compared case-insensitively by a linear scan, so reads and WriteString act on the first
 * matching key. SaveToText writes the sections back in the same order.
 */
#include "shared/menufile/ini_document.h"

#include <algorithm>
#include <string_view>

#include "base/text_rules.h"

namespace menufile {
namespace {

bool IsSectionHeader(const std::string& line) {
  // "[]" is a header for a section with an empty name, while a lone "[" is too short and becomes a
  // key line.
  return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

// The key that text_rules::SameTextAnsi takes as equal for all spellings of a name.
std::string FoldedName(const std::string& name) {
  std::string folded(name.size(), '\0');
  std::transform(name.begin(), name.end(), folded.begin(),
                 [](char c) { return static_cast<char>(text_rules::UpperAnsi(c)); });
  return folded;
}

}  // namespace

bool EndsWithTextAnsi(const std::string& text, const std::string& suffix) {
  // The size test comes first so the start of substr cannot wrap below zero; an empty suffix
  // matches any text.
  return suffix.size() <= text.size() &&
         text_rules::SameTextAnsi(std::string_view(text).substr(text.size() - suffix.size()), suffix);
}

void TMemIniFile::LoadFromText(const std::string& text) {
  // Both containers are cleared together so no stale index in positions_ can point past sections_.
  sections_.clear();
  positions_.clear();
  Section* current = nullptr;  // lines before the first section belong to none and are dropped
  // Control characters count as blanks, so a stray tab or CR around a line changes nothing.
  for (const std::string& line : text_rules::SplitLines(text)) LoadLine(text_rules::TrimControls(line), current);
}

// A repeated section continues the first one of that name; a repeated key is kept, and reads
// answer its first value, so loading never loses a line.
void TMemIniFile::LoadLine(const std::string& line, Section*& current) {
  // Only a ";" at the start of the line, after trimming, marks a comment.
  if (line.empty() || line.front() == ';') return;
  if (IsSectionHeader(line)) {
    current = &SectionFor(line.substr(1, line.size() - 2));
    return;
  }
  // Key lines seen before any header have no section and are skipped.
  if (current == nullptr) return;
  size_t equals = line.find('=');
  if (equals == std::string::npos) {
    // A line without "=" is kept whole as a key with an empty value, so SaveToText writes it back
    // as "line=".
    current->Values.emplace_back(line, std::string());
  } else {
    // Each side is trimmed on its own: "Title = Foo" gives the key "Title" and the value "Foo" if
    // TrimControls treats spaces as blanks.
    current->Values.emplace_back(text_rules::TrimControls(line.substr(0, equals)),
                                 text_rules::TrimControls(line.substr(equals + 1)));
  }
}

std::vector<std::string> TMemIniFile::ReadSections() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  for (const Section& section : sections_) names.push_back(section.Name);
  return names;
}

bool TMemIniFile::SectionExists(const std::string& section) const {
  return FindSection(section) != nullptr;
}

std::string TMemIniFile::ReadString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue) const {
  const Section* found = FindSection(section);
  if (found == nullptr) return defaultValue;
  for (const auto& [name, value] : found->Values) {
    if (text_rules::SameTextAnsi(name, key)) return value;
  }
  return defaultValue;
}

bool TMemIniFile::ValueExists(const std::string& section, const std::string& key) const {
  const Section* found = FindSection(section);
  return found != nullptr && std::any_of(found->Values.begin(), found->Values.end(), [&key](const auto& entry) {
           return text_rules::SameTextAnsi(entry.first, key);
         });
}

void TMemIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Section& target = SectionFor(section);
  for (auto& [name, existing] : target.Values) {
    if (text_rules::SameTextAnsi(name, key)) {
      existing = value;
      return;
    }
  }
  // A new key keeps the caller's spelling and goes after the section's existing keys.
  target.Values.emplace_back(key, value);
}

std::string TMemIniFile::SaveToText() const {
  std::string text;
  for (const Section& section : sections_) {
    text += "[" + section.Name + "]\r\n";
    for (const auto& [name, value] : section.Values) text += name + "=" + value + "\r\n";
    // Every section, including the last, is followed by an empty line; a document without sections
    // saves as an empty string.
    text += "\r\n";
  }
  return text;
}

const TMemIniFile::Section* TMemIniFile::FindSection(const std::string& name) const {
  auto found = positions_.find(FoldedName(name));
  return found == positions_.end() ? nullptr : &sections_[found->second];
}

TMemIniFile::Section& TMemIniFile::SectionFor(const std::string& name) {
  // The index sections_.size() is the one the push_back below gives. A repeated name finds its
  // existing entry, so a section keeps the spelling it first appeared with.
  auto [found, added] = positions_.try_emplace(FoldedName(name), sections_.size());
  if (added) sections_.push_back(Section{name, {}});
  return sections_[found->second];
}

}  // namespace menufile
