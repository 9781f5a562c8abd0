// Where a Windows Vista-era machine keeps its well-known folders, for a user and a word size.
// One table serves the shell's answers, the folders a new machine gets and its registry values.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct KnownFolder {
  int Csidl;         // -1 for a folder the shell has no identifier for
  std::string Path;  // Windows path without trailing backslash
};

// The folders as a 32-bit program sees them (on a 64-bit machine: the "(x86)" program files).
std::vector<KnownFolder> KnownFolders(int bits, const std::string& user);
// Every folder a new machine is given, including the 64-bit program files on 64-bit machines.
std::vector<std::string> StandardFolders(int bits, const std::string& user);

}  // namespace platform
