/*
 * Redirects standard output: KeepStandardOutputAside duplicates it into keptOutput and points
 * stdout at stderr, and TakeKeptOutput later hands the kept descriptor back, once, as a binary
 * stream.
 */
#include "platform/standard_output.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

int keptOutput = -1;

}  // namespace

bool StandardOutputIsTerminal() {
  return _isatty(_fileno(stdout)) != 0;
}

std::optional<std::string> KeepStandardOutputAside() {
  // Flushing first sends text still in the buffer to the old target.
  std::fflush(stdout);
  keptOutput = _dup(_fileno(stdout));
  if (keptOutput < 0 || _dup2(_fileno(stderr), _fileno(stdout)) < 0) return std::strerror(errno);
  _setmode(keptOutput, _O_BINARY);
  return std::nullopt;
}

std::FILE* TakeKeptOutput() {
  if (keptOutput < 0) return nullptr;
  std::FILE* stream = _fdopen(keptOutput, "wb");
  if (stream == nullptr) _close(keptOutput);
  keptOutput = -1;
  return stream;
}

}  // namespace platform
