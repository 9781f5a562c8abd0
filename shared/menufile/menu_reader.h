// Reading the menu file "Applications.ini" into the menu entries of the menu program. Portable and
// free of any platform layer: the caller supplies how to read a file and how to test one exists.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "shared/menufile/ini_document.h"

namespace menufile {

inline constexpr char kMenuFileName[] = "Applications.ini";

// One button of the menu: its caption and the full path of the program it starts.
struct TMenuEntry {
  std::string Title;
  std::string Path;

  bool operator==(const TMenuEntry&) const = default;
};

// Whole-file read; nullopt when the file does not exist, cannot be read or is no regular file (a
// pipe or a device could keep the read waiting forever).
using ReadFileFunction = std::function<std::optional<std::string>(const std::string& path)>;
// True when a file exists at the path.
using FileExistsFunction = std::function<bool(const std::string& path)>;

// The entries of an already loaded menu document, one per section in file order. ProgramFolder is
// the menu program's folder with its trailing backslash.
std::vector<TMenuEntry> ReadMenuEntries(const TMemIniFile& ini, const std::string& programFolder,
                                        const FileExistsFunction& fileExists);

// Reads "Applications.ini" in ProgramFolder (with trailing backslash); a missing file is an empty menu.
std::vector<TMenuEntry> LoadMenu(const std::string& programFolder, const ReadFileFunction& readFile,
                                 const FileExistsFunction& fileExists);

}  // namespace menufile
