// What the kit's stand-in programs share: the frame of main (messages and exit codes), Windows
// paths of the simulated machine turned native, and progress lines with a percentage.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace kit_tool {

using Arguments = std::vector<std::string>;

// A step that could not be done; the program ends with exit code 1 and this message.
class Failure : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Arguments the program does not support; it ends with exit code 2, the message and its usage.
class UnsupportedArguments : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A signal asked the program to end while it ran another: that one has ended, and once the stack
// is unwound (and what the run left half done cleared away) RunMain ends the program by the signal.
class EndedBySignal : public std::runtime_error {
 public:
  explicit EndedBySignal(int signal);
  int Signal() const { return signal_; }

 private:
  int signal_;
};

struct ToolInfo {
  const char* Name;   // as the user knows the tool, e.g. "imagex"
  const char* Usage;  // the command lines it supports, one per line
};

// Runs Body with the arguments after the program name and turns its outcome into an exit code:
// 0 when it returns, 1 on Failure or any other error, 2 on UnsupportedArguments. A program it runs
// is ended with it (see PassEndingSignalsOn), and EndedBySignal ends it by that signal.
int RunMain(const ToolInfo& tool, int argc, char** argv, const std::function<void(const Arguments&)>& body);

// Throws UnsupportedArguments naming the arguments that were given.
[[noreturn]] void RejectArguments(const Arguments& arguments);

// The native path of a Windows path on the machine QBCD_MACHINE names; relative paths resolve
// against the working folder. Throws Failure when the path cannot be resolved.
std::string NativePath(const std::string& windowsPath);

// Prints "<Activity>: N%" whenever the whole percentage grows, so a log shows steady progress.
class Progress {
 public:
  explicit Progress(std::string activity);
  void Report(uint64_t done, uint64_t total);
  // Prints 100% unless it was printed already.
  void Finish();

 private:
  void Print(int percent);

  std::string activity_;
  int printed_ = -1;
};

}  // namespace kit_tool
