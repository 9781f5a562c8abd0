// A small in-memory INI document: the text of an INI file loaded at once, its sections in file
// order, single values read and written by case-insensitive names, and the whole text saved at once
// with CR LF line ends.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace menufile {

class TMemIniFile {
 public:
  // Replaces the document with the sections of Text. Lines may end with CR LF, LF or CR.
  void LoadFromText(const std::string& text);
  // The section names in the order of their first appearance.
  std::vector<std::string> ReadSections() const;
  bool SectionExists(const std::string& section) const;
  // The value of Key in Section, or Default when either is missing.
  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // Sets the value; a new section goes after all others, a new key after the section's others.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // The whole document: each section as "[name]", its "key=value" lines, then an empty line.
  std::string SaveToText() const;

 private:
  struct Section {
    std::string Name;
    std::vector<std::pair<std::string, std::string>> Values;
  };

  const Section* FindSection(const std::string& name) const;
  Section& SectionFor(const std::string& name);
  void LoadLine(const std::string& line, Section*& current);

  std::vector<Section> sections_;
  // The position of each section by its name in upper case, so that loading a menu of many
  // sections does not compare each header with every section before it. Sections are only ever
  // added, or all dropped together, so positions never move.
  std::unordered_map<std::string, size_t> positions_;
};

// True when the last Length(Suffix) characters of Text equal Suffix as text_rules::SameTextAnsi takes
// them (ASCII and Latin-1 letters without regard to case).
bool EndsWithTextAnsi(const std::string& text, const std::string& suffix);

}  // namespace menufile
