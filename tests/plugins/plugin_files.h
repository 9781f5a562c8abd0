// Plugin files for the plugin tests: written on the test's simulated machine.
#pragma once

#include <string>

#include "tests/support/temp_machine.h"

namespace qbcd_test {

// Writes Body (the elements inside the document element) as a plugin file at a Windows path and
// answers the path.
inline std::string WritePlugin(const TempMachine& machine, const std::string& path, const std::string& body) {
  machine.WriteFile(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin>\n" + body + "\n</plugin>\n");
  return path;
}

}  // namespace qbcd_test
