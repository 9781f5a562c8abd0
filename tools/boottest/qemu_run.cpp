/*
 * Runs one qemu process with its output to a file, watches the serial, firmware-log and output
 * files as they grow, and ends the run when the caller's condition holds, KVM reports its internal
 * error, qemu exits or the time limit passes. TQemuProcess owns the child's pid and kills it on
 * destruction. TQmpClient must Connect before Execute does anything; it keeps unread socket bytes
 * in pending_ across calls. After the watch, RunQemu may ask for a screendump and then for quit
 * over QMP before stopping the process.
 */
#include "tools/boottest/qemu_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace boottest {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kPollInterval = std::chrono::milliseconds(100);
// How long qemu may take to answer on QMP or to end when asked to.
constexpr int kQmpWaitMilliseconds = 10000;
// What qemu prints when KVM cannot go on; the machine then stays stopped until the time limit.
constexpr const char* kKvmInternalError = "KVM internal error";

// A file that cannot be opened yields an empty string, so a log qemu has not created yet reads as
// empty.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

class TQemuProcess {
 public:
  // posix_spawn does no PATH search, so command[0] must be a path to the program. Stdout is opened
  // on outputPath first and stderr then duplicated from it, so both streams land in that one file.
  TQemuProcess(const std::vector<std::string>& command, const std::string& outputPath) {
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    int error = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) throw std::runtime_error(command[0] + " cannot be started: " + std::strerror(error) + ".");
  }
  ~TQemuProcess() { Stop(false); }
  TQemuProcess(const TQemuProcess&) = delete;
  TQemuProcess& operator=(const TQemuProcess&) = delete;

  // Once waitpid reaps the child, pid_ becomes 0, so later calls return false and Stop never
  // signals a reused pid.
  bool Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = 0;
    return pid_ > 0;
  }

  // Waits a while for an end asked for over QMP, then forces it.
  void Stop(bool endAsked) {
    // When an end was asked for, this checks every 100 ms up to kQmpWaitMilliseconds, which is 100
    // checks, before falling through to SIGKILL.
    for (int waited = 0; endAsked && Running() && waited < kQmpWaitMilliseconds; waited += 100) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (!Running()) return;
    kill(pid_, SIGKILL);
    // A blocking wait reaps the killed child so it does not stay a zombie.
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
};

// qemu's machine protocol over its Unix socket: one JSON object a line.
class TQmpClient {
 public:
  // Connects once qemu has made the socket; false when it did not within the wait.
  bool Connect(const std::string& socketPath, TQemuProcess& qemu) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path needs room for the terminating NUL, which the memcpy copies along with the path.
    if (socketPath.size() >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, socketPath.c_str(), socketPath.size() + 1);
    // With wait=off, qemu creates the socket some time after it starts, so connecting is retried
    // every 100 ms until the wait ends or qemu exits. A new socket is made on each try because a
    // failed one is closed.
    for (int waited = 0; waited < kQmpWaitMilliseconds && qemu.Running(); waited += 100) {
      socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (socket_ >= 0 && connect(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        // The greeting line contains "QMP". qmp_capabilities must succeed before qemu accepts
        // other commands.
        return ReadReply("QMP") && Execute(R"({"execute":"qmp_capabilities"})");
      }
      Close();
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  ~TQmpClient() { Close(); }
  TQmpClient() = default;
  TQmpClient(const TQmpClient&) = delete;
  TQmpClient& operator=(const TQmpClient&) = delete;

  // Sends a command and waits for its answer; false on an error answer or none.
  bool Execute(const std::string& command) {
    if (socket_ < 0) return false;
    std::string line = command + "\n";
    // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE. A partial send
    // also counts as failure.
    if (send(socket_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) return false;
    return ReadReply("\"return\"");
  }

 private:
  // Reads lines until one holds Wanted (true) or an error (false); events in between are skipped.
  bool ReadReply(const std::string& wanted) {
    auto deadline = Clock::now() + std::chrono::milliseconds(kQmpWaitMilliseconds);
    while (Clock::now() < deadline) {
      for (size_t end = pending_.find('\n'); end != std::string::npos; end = pending_.find('\n')) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        // The wanted text is tested before "error", so a line holding both counts as success.
        // Lines after a match stay in pending_ for the next call.
        if (line.find(wanted) != std::string::npos) return true;
        if (line.find("\"error\"") != std::string::npos) return false;
      }
      pollfd waiting{socket_, POLLIN, 0};
      // The short poll lets the deadline be rechecked about every 200 ms.
      if (poll(&waiting, 1, 200) <= 0) continue;
      char chunk[4096];
      ssize_t got = recv(socket_, chunk, sizeof(chunk), 0);
      // A return of 0 means qemu closed the socket, so no answer can come.
      if (got <= 0) return false;
      pending_.append(chunk, static_cast<size_t>(got));
    }
    return false;
  }

  void Close() {
    if (socket_ >= 0) close(socket_);
    socket_ = -1;
  }

  int socket_ = -1;
  std::string pending_;
};

// Only quotes and backslashes are escaped: a"b becomes "a\"b".
std::string QuotedJson(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::vector<std::string> FullCommand(const TQemuRequest& request, const std::string& serial, const std::string& qmp,
                                     const std::string& firmwareLog) {
  std::vector<std::string> command = request.Command;
  if (request.WithFirmwareLog) {
    command.insert(command.end(), {"-chardev", "file,id=firmwarelog,path=" + QemuOptionValue(firmwareLog), "-device",
                                   "isa-debugcon,iobase=0x402,chardev=firmwarelog"});
  }
  // With -no-reboot, a guest reboot ends qemu, which the watch loop reports as EndedOnItsOwn.
  for (const char* argument : {"-display", "none", "-no-reboot", "-serial"}) command.emplace_back(argument);
  command.push_back("file:" + serial);
  command.emplace_back("-qmp");
  command.push_back("unix:" + QemuOptionValue(qmp) + ",server=on,wait=off");
  return command;
}

}  // namespace

// qemu reads ",," as a literal comma, so "a,b" becomes "a,,b".
std::string QemuOptionValue(const std::string& path) {
  std::string value;
  for (char c : path) {
    value += c;
    if (c == ',') value += ',';
  }
  return value;
}

TQemuOutcome RunQemu(const TQemuRequest& request) {
  const std::string serial = request.WorkFolder + "/serial.txt";
  const std::string qmpSocket = request.WorkFolder + "/qmp.sock";
  const std::string output = request.WorkFolder + "/qemu-output.txt";
  const std::string firmwareLog = request.WorkFolder + "/firmware.log";
  // Emptying the serial file first keeps a previous run's text from satisfying Done before qemu
  // rewrites it.
  std::ofstream(serial, std::ios::trunc).close();
  TQemuOutcome outcome;
  Clock::time_point start = Clock::now();
  TQemuProcess qemu(FullCommand(request, serial, qmpSocket, firmwareLog), output);
  TQmpClient qmp;
  bool qmpReady = qmp.Connect(qmpSocket, qemu);
  // The limit counts from before Connect, so time spent connecting is part of it.
  auto deadline = start + std::chrono::seconds(request.TimeoutSeconds);
  while (true) {
    // Whether qemu is running is sampled before the files are read. Output written just before
    // exit is therefore still checked against Done before EndedOnItsOwn is set.
    bool running = qemu.Running();
    outcome.Serial = ReadWholeFile(serial);
    if (request.WithFirmwareLog) outcome.FirmwareLog = ReadWholeFile(firmwareLog);
    outcome.Seconds = SecondsSince(start);
    outcome.QemuOutput = ReadWholeFile(output);
    if (outcome.QemuOutput.find(kKvmInternalError) != std::string::npos) {
      outcome.AcceleratorFailed = true;
      break;
    }
    if (request.Done && request.Done(outcome.Serial, outcome.FirmwareLog)) {
      outcome.DoneReached = true;
      break;
    }
    if (!running) {
      outcome.EndedOnItsOwn = true;
      break;
    }
    if (Clock::now() >= deadline) break;
    std::this_thread::sleep_for(kPollInterval);
  }
  // A screenshot is asked for only while qemu still runs and KVM has not failed.
  if (qmpReady && !outcome.EndedOnItsOwn && !outcome.AcceleratorFailed && !request.ScreenPpmPath.empty()) {
    outcome.ScreenSaved =
        qmp.Execute(R"({"execute":"screendump","arguments":{"filename":)" + QuotedJson(request.ScreenPpmPath) + "}}");
  }
  // Because of &&, quit is sent only when QMP is ready. If qemu accepts it, Stop waits for a clean
  // exit; otherwise the process is killed at once.
  qemu.Stop(qmpReady && qmp.Execute(R"({"execute":"quit"})"));
  // Reading again after qemu has ended picks up its last messages.
  outcome.QemuOutput = ReadWholeFile(output);
  return outcome;
}

}  // namespace boottest
