/*
 * Gives the kit's tools a common main: RunMain maps the body's exceptions to messages and exit
 * codes, and ends the process by a passed-on signal. It also resolves Windows paths and prints
 * progress that only rises.
 */
#include "kit/tool/tool.h"

#include <cstdio>
#include <cstring>

#include "kit/tool/child_program.h"
#include "machine/machine.h"

namespace kit_tool {

EndedBySignal::EndedBySignal(int signal)
    : std::runtime_error("ended by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")"),
      signal_(signal) {}

int RunMain(const ToolInfo& tool, int argc, char** argv, const std::function<void(const Arguments&)>& body) {
  // Installed before Body runs, so any program Body starts is covered when a signal arrives.
  PassEndingSignalsOn();
  try {
    body(Arguments(argv + 1, argv + argc));
    return 0;
  } catch (const EndedBySignal& ended) {
    std::fprintf(stderr, "%s: %s\n", tool.Name, ended.what());
    // EndBy normally ends the process here; its value is returned only if the signal does not.
    return EndBy(ended.Signal());
  } catch (const UnsupportedArguments& error) {
    std::fprintf(stderr, "%s: %s\nusage:\n%s\n", tool.Name, error.what(), tool.Usage);
    return 2;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", tool.Name, error.what());
    return 1;
  }
}

void RejectArguments(const Arguments& arguments) {
  if (arguments.empty()) throw UnsupportedArguments("no arguments given");
  std::string given;
  for (const auto& argument : arguments) given += (given.empty() ? "" : " ") + argument;
  throw UnsupportedArguments("unsupported arguments '" + given + "'");
}

std::string NativePath(const std::string& windowsPath) {
  std::string native;
  int32_t error = platform::Machine::Current().ToNative(windowsPath, native);
  if (error != 0)
    throw Failure("cannot resolve the path '" + windowsPath + "' on this machine (Windows error " +
                  std::to_string(error) + ")");
  return native;
}

Progress::Progress(std::string activity) : activity_(std::move(activity)) {}

void Progress::Report(uint64_t done, uint64_t total) {
  // Whole percent, rounded down: done 1 of total 4 gives 25; a total of 0 counts as complete.
  int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
  // printed_ starts at -1, so the first report prints even 0%; later ones print only when it
  // grows.
  if (percent > printed_) Print(percent);
}

void Progress::Finish() {
  if (printed_ < 100) Print(100);
}

void Progress::Print(int percent) {
  printed_ = percent;
  std::printf("%s: %d%%\n", activity_.c_str(), percent);
  std::fflush(stdout);
}

}  // namespace kit_tool
