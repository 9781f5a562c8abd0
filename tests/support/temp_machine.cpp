/*
 * Gives each test its own simulated machine and a few path and file helpers. The constructor makes
 * a unique temporary folder, lets platform::CreateMachine fill it, points QBCD_MACHINE at it and
 * then resets the platform services so that they are rebuilt around the new folder. The destructor
 * undoes this in reverse: it puts back or clears the variable, resets the services again and only
 * then removes the folder. TempMachine objects cannot be copied, so each folder is removed by
 * exactly one destructor.
 */
#include "tests/support/temp_machine.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "machine/machine.h"
#include "platform/platform.h"

namespace qbcd_test {

std::string BinDir() {
  return QBCD_BIN_DIR;
}
std::string SourceDir() {
  return QBCD_SOURCE_DIR;
}

std::string MakeTempFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // mkdtemp overwrites the trailing XXXXXX in place, which is why it needs the writable buffer
  // from data(); on success the pattern holds the created folder's path.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary folder");
  return pattern;
}

TempMachine::TempMachine(int bits, const std::string& user) : folder_(MakeTempFolder("qbcd-machine")) {
  // Remembered so that the destructor can restore an outer QBCD_MACHINE instead of unsetting it.
  if (const char* previous = std::getenv("QBCD_MACHINE")) {
    hadPrevious_ = true;
    previousMachine_ = previous;
  }
  // The machine is laid out before the variable names it, and the services are reset only after
  // the variable is set, so they see the new machine.
  platform::CreateMachine(folder_, bits, user);
  setenv("QBCD_MACHINE", folder_.c_str(), 1);
  platform::ResetServices();
}

TempMachine::~TempMachine() {
  if (hadPrevious_)
    setenv("QBCD_MACHINE", previousMachine_.c_str(), 1);
  else
    unsetenv("QBCD_MACHINE");
  // Reset after the variable is restored, so that later code works on the previous machine again.
  platform::ResetServices();
  // An unmount's removal of the old mount tree may still be going on in there; removing beside it
  // can find a folder not yet empty, so the removal is tried again for a while.
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
    // The loop ends on success or on any other error; it gives up after 100 tries 50 ms apart,
    // about five seconds, which may leave the folder behind.
    if (error != std::errc::directory_not_empty && error != std::errc::no_such_file_or_directory) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

std::string TempMachine::Native(const std::string& windowsPath) const {
  return platform::NativePath(windowsPath);
}

void TempMachine::WriteFile(const std::string& windowsPath, const std::string& content) const {
  std::filesystem::path native = Native(windowsPath);
  std::filesystem::create_directories(native.parent_path());
  std::ofstream(native, std::ios::binary) << content;
}

std::string ReadNativeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  // A stream that failed to open yields nothing here, so an unreadable file answers an empty
  // string.
  content << in.rdbuf();
  return content.str();
}

}  // namespace qbcd_test
