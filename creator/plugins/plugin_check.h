// A plugin file as its author wants to see it checked, for the console: what the reader made of
// every field, what each detector resolves to on this machine and whether it succeeds, and the menu
// buttons the application would get on the CD.
#pragma once

#include <string>
#include <vector>

namespace qbcd {

struct TPluginCheck {
  bool WellFormed = false;  // false: the XML reader rejected the file
  // Well formed: the description. Rejected: one line, the reader's message with its line number.
  std::vector<std::string> Lines;
};

// Reads the plugin file (a Windows path) as the creator does and runs its detectors now. The lines
// are Windows text, as the creator's own texts are.
TPluginCheck CheckPluginFile(const std::string& FileName);

}  // namespace qbcd
