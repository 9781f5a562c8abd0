// The two process-wide placeholder tables: PathValues (ordered "name=value" entries, first entry of
// a name wins on read and store) and PathVariants (names with sorted, case-insensitively distinct
// value lists).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace qbcd {

class TPathValues {
 public:
  // The entries as "name=value" texts, in order.
  const std::vector<std::string>& Lines() const { return lines_; }
  size_t Count() const { return lines_.size(); }
  std::string Name(size_t index) const;
  std::string ValueFromIndex(size_t index) const;

  // The value of the first entry named Name (without regard to case); empty when there is none.
  std::string Value(const std::string& name) const;
  // Index of the first entry named Name, or -1.
  int IndexOfName(const std::string& name) const;
  // A non-empty value replaces the first entry's text (or appends one); an empty value deletes the
  // first entry.
  void Store(const std::string& name, const std::string& value);
  // Always adds a new entry at the end.
  void Append(const std::string& name, const std::string& value);
  void SetLine(size_t index, const std::string& line) { lines_[index] = line; }
  void Clear() { lines_.clear(); }

 private:
  std::vector<std::string> lines_;
};

class TPathVariants {
 public:
  struct Entry {
    std::string Name;
    std::vector<std::string> Values;  // sorted without regard to case, distinct
  };

  const std::vector<Entry>& Entries() const { return entries_; }
  // The entry named Name (without regard to case), or nullptr.
  const Entry* Find(const std::string& name) const;
  // The entry named Name, appended with an empty value list when missing.
  Entry& FindOrAdd(const std::string& name);
  // Adds Value in sorted place unless an equal one (ignoring case) is present.
  static void AddValue(Entry& entry, const std::string& value);
  void Clear() { entries_.clear(); }

 private:
  std::vector<Entry> entries_;
};

}  // namespace qbcd
