// Processes on the Windows API: CreateProcessA with the command line as given, waiting, the exit
// code and ending. A tool's output shows in its own console window, so it is not captured.
#include "platform/default_services.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

class Win32Process final : public IProcess {
 public:
  explicit Win32Process(const PROCESS_INFORMATION& started) : started_(started) {}
  ~Win32Process() override {
    CloseHandle(started_.hThread);
    CloseHandle(started_.hProcess);
  }
  Win32Process(const Win32Process&) = delete;
  Win32Process& operator=(const Win32Process&) = delete;

  uint32_t Wait(uint32_t timeoutMs) override { return WaitForSingleObject(started_.hProcess, timeoutMs); }

  uint32_t ExitCode() override {
    DWORD code = kStillActive;
    return GetExitCodeProcess(started_.hProcess, &code) ? code : kStillActive;
  }

  bool Terminate(uint32_t exitCode) override {
    if (Wait(0) == kWaitObject0) return true;
    return TerminateProcess(started_.hProcess, exitCode) != 0;
  }

 private:
  PROCESS_INFORMATION started_;
};

class Win32Processes final : public IProcesses {
 public:
  std::unique_ptr<IProcess> Start(const std::string& commandLine, const std::string& workingDir,
                                  const ProcessOptions& options, int32_t& error) override {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
    startup.wShowWindow = options.ShowWindow ? SW_SHOW : SW_HIDE;
    // CreateProcessA may write into the command line, so it gets a copy of its own.
    std::string mutableLine = commandLine;
    PROCESS_INFORMATION started{};
    const BOOL created = CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                                        nullptr, workingDir.empty() ? nullptr : workingDir.c_str(), &startup, &started);
    if (!created) {
      error = static_cast<int32_t>(GetLastError());
      return nullptr;
    }
    error = 0;
    return std::make_unique<Win32Process>(started);
  }
};

}  // namespace

std::unique_ptr<IProcesses> MakeDefaultProcesses() {
  return std::make_unique<Win32Processes>();
}

}  // namespace platform
