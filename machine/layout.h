// Where a Windows Vista-era machine keeps its well-known folders and its registry hive files, for a
// user and a word size. One table serves the shell's answers, the folders a new machine gets and its
// registry values; one list names the hive files that the machine's registry is made of.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace platform {

struct KnownFolder {
  int Csidl;         // -1 for a folder the shell has no identifier for
  std::string Path;  // Windows path without trailing backslash
};

// The folders as a 32-bit program sees them (on a 64-bit machine: the "(x86)" program files).
std::vector<KnownFolder> KnownFolders(int bits, const std::string& user);
// Every folder a new machine is given, including the 64-bit program files on 64-bit machines.
std::vector<std::string> StandardFolders(int bits, const std::string& user);

// A hive file of the machine and where it appears: below Root as Name (HKCU: the root itself, no name).
struct MachineHiveFile {
  HKEY Root;
  std::string Name;
  std::string WindowsPath;
};
std::vector<MachineHiveFile> MachineHiveFiles(const std::string& user);

}  // namespace platform
