/*
 * Keeps both placeholder tables in plain vectors, searched linearly with ASCII case ignored.
 * TPathValues stores raw "name=value" lines and splits each on its first '=' whenever it is read.
 * TPathVariants inserts each value by binary search, so its lists stay sorted and free of
 * case-insensitive duplicates.
 */
#include "creator/paths/path_tables.h"

#include <algorithm>
#include <cctype>

#include "base/text_rules.h"

namespace qbcd {
namespace {

// A line with no '=' is all name, because find gives npos and substr(0, npos) keeps the whole
// line.
std::string NameOf(const std::string& line) {
  return line.substr(0, line.find('='));
}

}  // namespace

std::string TPathValues::Name(size_t index) const {
  return NameOf(lines_.at(index));
}

std::string TPathValues::ValueFromIndex(size_t index) const {
  const std::string& line = lines_.at(index);
  const auto equals = line.find('=');
  return equals == std::string::npos ? "" : line.substr(equals + 1);
}

int TPathValues::IndexOfName(const std::string& name) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (text_rules::SameTextAscii(NameOf(lines_[i]), name)) return static_cast<int>(i);
  return -1;
}

std::string TPathValues::Value(const std::string& name) const {
  const int index = IndexOfName(name);
  return index < 0 ? "" : ValueFromIndex(static_cast<size_t>(index));
}

void TPathValues::Store(const std::string& name, const std::string& value) {
  const int index = IndexOfName(name);
  // An empty value erases the first matching line instead of keeping "name=". Later lines with the
  // same name are never touched by Store.
  if (value.empty()) {
    if (index >= 0) lines_.erase(lines_.begin() + index);
  } else if (index >= 0) {
    lines_[static_cast<size_t>(index)] = name + "=" + value;
  } else {
    Append(name, value);
  }
}

void TPathValues::Append(const std::string& name, const std::string& value) {
  lines_.push_back(name + "=" + value);
}

const TPathVariants::Entry* TPathVariants::Find(const std::string& name) const {
  for (const auto& entry : entries_)
    if (text_rules::SameTextAscii(entry.Name, name)) return &entry;
  return nullptr;
}

TPathVariants::Entry& TPathVariants::FindOrAdd(const std::string& name) {
  for (auto& entry : entries_)
    if (text_rules::SameTextAscii(entry.Name, name)) return entry;
  entries_.push_back({name, {}});
  return entries_.back();
}

void TPathVariants::AddValue(Entry& entry, const std::string& value) {
  auto place = std::lower_bound(
      entry.Values.begin(), entry.Values.end(), value,
      [](const std::string& a, const std::string& b) { return text_rules::CompareTextAscii(a, b) < 0; });
  // lower_bound lands on the first value not less than Value. If that one matches ignoring case,
  // the list is left alone: for example, "c:" is not added beside "C:".
  if (place != entry.Values.end() && text_rules::SameTextAscii(*place, value)) return;
  entry.Values.insert(place, value);
}

}  // namespace qbcd
