#include "shared/menufile/menu_reader.h"

namespace menufile {
namespace {

// The Windows PE command prompt, used when the menu names "cmd.exe" and none lies beside the program.
constexpr char kCommandPromptSection[] = "cmd.exe";
constexpr char kSystemFolder[] = "X:\\windows\\system32\\";

std::string FileNamePart(const std::string& path) {
  size_t separator = path.find_last_of("\\:");
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string ProgramPath(const std::string& section, const std::string& programFolder,
                        const FileExistsFunction& fileExists) {
  std::string besideMenu = programFolder + section;
  // Exact letter case on purpose: only the section the creator writes is redirected.
  if (section == kCommandPromptSection && !fileExists(besideMenu)) return kSystemFolder + section;
  return besideMenu;
}

}  // namespace

std::vector<TMenuEntry> ReadMenuEntries(const TMemIniFile& ini, const std::string& programFolder,
                                        const FileExistsFunction& fileExists) {
  std::vector<TMenuEntry> entries;
  for (const std::string& section : ini.ReadSections()) {
    entries.push_back(TMenuEntry{ini.ReadString(section, "Title", FileNamePart(section)),
                                 ProgramPath(section, programFolder, fileExists)});
  }
  return entries;
}

std::vector<TMenuEntry> LoadMenu(const std::string& programFolder, const ReadFileFunction& readFile,
                                 const FileExistsFunction& fileExists) {
  TMemIniFile ini;
  if (auto text = readFile(programFolder + kMenuFileName)) ini.LoadFromText(*text);
  return ReadMenuEntries(ini, programFolder, fileExists);
}

}  // namespace menufile
