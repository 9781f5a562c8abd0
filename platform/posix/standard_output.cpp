/*
 * Redirects stdout to stderr while keeping a duplicate of the original output. TakeKeptOutput
 * later turns that duplicate into a stream, once; it needs KeepStandardOutputAside to have run
 * first.
 */
#include "platform/standard_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace platform {
namespace {

int keptOutput = -1;

}  // namespace

bool StandardOutputIsTerminal() {
  return isatty(STDOUT_FILENO) != 0;
}

std::optional<std::string> KeepStandardOutputAside() {
  // Flushed first so buffered text reaches the original output before the redirect.
  std::fflush(stdout);
  keptOutput = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
  if (keptOutput < 0 || dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return std::strerror(errno);
  return std::nullopt;
}

std::FILE* TakeKeptOutput() {
  if (keptOutput < 0) return nullptr;
  // With SIGPIPE ignored, a reader that went away yields a write error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);
  std::FILE* stream = fdopen(keptOutput, "wb");
  if (stream == nullptr) close(keptOutput);
  keptOutput = -1;
  return stream;
}

}  // namespace platform
