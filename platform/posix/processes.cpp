// Processes of the simulated machine: the program named by a Windows command line is resolved on
// the machine and started natively with posix_spawn in the working folder.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "machine/machine.h"
#include "platform/default_services.h"
#include "platform/winerror.h"

extern char** environ;

namespace platform {
namespace {

constexpr int32_t kErrorDirectory = 267;
constexpr int32_t kErrorBadExeFormat = 193;

// Any regular file passes, whatever its permission bits; posix_spawn refuses one it cannot run,
// and its EACCES becomes access denied.
bool IsExecutableFile(const std::string& native) {
  struct stat info;
  return stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The dot must follow the last backslash, slash or colon: "prog.exe" has an extension,
// "tools.v2\prog" has none.
bool HasExtension(const std::string& name) {
  auto slash = name.find_last_of("\\/:");
  auto dot = name.find_last_of('.');
  return dot != std::string::npos && (slash == std::string::npos || dot > slash);
}

// The native file a program name stands for: as written, then with ".exe"; a bare name is looked
// for in the current folder, then in the system and Windows folders.
bool ResolveProgram(const std::string& name, std::string& native) {
  if (name.empty()) return false;
  std::vector<std::string> folders{""};
  // Only a name without any separator is searched for in the system and Windows folders;
  // "bin\tool" is tried relative to the current folder only.
  if (name.find_first_of("\\/:") == std::string::npos) folders = {"", "C:\\Windows\\System32\\", "C:\\Windows\\"};
  for (const auto& folder : folders) {
    // No ".exe" candidate is made for a name that already has an extension: "setup.bat" is tried
    // once, "notepad" both as written and as "notepad.exe".
    for (const auto& candidate : {name, HasExtension(name) ? std::string() : name + ".exe"}) {
      if (candidate.empty()) continue;
      native = NativePath(folder + candidate);
      if (!native.empty() && IsExecutableFile(native)) return true;
    }
  }
  return false;
}

// CreateProcessA's reading of a command line without application name: a quoted first token, or
// the shortest blank-separated prefix that names a file.
bool SplitProgram(const std::string& commandLine, std::string& native, std::string& rest) {
  size_t start = commandLine.find_first_not_of(" \t");
  if (start == std::string::npos) return false;
  if (commandLine[start] == '"') {
    size_t close = commandLine.find('"', start + 1);
    std::string program =
        commandLine.substr(start + 1, close == std::string::npos ? std::string::npos : close - start - 1);
    // An unclosed quote makes the whole remainder the program name, with no arguments.
    rest = close == std::string::npos ? "" : commandLine.substr(close + 1);
    return ResolveProgram(program, native);
  }
  // Each pass extends the candidate to the next blank: for "C:\Program Files\App\app.exe -x",
  // "C:\Program" is tried first, then "C:\Program Files\App\app.exe", whose rest " -x" keeps its
  // leading blank.
  size_t blank = start;
  while (true) {
    blank = commandLine.find_first_of(" \t", blank + 1);
    std::string program = commandLine.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    if (ResolveProgram(program, native)) {
      rest = blank == std::string::npos ? "" : commandLine.substr(blank);
      return true;
    }
    if (blank == std::string::npos) return false;
  }
}

std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> environment;
  // Inherited QBCD_MACHINE entries are dropped and one naming the current machine's folder is
  // appended, so the child sees exactly one.
  for (char** entry = environ; *entry; ++entry)
    if (std::string(*entry).rfind("QBCD_MACHINE=", 0) != 0) environment.emplace_back(*entry);
  environment.push_back("QBCD_MACHINE=" + Machine::Current().Folder());
  return environment;
}

// The pointers point into the strings' own buffers, so Texts must outlive them unchanged; the
// closing null ends the list for posix_spawn.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (auto& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

class PosixProcess final : public IProcess {
 public:
  PosixProcess(pid_t pid, int outputFd, std::function<void(const std::string&)> onLine)
      : pid_(pid), outputFd_(outputFd), onLine_(std::move(onLine)) {}

  ~PosixProcess() override {
    if (outputFd_ >= 0) close(outputFd_);
  }

  uint32_t Wait(uint32_t timeoutMs) override {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
      if (Reap(false)) {
        // Once the child has ended, the pipe is emptied without blocking and an unterminated last
        // line is still delivered.
        DrainOutput(true);
        return kWaitObject0;
      }
      const auto now = Clock::now();
      if (timeoutMs != kInfinite && now >= deadline) return kWaitTimeout;
      // Slices last at most 20 ms; near the deadline a slice is the time left plus 1 ms, so a 50
      // ms wait polls for about 20, 20 and 11 ms and the last check falls past the deadline.
      auto slice = std::chrono::milliseconds(20);
      if (timeoutMs != kInfinite)
        slice = std::min(slice, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) +
                                    std::chrono::milliseconds(1));
      // Output is read while waiting, so a child that fills the pipe does not stall before it can
      // end.
      PumpOutput(static_cast<int>(slice.count()));
    }
  }

  uint32_t ExitCode() override { return Reap(false) ? exitCode_ : kStillActive; }

  // The child leads its own process group, so the group holds whatever it started: ending the group
  // leaves no grandchild running. Until it is reaped the child keeps the group's number taken.
  bool Terminate(uint32_t exitCode) override {
    if (Reap(false)) return true;
    if (kill(-pid_, SIGKILL) != 0) return false;
    Reap(true);
    // The code Reap recorded from SIGKILL, 137, gives way to the one the caller asked for.
    exitCode_ = exitCode;
    return true;
  }

 private:
  bool Reap(bool block) {
    // The status is taken only once; later calls answer from ended_ and exitCode_, since waitpid
    // cannot report a reaped child again.
    if (ended_) return true;
    int status = 0;
    pid_t result = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (result != pid_) return false;
    ended_ = true;
    // A child ended by a signal gets 128 plus the signal's number: SIGTERM, 15, gives 143.
    exitCode_ =
        WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 128u + static_cast<uint32_t>(WTERMSIG(status));
    return true;
  }

  void PumpOutput(int timeoutMs) {
    if (outputFd_ < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(timeoutMs));
      return;
    }
    pollfd poller{outputFd_, POLLIN, 0};
    if (poll(&poller, 1, timeoutMs) > 0) ReadAvailable();
  }

  // Reads what the pipe holds now; answers false at its end.
  bool ReadAvailable() {
    char buffer[4096];
    ssize_t count = read(outputFd_, buffer, sizeof buffer);
    if (count <= 0) return false;
    pending_.append(buffer, static_cast<size_t>(count));
    size_t end;
    // Both \r and \n end a line; the empty line inside a \r\n pair is skipped, and an unfinished
    // tail waits in pending_ for more.
    while ((end = pending_.find_first_of("\r\n")) != std::string::npos) {
      std::string line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      if (!line.empty() && onLine_) onLine_(line);
    }
    return true;
  }

  void DrainOutput(bool final) {
    if (outputFd_ < 0) return;
    int flags = fcntl(outputFd_, F_GETFL);
    // Non-blocking reads stop at an empty pipe, where ReadAvailable answers false; a process the
    // child started may still hold the write end, and a blocking read would wait for it.
    fcntl(outputFd_, F_SETFL, flags | O_NONBLOCK);
    while (ReadAvailable()) {
    }
    if (final && !pending_.empty() && onLine_) onLine_(pending_);
    pending_.clear();
  }

  pid_t pid_;
  int outputFd_;
  std::function<void(const std::string&)> onLine_;
  std::string pending_;
  bool ended_ = false;
  uint32_t exitCode_ = kStillActive;
};

class PosixProcesses final : public IProcesses {
 public:
  std::unique_ptr<IProcess> Start(const std::string& commandLine, const std::string& workingDir,
                                  const ProcessOptions& options, int32_t& error) override {
    std::string program, rest;
    if (!SplitProgram(commandLine, program, rest)) {
      error = kErrorFileNotFound;
      return nullptr;
    }
    std::string folder = NativePath(workingDir.empty() ? "." : workingDir);
    struct stat info;
    if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
      error = kErrorDirectory;
      return nullptr;
    }
    // The first argument is the resolved native path; the rest are SplitCommandLine's reading of
    // what follows the program name.
    std::vector<std::string> argv{program};
    for (auto& argument : SplitCommandLine(rest)) argv.push_back(argument);
    auto environment = ChildEnvironment();
    return Spawn(program, folder, argv, environment, options, error);
  }

 private:
  std::unique_ptr<IProcess> Spawn(const std::string& program, const std::string& folder, std::vector<std::string>& argv,
                                  std::vector<std::string>& environment, const ProcessOptions& options,
                                  int32_t& error) {
    int pipeFds[2] = {-1, -1};
    const bool capture = static_cast<bool>(options.OnOutputLine);
    // O_CLOEXEC keeps both ends out of the child; the dup2 actions give it copies of the write end
    // as standard output and error, which do not carry that flag.
    if (capture && pipe2(pipeFds, O_CLOEXEC) != 0) {
      error = kErrorNotEnoughMemory;
      return nullptr;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    if (capture) {
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
      posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Group 0 makes the child lead a new group numbered by its own pid, which Terminate's
    // kill(-pid) relies on.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = 0;
    auto args = Pointers(argv);
    auto env = Pointers(environment);
    int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, args.data(), env.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end is closed, so the read end reaches its end once the child and what it
    // started have closed theirs.
    if (capture) close(pipeFds[1]);
    if (result != 0) {
      if (capture) close(pipeFds[0]);
      error = result == ENOEXEC ? kErrorBadExeFormat : result == EACCES ? kErrorAccessDenied : kErrorFileNotFound;
      return nullptr;
    }
    error = kErrorSuccess;
    return std::make_unique<PosixProcess>(pid, capture ? pipeFds[0] : -1, options.OnOutputLine);
  }
};

}  // namespace

std::unique_ptr<IProcesses> MakeDefaultProcesses() {
  return std::make_unique<PosixProcesses>();
}

// The program's folder goes through Z:, the native root.
std::string OwnProgramFolder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  const std::string windows = WindowsPathOf(program.parent_path().string());
  return windows.ends_with('\\') ? windows : windows + "\\";
}

}  // namespace platform
