#include "creator/main/win32/boot_test_runner.h"

#include <cstring>
#include <fstream>
#include <sstream>

#include "creator/files/file_names.h"
#include "platform/platform.h"
#include "platform/processes.h"
// clang-format off
#include "platform/win32/windows_api.h"
// clang-format on

namespace qbcd {
namespace {

constexpr const char* kQemuProgram = "qemu-system-x86_64.exe";
constexpr const char* kQemuInstallFolder = "C:\\Program Files\\qemu\\";
constexpr const char* kMenuReadyLine = "QuarnyBootCD menu ready:";
constexpr const char* kSampleReachedLine = "QuarnyBootCD sample boot code reached";
constexpr size_t kShownSerialLines = 5;
constexpr DWORD kPollMilliseconds = 100;

std::string FoundOnPath(const char* program) {
  char found[MAX_PATH] = {};
  const DWORD length = SearchPathA(nullptr, program, nullptr, MAX_PATH, found, nullptr);
  return length > 0 && length < MAX_PATH ? std::string(found, length) : std::string();
}

std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The last serial lines, for a boot that did not reach its goal to say where it stopped.
std::vector<std::string> LastLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.size() > kShownSerialLines) lines.erase(lines.begin(), lines.end() - kShownSerialLines);
  return lines;
}

std::string ReachedWhat(const std::string& serial) {
  if (const size_t at = serial.find(kMenuReadyLine); at != std::string::npos) {
    const size_t begin = at + std::strlen(kMenuReadyLine);
    std::string details = serial.substr(begin, serial.find('\n', begin) - begin);
    if (!details.empty() && details.back() == '\r') details.pop_back();
    const size_t first = details.find_first_not_of(' ');
    return first == std::string::npos ? "the menu program" : "the menu program (" + details.substr(first) + ")";
  }
  if (serial.find(kSampleReachedLine) != std::string::npos) return "the sample boot code";
  return "";
}

struct TProcess {
  PROCESS_INFORMATION Info{};
  ~TProcess() {
    if (Info.hProcess == nullptr) return;
    TerminateProcess(Info.hProcess, 1);
    WaitForSingleObject(Info.hProcess, INFINITE);
    CloseHandle(Info.hProcess);
    CloseHandle(Info.hThread);
  }
};

// QEMU's option values separate their fields with commas; a comma in the path is doubled.
std::string DriveOptions(const TBootTestRequest& Request) {
  if (!Request.UsbDisk) return "-boot d -cdrom " + platform::QuoteArgument(Request.ImagePath);
  std::string file;
  for (const char c : Request.ImagePath) file += c == ',' ? std::string(",,") : std::string(1, c);
  return "-boot c -drive " + platform::QuoteArgument("format=raw,file=" + file);
}

}  // namespace

std::vector<std::string> QemuSearchPlaces() {
  return {"", std::string(kQemuInstallFolder) + kQemuProgram};
}

std::string FindQemu() {
  for (const std::string& place : QemuSearchPlaces()) {
    const std::string program = place.empty() ? FoundOnPath(kQemuProgram) : place;
    if (!program.empty() && platform::Files().FileExists(program)) return program;
  }
  return "";
}

bool RunWindowsBootTest(const TBootTestRequest& Request) {
  const std::string qemu = FindQemu();
  if (qemu.empty()) {
    Request.Log(std::string("The CD cannot be tested: ") + kQemuProgram + " was found neither on PATH nor in " +
                kQemuInstallFolder + ".");
    Request.Log("Install QEMU for Windows from https://www.qemu.org/download/#windows into " +
                std::string(kQemuInstallFolder) + " (or add its folder to PATH), then click the button again.");
    return false;
  }
  const std::string serial = IncludeTrailingBackslash(Request.WorkFolder) + "boot-test-serial.txt";
  platform::Files().DeleteFile(serial);
  std::string command = platform::QuoteArgument(qemu) + " -m 512 -display none -no-reboot " + DriveOptions(Request) +
                        " -serial " + platform::QuoteArgument("file:" + serial);
  Request.Log("Starting " + qemu + " (BIOS)...");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  TProcess process;
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process.Info)) {
    process.Info = {};
    Request.Log("BIOS: " + qemu + " could not be started (error " + std::to_string(GetLastError()) + ").");
    return false;
  }
  const DWORD started = GetTickCount();
  bool ended = false;
  while (!ended && GetTickCount() - started < Request.TimeoutSeconds * 1000) {
    const std::string reached = ReachedWhat(FileText(serial));
    const std::string seconds = std::to_string((GetTickCount() - started) / 1000);
    if (!reached.empty()) {
      Request.Log("BIOS: reached " + reached + " in " + seconds + " s");
      return true;
    }
    ended = WaitForSingleObject(process.Info.hProcess, kPollMilliseconds) == WAIT_OBJECT_0;
    if (!Request.KeepGoing()) return false;
  }
  const std::vector<std::string> lines = LastLines(FileText(serial));
  const std::string why = ended ? "qemu ended first" : "not within " + std::to_string(Request.TimeoutSeconds) + " s";
  Request.Log("BIOS: not reached; " + why +
              (lines.empty() ? ". The serial port stayed silent." : ". The last serial lines:"));
  for (const std::string& line : lines) Request.Log("  " + line);
  return false;
}

}  // namespace qbcd
