// How the pipeline benchmark runs each program it compares: to its end, with its output kept in a
// log, measured by wall time and by the CPU time of the program and every process it waited for or
// left running (an unmount leaves the removal of the old mount tree to a process of its own: its
// CPU time counts, its wall time does not, as the user has the result when the program ends).
#pragma once

#include <string>
#include <vector>

namespace pipeline_bench {

struct RunTime {
  double Wall = 0;  // seconds
  double Cpu = 0;   // seconds of user and system time
  RunTime& operator+=(const RunTime& other) {
    Wall += other.Wall;
    Cpu += other.Cpu;
    return *this;
  }
};

// Makes the processes a timed program leaves running ours, so that RunTimed can wait for them and
// count their time. Throws std::runtime_error when the system refuses.
void AdoptLeftProcesses();

// Runs Command (found on PATH unless it names a path), its standard output and error written to
// LogFile, and answers its time. Throws std::runtime_error, naming the log, when it fails.
RunTime RunTimed(const std::vector<std::string>& command, const std::string& logFile);

// What Command prints on its standard output, without the last line end. Throws std::runtime_error
// when it fails. Not timed: for the benchmark's setup.
std::string OutputOf(const std::vector<std::string>& command);

}  // namespace pipeline_bench
