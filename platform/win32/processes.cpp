// Processes on the Windows API: CreateProcessA with the command line as given, waiting, the exit
// code and ending. A tool's output shows in its own console window, so it is not captured. Each child
// runs in a job object of its own, which holds every process it starts, so that ending the child
// ends them too.
#include "base/text_rules.h"
#include "platform/default_services.h"
#include "platform/win32/windows_api.h"

namespace platform {
namespace {

class Win32Process final : public IProcess {
 public:
  // Job is nullptr when the child could not be put in one; it is then ended alone.
  Win32Process(const PROCESS_INFORMATION& started, HANDLE job) : started_(started), job_(job) {}
  ~Win32Process() override {
    if (job_ != nullptr) CloseHandle(job_);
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
    if (job_ != nullptr) return TerminateJobObject(job_, exitCode) != 0;
    return TerminateProcess(started_.hProcess, exitCode) != 0;
  }

 private:
  PROCESS_INFORMATION started_;
  HANDLE job_;
};

// Puts the suspended child in a new job before it runs, so that nothing it starts escapes the job.
// Windows before 8 allows no job inside another: a child of a program that runs in a job itself
// stays outside one.
HANDLE JobFor(HANDLE process) {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job != nullptr && !AssignProcessToJobObject(job, process)) {
    CloseHandle(job);
    job = nullptr;
  }
  return job;
}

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
    const BOOL created =
        CreateProcessA(nullptr, mutableLine.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED,
                       nullptr, workingDir.empty() ? nullptr : workingDir.c_str(), &startup, &started);
    if (!created) {
      error = static_cast<int32_t>(GetLastError());
      return nullptr;
    }
    HANDLE job = JobFor(started.hProcess);
    ResumeThread(started.hThread);
    error = 0;
    return std::make_unique<Win32Process>(started, job);
  }
};

}  // namespace

std::unique_ptr<IProcesses> MakeDefaultProcesses() {
  return std::make_unique<Win32Processes>();
}

std::string OwnProgramFolder() {
  char path[MAX_PATH + 1] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  return text_rules::ExtractFilePath(std::string_view(path, length));
}

}  // namespace platform
