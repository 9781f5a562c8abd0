#include "kit/tool/child_program.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "kit/tool/tool.h"

extern char** environ;

namespace kit_tool {
namespace {

constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

// What the signal handler shares with the program: the running child (0 when none) and the signal
// that asked for the end (0 when none).
std::atomic<pid_t> runningChild{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);
volatile std::sig_atomic_t endingSignal = 0;

// Safe in a signal handler.
void RestoreDefaultAction(int signal) {
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigaction(signal, &byDefault, nullptr);
}

void PassOn(int signal) {
  const int savedErrno = errno;
  endingSignal = signal;
  const pid_t child = runningChild.load();
  if (child != 0) {
    kill(child, signal);
  } else {
    // Delivered again once this handler returns, the signal being blocked while it runs.
    RestoreDefaultAction(signal);
    raise(signal);
  }
  errno = savedErrno;
}

sigset_t EndingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

// Holds the ending signals back while a child is started and made known to the handler, so that
// none comes between the two and leaves the child unknown.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld() {
    const sigset_t set = EndingSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~EndingSignalsHeld() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

  // The mask a child starts with: this program's own, without the hold.
  const sigset_t& Previous() const { return previous_; }

 private:
  sigset_t previous_;
};

pid_t Spawn(const std::vector<std::string>& argv, int outputFd, const sigset_t& mask) {
  std::vector<char*> pointers;
  for (const auto& argument : argv) pointers.push_back(const_cast<char*>(argument.c_str()));
  pointers.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 1);
  posix_spawn_file_actions_adddup2(&actions, outputFd, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
  posix_spawnattr_setsigmask(&attributes, &mask);
  pid_t pid = 0;
  int error = posix_spawnp(&pid, argv[0].c_str(), &actions, &attributes, pointers.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw Failure("cannot start the program '" + argv[0] + "': " + std::strerror(error));
  return pid;
}

// A started program, known to the signal handler until it has ended. One that an error leaves
// behind is killed: no program outlives the one that started it.
class StartedProgram {
 public:
  StartedProgram(const std::vector<std::string>& argv, int outputFd) {
    const EndingSignalsHeld held;
    pid_ = Spawn(argv, outputFd, held.Previous());
    runningChild = pid_;
  }
  ~StartedProgram() {
    if (ended_) return;
    kill(pid_, SIGKILL);
    ExitCode();
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Waits for the end. The handler forgets the child before it is reaped, while its process id
  // cannot yet be another process's.
  int ExitCode() {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    runningChild = 0;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    ended_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

 private:
  pid_t pid_ = 0;
  bool ended_ = false;
};

void ForwardLines(int inputFd, const std::function<void(const std::string&)>& onLine) {
  std::string pending;
  char buffer[4096];
  while (true) {
    const ssize_t count = read(inputFd, buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    pending.append(buffer, static_cast<size_t>(count));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      onLine(pending.substr(0, end));
  }
  if (!pending.empty()) onLine(pending);
}

// Closes a descriptor however the scope is left.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

}  // namespace

int RunProgram(const std::vector<std::string>& argv, const std::function<void(const std::string&)>& onLine) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) throw Failure("cannot create a pipe");
  Descriptor input(fds[0]), output(fds[1]);
  StartedProgram program(argv, output.Get());
  output.Close();
  ForwardLines(input.Get(), onLine);
  const int exitCode = program.ExitCode();
  if (endingSignal != 0) throw EndedBySignal(endingSignal);
  return exitCode;
}

void PassEndingSignalsOn() {
  for (int signal : kEndingSignals) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler == SIG_IGN) continue;
    struct sigaction passOn {};
    passOn.sa_handler = PassOn;
    passOn.sa_flags = SA_RESTART;
    sigaction(signal, &passOn, nullptr);
  }
}

int EndBy(int signal) {
  std::fflush(nullptr);
  RestoreDefaultAction(signal);
  raise(signal);
  return 128 + signal;
}

}  // namespace kit_tool
