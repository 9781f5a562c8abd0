// Native file access shared by the simulated machine and the POSIX services: descriptors that close
// themselves, and opens that accept regular files only, so that a FIFO or a device named where a file
// is expected never blocks.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

namespace platform {

// Owns an open descriptor (or -1) and closes it when it ends.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor();
  Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  // Gives the descriptor up without closing it.
  int Release();

 private:
  int fd_;
};

// open(2) with Flags (O_NONBLOCK and O_CLOEXEC added), then a refusal of anything but a regular file:
// errno EISDIR for a folder, EACCES for a FIFO, device or socket, as for a file that cannot be read.
// Info receives the file's status. The descriptor stays non-blocking, which regular files ignore.
Descriptor OpenRegularFile(const std::string& native, int flags, mode_t mode, struct stat& info);

// The whole content of a regular file; nullopt (errno set) when it is missing, unreadable or no file.
std::optional<std::string> ReadRegularFile(const std::string& native);

}  // namespace platform
