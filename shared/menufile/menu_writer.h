// Writing the menu file "Applications.ini" into the staging folder during the CD creation run: the
// command prompt first, then one section per staged executable that a plugin's menu entry names.
#pragma once

#include <string>
#include <vector>

#include "shared/menufile/ini_document.h"

namespace menufile {

// The menu document for the executables found in the staging folder (paths relative to it, in the
// search's breadth-first order) and each plugin's MenuEntries lines "name=title" (repository order).
TMemIniFile ComposeMenu(const std::vector<std::string>& foundExecutables,
                        const std::vector<std::vector<std::string>>& menuEntriesPerPlugin);

// Replaces "Applications.ini" in the staging folder AppsPath with the composed menu, through the
// platform's files. Throws platform::EFCreateError when the file cannot be written.
void WriteMenuFile(const std::string& appsPath, const std::vector<std::string>& foundExecutables,
                   const std::vector<std::vector<std::string>>& menuEntriesPerPlugin);

}  // namespace menufile
