// Copies and removals of whole folders and files through the shell's file operation, as the build
// makes them: no questions, no error dialogs, folders merged rather than nested.
#pragma once

#include <cstdint>
#include <string>

namespace qbcd {

// Copies a folder to Destination with the shell; when Destination is already a folder the content
// is merged into it instead of nesting a second copy inside. Answers the shell's code (0: copied).
int32_t CopyFolderMerging(const std::string& From, const std::string& Destination);
// One shell copy with no questions and no error dialogs; answers the shell's code (0: copied).
int32_t ShellCopy(const std::string& From, const std::string& Destination);
// One shell deletion without a question; answers the shell's code (0: deleted).
int32_t ShellDelete(const std::string& Path);
// The log line for a copy that failed with Error.
std::string CopyFailedLine(const std::string& From, const std::string& Destination, int32_t Error);
// True when Folder holds no entry; a missing folder is empty.
bool FolderEmpty(const std::string& Folder);
// Removes everything inside Folder, keeping Folder itself; true when it is empty afterwards.
bool EmptyFolder(const std::string& Folder);

}  // namespace qbcd
