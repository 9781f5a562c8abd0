// Process services of the platform: start a command line in a working folder, wait with a time-out,
// read the exit code, end the process, and hand its output lines to a callback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

constexpr uint32_t kWaitObject0 = 0;
constexpr uint32_t kWaitTimeout = 258;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;
constexpr uint32_t kStillActive = 259;
constexpr uint32_t kInfinite = 0xFFFFFFFF;

// A started child process; destroying the handle closes it without ending the child.
class IProcess {
 public:
  virtual ~IProcess() = default;
  // WaitForSingleObject: kWaitObject0 when the child ended, kWaitTimeout when the time ran out.
  // While waiting, the child's output lines go to the callback given at start, on this thread.
  virtual uint32_t Wait(uint32_t timeoutMs) = 0;
  // GetExitCodeProcess: kStillActive while it runs.
  virtual uint32_t ExitCode() = 0;
  // TerminateProcess; true when the child was ended (or had ended). A child still running is ended
  // with every process it started, so that a tool stopped at its time-out leaves no helper behind:
  // the child runs in a job object of its own (Windows) or leads its own process group (POSIX, where
  // a process started through this service by the child leads a group of its own again and is
  // not ended with it). On Windows before 8, a child of a program that runs in a job itself has no
  // job of its own and is ended alone.
  virtual bool Terminate(uint32_t exitCode) = 0;
};

struct ProcessOptions {
  bool ShowWindow = true;  // STARTF_USESHOWWINDOW with SW_SHOW; no effect where no console exists
  // When set, the child's standard output and error are captured and handed over line by line
  // (without line ends) while Wait runs. Where a console window shows the output instead, the
  // platform may leave this uncalled.
  std::function<void(const std::string&)> OnOutputLine;
};

class IProcesses {
 public:
  virtual ~IProcesses() = default;
  // CreateProcessA with no separate application name: the program is the command line's first
  // token by the Windows rules (quoted, or the shortest blank-separated prefix naming a file, ".exe"
  // appended when it has no extension). WorkingDir empty means the current folder. On failure
  // answers nullptr and sets error to a Windows error code.
  virtual std::unique_ptr<IProcess> Start(const std::string& commandLine, const std::string& workingDir,
                                          const ProcessOptions& options, int32_t& error) = 0;
};

// Splits a command line by the rules of CommandLineToArgvW (backslashes before quotes, doubled quotes).
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// Quotes one argument so that SplitCommandLine gives it back unchanged.
std::string QuoteArgument(const std::string& argument);

// The Windows path of the folder that holds the running program, with its trailing backslash.
std::string OwnProgramFolder();

}  // namespace platform
