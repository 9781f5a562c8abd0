/*
 * Implements the self-closing descriptor and the regular-file-only opens. OpenRegularFile adds
 * O_NONBLOCK so a FIFO cannot stall the open itself, then checks fstat of the open descriptor; for
 * anything else it returns an invalid Descriptor, and the one it opened closes as it goes out of
 * scope. ReadRegularFile builds on it and reads to end of file.
 */
#include "machine/native_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

Descriptor::~Descriptor() {
  if (fd_ >= 0) close(fd_);
}

int Descriptor::Release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

Descriptor OpenRegularFile(const std::string& native, int flags, mode_t mode, struct stat& info) {
  Descriptor file(open(native.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode));
  if (!file.Valid()) return file;
  if (fstat(file.Get(), &info) != 0) return Descriptor();
  if (S_ISREG(info.st_mode)) return file;
  errno = S_ISDIR(info.st_mode) ? EISDIR : EACCES;
  return Descriptor();
}

std::optional<std::string> ReadRegularFile(const std::string& native) {
  struct stat info;
  const Descriptor file = OpenRegularFile(native, O_RDONLY, 0, info);
  if (!file.Valid()) return std::nullopt;
  std::string content;
  content.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t count = read(file.Get(), buffer, sizeof buffer);
    if (count == 0) return content;
    // Interrupted reads are retried; any other error abandons what was read so far.
    if (count < 0 && errno != EINTR) return std::nullopt;
    if (count > 0) content.append(buffer, static_cast<size_t>(count));
  }
}

}  // namespace platform
