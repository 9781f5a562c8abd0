/*
 * Gives Windows tests resources that remove themselves: TempFolder creates a uniquely named folder
 * under the temporary path and deletes it with its content when destroyed, and KeyCleanup deletes
 * a registry key tree in the view its access bits select; Lines and ProgramFolder help read a
 * child's output and find the test programs.
 */
#include "tests/win32/win32_test_support.h"

#include <atomic>
#include <sstream>

#include "platform/platform.h"
#include "platform/win32/text.h"

namespace qbcd_win32_test {

std::string UniqueName(const std::string& prefix) {
  // Process id plus a process-wide atomic counter, e.g. qbcd-test-1234-1 then -2, keeps names
  // distinct across threads and programs.
  static std::atomic<unsigned> counter{0};
  return prefix + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter);
}

TempFolder::TempFolder() {
  char temp[MAX_PATH + 1] = {};
  GetTempPathA(sizeof temp, temp);
  path_ = std::string(temp) + UniqueName("qbcd-test");
  CreateDirectoryA(path_.c_str(), nullptr);
}

TempFolder::~TempFolder() {
  platform::Files().ShellFileOperation(platform::kFoDelete, path_, "",
                                       platform::kFofNoConfirmation | platform::kFofNoErrorUi | platform::kFofSilent);
}

void TempFolder::WriteFile(const std::string& relative, const std::string& content) const {
  platform::Files().WriteFile(*this / relative, content);
}

KeyCleanup::KeyCleanup(platform::HKEY root, std::string path, uint32_t access)
    : root_(root), path_(std::move(path)), access_(access) {}

KeyCleanup::~KeyCleanup() {
  ::HKEY parent = nullptr;
  // A\B\C splits into parent A\B and name C; with no backslash the parent is the root key itself
  // and the name the whole path.
  const auto cut = path_.find_last_of('\\');
  const std::string parentPath = cut == std::string::npos ? "" : path_.substr(0, cut);
  const std::string name = cut == std::string::npos ? path_ : path_.substr(cut + 1);
  if (RegOpenKeyExA(platform::ToWindowsKey(root_), parentPath.c_str(), 0, KEY_ALL_ACCESS | access_, &parent) != 0)
    return;
  ::HKEY key = nullptr;
  if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_ALL_ACCESS | access_, &key) == 0) {
    // Subkeys go first, then the emptied key is deleted from its parent in the same view as
    // access_.
    RegDeleteTreeA(key, nullptr);
    RegCloseKey(key);
  }
  RegDeleteKeyExA(parent, name.c_str(), access_, 0);
  RegCloseKey(parent);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

std::string ProgramFolder() {
  char path[MAX_PATH + 1] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string program = path;
  return program.substr(0, program.find_last_of('\\'));
}

}  // namespace qbcd_win32_test
