// The commands of qbcd-machine, one function each; main dispatches on the first argument. A command
// line a command cannot start with is thrown as cli::EUsage.
#pragma once

#include <string>
#include <vector>

namespace qbcd_machine {

using Arguments = std::vector<std::string>;

struct Command {
  const char* Name;
  const char* Usage;    // one line: the command with its arguments
  const char* Summary;  // one line: what it does
  int (*Run)(const Arguments& arguments);
  bool OnCurrentMachine;  // works on the machine QBCD_MACHINE names, which must then exist
};

// Every command, in the order --help lists them.
const std::vector<Command>& Commands();

int RunInit(const Arguments& arguments);
int RunPath(const Arguments& arguments);
int RunKit(const Arguments& arguments);
int RunApps(const Arguments& arguments);

// True when the arguments ask for help; prints the command's usage then.
bool WantsHelp(const Command& command, const Arguments& arguments);
// Prints "qbcd-machine: MESSAGE" to stderr and answers exit code 2: the command could not start.
int UsageError(const std::string& message);

}  // namespace qbcd_machine
