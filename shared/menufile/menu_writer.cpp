#include "shared/menufile/menu_writer.h"

#include "platform/exception.h"
#include "platform/platform.h"
#include "shared/menufile/menu_reader.h"

namespace menufile {
namespace {

// A menu entry line "name=title", split at its first "=". Lines without "=" name nothing.
void ApplyMenuEntry(TMemIniFile& ini, const std::string& executable, const std::string& line) {
  size_t equals = line.find('=');
  if (equals == std::string::npos) return;
  // A plain suffix test: no separator is required before the name, and an empty name matches all.
  if (EndsWithTextAnsi(executable, line.substr(0, equals))) {
    ini.WriteString(executable, "Title", line.substr(equals + 1));
  }
}

// The staging folder is a folder, with or without its trailing backslash; the file goes inside it.
std::string MenuFilePath(const std::string& appsPath) {
  bool hasSeparator = !appsPath.empty() && (appsPath.back() == '\\' || appsPath.back() == ':');
  return appsPath + (hasSeparator ? "" : "\\") + kMenuFileName;
}

}  // namespace

TMemIniFile ComposeMenu(const std::vector<std::string>& foundExecutables,
                        const std::vector<std::vector<std::string>>& menuEntriesPerPlugin) {
  TMemIniFile ini;
  ini.WriteString("cmd.exe", "Title", "Command line");
  for (const std::string& executable : foundExecutables) {
    for (const auto& menuEntries : menuEntriesPerPlugin) {
      for (const std::string& line : menuEntries) ApplyMenuEntry(ini, executable, line);
    }
  }
  return ini;
}

void WriteMenuFile(const std::string& appsPath, const std::vector<std::string>& foundExecutables,
                   const std::vector<std::vector<std::string>>& menuEntriesPerPlugin) {
  std::string path = MenuFilePath(appsPath);
  auto& files = platform::Files();
  // Every run starts from an empty file, whatever an earlier run left.
  if (files.FileExists(path)) files.DeleteFile(path);
  if (!files.WriteFile(path, ComposeMenu(foundExecutables, menuEntriesPerPlugin).SaveToText())) {
    throw platform::EFCreateError(platform::Format("Cannot create file \"%s\"", {path}));
  }
}

}  // namespace menufile
