// Placeholders for well-known folders ("<$NAME>"): the constant tables that say where each one's
// value comes from, the start-up build of the process-wide tables, and SolvePath, which puts one
// folder in place of each placeholder of a text.
#pragma once

#include <cstdint>
#include <string>

#include "creator/paths/path_tables.h"
#include "platform/registry.h"

namespace qbcd {

struct TPathSolveConfig {
  int32_t CSIDL;  // -1: the shell step adds nothing for this placeholder
  const char* Name;
};

struct TPathRegistryUpdaterRecord {
  const char* Name;
  platform::HKEY RootKey;
  const char* SubKey;
  const char* ValueName;
  bool Only32BitView;
  bool KeyFromHiveRoot;
  bool Overwrite;
  const char* Suffix;
  const char* CutAt;
};

struct TTemplateCopyRecord {
  const char* Target;
  const char* Source;
};

// The process-wide tables; read-only after BuildPathTables.
TPathValues& PathValues();
TPathVariants& PathVariants();

// Empties both tables, then runs the two passes (64-bit view, then 32-bit view) with a merge after each.
void BuildPathTables();

std::string NormalizePath(std::string path);
std::string EscapeRegExpr(std::string text);
std::string GetSpecialFolder(int32_t csidl);
std::string GetControlPanelDir(const std::string& winDir);
void UpdateFromRegistry(const std::string& name, platform::HKEY rootKey, const std::string& key,
                        const std::string& valueName, uint8_t view, bool overwrite, const std::string& suffix,
                        const std::string& cutAt);
void CopyTemplate(const std::string& target, const std::string& source);
void FillPathValues(uint8_t view);
void MergePathVariants();

// Replaces every placeholder the table holds by its value; others stay as written.
std::string SolvePath(const std::string& path);

}  // namespace qbcd
