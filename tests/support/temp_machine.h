// A fresh simulated machine in a temporary folder for one test: QBCD_MACHINE points at it while the
// object lives and the platform services are rebuilt around it.
#pragma once

#include <string>

namespace qbcd_test {

class TempMachine {
 public:
  explicit TempMachine(int bits = 64, const std::string& user = "Tester");
  ~TempMachine();
  TempMachine(const TempMachine&) = delete;
  TempMachine& operator=(const TempMachine&) = delete;

  const std::string& Folder() const { return folder_; }
  // Native path of a Windows path on this machine.
  std::string Native(const std::string& windowsPath) const;
  // Creates a file (and its folders) at a Windows path with the given content.
  void WriteFile(const std::string& windowsPath, const std::string& content = "x") const;

 private:
  std::string folder_;
  std::string previousMachine_;
  bool hadPrevious_ = false;
};

// The folder of the built programs, and the source tree.
std::string BinDir();
std::string SourceDir();

// A new empty temporary folder (native), removed by the caller or left for the OS.
std::string MakeTempFolder(const std::string& prefix);

// A native file's bytes; empty when it cannot be read.
std::string ReadNativeFile(const std::string& path);

}  // namespace qbcd_test
