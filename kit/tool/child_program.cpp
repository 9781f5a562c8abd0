#include "kit/tool/child_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

#include "kit/tool/tool.h"

extern char** environ;

namespace kit_tool {
namespace {

pid_t Spawn(const std::vector<std::string>& argv, int outputFd) {
  std::vector<char*> pointers;
  for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
  pid_t pid = 0;
  int error = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw Failure("cannot start the program '" + argv[0] + "': " + std::strerror(error));
  return pid;
}

void ForwardLines(int inputFd, const std::function<void(const std::string&)>& onLine) {
  std::string pending;
  char buffer[4096];
  ssize_t count;
  while ((count = read(inputFd, buffer, sizeof buffer)) > 0) {
    pending.append(buffer, static_cast<size_t>(count));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      onLine(pending.substr(0, end));
  }
  if (!pending.empty()) onLine(pending);
}

int ExitCodeOf(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int RunProgram(const std::vector<std::string>& argv, const std::function<void(const std::string&)>& onLine) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw Failure("cannot create a pipe");
  pid_t pid;
  try {
    pid = Spawn(argv, fds[1]);
  } catch (...) {
    close(fds[0]);
    close(fds[1]);
    throw;
  }
  close(fds[1]);
  ForwardLines(fds[0], onLine);
  close(fds[0]);
  return ExitCodeOf(pid);
}

}  // namespace kit_tool
