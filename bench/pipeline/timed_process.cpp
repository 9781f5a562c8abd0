/*
 * Runs external programs through posix_spawnp, either timed with their output sent to a log or
 * with their standard output captured. Start builds the argument list and spawns with the given
 * file actions, destroying them whether or not the spawn succeeds. RunTimed waits for the program
 * with wait4 to get its own resource use, then reaps every descendant still running. Those
 * descendants come to this process only after AdoptLeftProcesses has made it a subreaper. OutputOf
 * reads the child's output through a pipe until end of file before waiting for it.
 */
#include "bench/pipeline/timed_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

extern char** environ;

namespace pipeline_bench {
namespace {

double Seconds(const timeval& time) {
  // For example, 2 s and 500000 us give 2.5.
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

std::string Joined(const std::vector<std::string>& command) {
  std::string text;
  // Arguments are joined by single spaces without quoting; the result is only for error messages.
  for (const std::string& argument : command) text += (text.empty() ? "" : " ") + argument;
  return text;
}

// Starts Command with Actions, which it destroys.
pid_t Start(const std::vector<std::string>& command, posix_spawn_file_actions_t& actions) {
  std::vector<char*> argv;
  for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // Destroyed before the throw, so the actions are released on both paths.
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw std::runtime_error("cannot start " + command[0]);
  return pid;
}

bool Succeeded(int status) {
  // A death by signal counts as failure, as does any nonzero exit code.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits for the processes a program left running, which come to us as its subreaper, and answers
// their CPU time.
double ReapLeftProcesses() {
  double cpu = 0;
  int status = 0;
  rusage usage{};
  while (wait4(-1, &status, 0, &usage) > 0) cpu += Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return cpu;
}

}  // namespace

void AdoptLeftProcesses() {
  // Must come before RunTimed; without it, orphaned processes are reaped elsewhere and their time
  // is lost.
  if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) throw std::runtime_error("cannot become a subreaper");
}

RunTime RunTimed(const std::vector<std::string>& command, const std::string& logFile) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Standard error shares the log's open file and offset, so both streams land in the order they
  // are written.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Start(command, actions);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  // Taken before the left processes are reaped, so they add CPU time but no wall time.
  const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - start;
  const double leftCpu = ReapLeftProcesses();
  if (!Succeeded(status)) throw std::runtime_error(Joined(command) + " failed; its output is in " + logFile);
  return {wall.count(), Seconds(usage.ru_utime) + Seconds(usage.ru_stime) + leftCpu};
}

std::string OutputOf(const std::vector<std::string>& command) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) throw std::runtime_error("cannot make a pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's standard output goes into the pipe; the parent closes its write end after the
  // spawn so that read sees end of file once the child is done.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  const pid_t pid = Start(command, actions);
  close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
    output.append(buffer, static_cast<size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  // The wait comes after the pipe is drained, so a child with much output never blocks on a full
  // pipe.
  waitpid(pid, &status, 0);
  if (!Succeeded(status)) throw std::runtime_error(Joined(command) + " failed");
  // Only one trailing newline is removed.
  if (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

}  // namespace pipeline_bench
