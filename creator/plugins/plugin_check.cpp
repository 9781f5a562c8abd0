#include "creator/plugins/plugin_check.h"

#include <optional>

#include "base/text_rules.h"
#include "creator/files/file_finder.h"
#include "creator/files/file_names.h"
#include "creator/plugins/application_plugin.h"
#include "creator/xml/xml_lib.h"
#include "platform/exception.h"
#include "shared/menufile/menu_writer.h"

namespace qbcd {
namespace {

using TLines = std::vector<std::string>;

const char* TypeName(TDetectorType type) {
  switch (type) {
    case TDetectorType::dtFileSys:
      return "filesys";
    case TDetectorType::dtRegPath:
      return "regpath";
    case TDetectorType::dtRegPathByFile:
      return "regpathbyfile";
  }
  return "";
}

void AddField(TLines& lines, const std::string& name, const std::string& value) {
  lines.push_back("  " + name + ": " + value);
}

// One line per item, so that a list's items stay apart; "(none)" for an empty list.
void AddList(TLines& lines, const std::string& name, const std::vector<std::string>& items) {
  if (items.empty()) lines.push_back("  " + name + ": (none)");
  for (const std::string& item : items) AddField(lines, name, item);
}

void AddFields(TLines& lines, const TApplicationPlugin& plugin) {
  lines.push_back("application");
  AddField(lines, "name", plugin.ApplicationNameID);
  AddField(lines, "guid", plugin.ApplicationID);
  AddField(lines, "displayname", plugin.ApplicationDisplayName);
  AddField(lines, "purpose", plugin.Purpose);
  AddList(lines, "dependency", plugin.Dependencies);
  lines.push_back("menu");
  AddField(lines, "group", plugin.MenuGroup);
  lines.push_back("files");
  AddList(lines, "required", plugin.FilesRequired);
  AddList(lines, "optional", plugin.FilesOptional);
  AddList(lines, "menuitem", plugin.MenuEntries);
}

void AddDetection(TLines& lines, TDetectorType type, const TDetection& detection) {
  const bool folderKind = type == TDetectorType::dtFileSys;
  for (const std::string& resolved : detection.Resolved)
    lines.push_back((folderKind ? "    folder: " : "    value: ") + resolved);
  if (detection.Succeeded)
    lines.push_back("    succeeded: the application's folder is " + detection.Folder);
  else
    lines.push_back(folderKind ? "    failed: none of these folders exists" : "    failed: the value cannot be read");
}

// Every detector is tried here, also those after the first success, so that each can be checked.
// Answers the folder of the first success.
std::optional<std::string> AddDetectors(TLines& lines, const TApplicationPlugin& plugin) {
  lines.push_back("detectors, in the order they are tried (the first that succeeds gives the folder)");
  const auto detectors = plugin.Detectors();
  if (detectors.empty()) lines.push_back("  (none: the application is never available)");
  std::optional<std::string> folder;
  for (const auto& [type, text] : detectors) {
    lines.push_back("  " + std::string(TypeName(type)) + " " + text);
    const TDetection detection = TApplicationPlugin::Detect(type, text);
    AddDetection(lines, type, detection);
    if (detection.Succeeded && !folder) folder = detection.Folder;
  }
  lines.push_back(folder ? "available: yes, from " + *folder : "available: no");
  return folder;
}

// The build copies the folder into the CD's Apps folder under its own name and gives a button to
// each program there whose path ends with a menuitem's text.
void AddMenuButtons(TLines& lines, const TApplicationPlugin& plugin, const std::optional<std::string>& folder) {
  lines.push_back("menu buttons on the CD");
  if (!folder) {
    lines.push_back("  (none: the application is not available)");
    return;
  }
  const std::string stagedName = text_rules::ExtractFileName(folder->substr(0, folder->find_last_not_of('\\') + 1));
  std::vector<std::string> programs;
  FindFiles(*folder + "*.exe", programs, true, false, false, true, true);
  for (std::string& program : programs) program = stagedName + "\\" + program;
  const menufile::TMemIniFile menu = menufile::ComposeMenu(programs, {plugin.MenuEntries});
  // The menu's own command-line button comes first; the others are the application's.
  const std::vector<std::string> sections = menu.ReadSections();
  for (size_t i = 1; i < sections.size(); ++i)
    lines.push_back("  " + sections[i] + ": " + menu.ReadString(sections[i], "Title", ""));
  if (sections.size() < 2) lines.push_back("  (none: no program in the folder ends with a menuitem's text)");
}

}  // namespace

TPluginCheck CheckPluginFile(const std::string& FileName) {
  TPluginCheck check;
  TApplicationPlugin plugin;
  try {
    plugin.LoadFromFile(FileName);
  } catch (const platform::Exception& error) {
    // The document's own faults and those of its encoding (bytes that are not UTF-8) alike.
    check.Lines.push_back("line " + std::to_string(XMLReaderLine()) + ": " + error.what());
    return check;
  }
  check.WellFormed = true;
  AddFields(check.Lines, plugin);
  const std::optional<std::string> folder = AddDetectors(check.Lines, plugin);
  AddMenuButtons(check.Lines, plugin, folder);
  return check;
}

}  // namespace qbcd
