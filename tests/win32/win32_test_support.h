// Support for the Windows platform tests: a fresh folder and registry key per test, removed after
// it, and the folder of the test programs.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

namespace qbcd_win32_test {

// A new empty folder below the system's temporary folder (Windows path, no trailing backslash),
// removed with its content when the object ends.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }
  // Path + "\" + relative.
  std::string operator/(const std::string& relative) const { return path_ + "\\" + relative; }
  // Creates a file (its folder must exist) with the given content.
  void WriteFile(const std::string& relative, const std::string& content = "x") const;

 private:
  std::string path_;
};

// A key name unique to this process and call, for keys the test creates and deletes again.
std::string UniqueName(const std::string& prefix);

// Deletes a key with its subkeys when the object ends; Access carries the view (WOW64 bits).
class KeyCleanup {
 public:
  KeyCleanup(platform::HKEY root, std::string path, uint32_t access = 0);
  ~KeyCleanup();
  KeyCleanup(const KeyCleanup&) = delete;
  KeyCleanup& operator=(const KeyCleanup&) = delete;

 private:
  platform::HKEY root_;
  std::string path_;
  uint32_t access_;
};

// The lines of a text, without their line ends (LF or CR LF).
std::vector<std::string> Lines(const std::string& text);

// The folder of the running test program (Windows path, no trailing backslash).
std::string ProgramFolder();

}  // namespace qbcd_win32_test
