// qbcd-machine: creates and inspects Windows machines simulated in a folder. Exit status: 0 done,
// 1 failed, 2 could not start (a bad command line, no machine where QBCD_MACHINE points).
#include <cstdio>
#include <exception>

#include "machine/machine.h"
#include "shared/cli/option_reader.h"
#include "tools/machine/commands.h"

namespace qbcd_machine {

// Built once on first call; main picks the entry whose Name equals the first argument. Entries
// whose final flag is true make RunCommand require a current machine before running, so only init
// works where QBCD_MACHINE names no machine.
const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"init", "init DIR [--bits 32|64] [--user NAME] [--sample]",
       "create a machine in DIR (a folder that holds none yet): drive C: with the folders and registry of a Windows "
       "Vista-era machine; --sample "
       "adds the sample kit and applications (kit, apps)",
       RunInit, false},
      {"path", "path WINPATH", "print the native path of a Windows path on the machine QBCD_MACHINE names", RunPath,
       true},
      {"kit", "kit [WINPATH] [--kind aik|current] [--arch x86|amd64] [--image-size MB] | kit --from PATH [WINPATH]",
       "install the kit's stand-ins and the sample kit (default C:\\Program Files\\Windows AIK\\) in its x86 "
       "flavour (boots with BIOS) and its amd64 flavour (BIOS and UEFI), or only the one --arch names; with --from, "
       "the Windows PE of a Windows installation medium (an ISO file, a DVD drive or a folder) or of a "
       "kit's Tools\\PETools\\<arch> folder instead, for the architecture its image is for; --kind current installs "
       "the sample as the current deployment kit (DISM, default C:\\Program Files (x86)\\Windows Kits\\10\\) "
       "with the registry value KitsRoot10 that finds it",
       RunKit, true},
      {"apps", "apps",
       "install the sample applications QuarnyQt, Stavemill and Keystrand on the machine, on a 64-bit machine "
       "also their 64-bit builds",
       RunApps, true},
  };
  return commands;
}

// Text in lines of at most 100 columns, broken between words: the first after Indent, the others
// after Continued.
std::string Wrapped(const std::string& text, const std::string& indent, const std::string& continued) {
  // A word moves to a new line when the indent, the line, one space and the word would pass 100
  // columns: with indent "  ", a 95-column line and a 4-letter word, 2+95+1+4 = 102 moves the
  // word. A word longer than 100 columns still gets a line of its own, unbroken.
  constexpr size_t kColumns = 100;
  std::string lines, line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    // Chosen before the flush below, so the line being flushed uses Indent only if it is the first
    // one.
    const std::string& lineIndent = lines.empty() ? indent : continued;
    if (!line.empty() && lineIndent.size() + line.size() + 1 + word.size() > kColumns) {
      lines += lineIndent + line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    start = end + 1;
  }
  // Empty text yields just the indent and a newline.
  return lines + (lines.empty() ? indent : continued) + line + "\n";
}

void PrintCommand(FILE* out, const Command& command, const char* prefix) {
  // Continuation lines of the usage are indented deeper than its first line, and the summary
  // deeper still, so each command stands out as a block.
  std::fprintf(out, "%s", Wrapped(std::string(prefix) + command.Usage, "  ", "    ").c_str());
  std::fprintf(out, "%s", Wrapped(command.Summary, "      ", "      ").c_str());
}

// Only arguments before "--" are scanned, so a "--help" after it reaches the command as an
// ordinary argument.
bool WantsHelp(const Command& command, const Arguments& arguments) {
  for (const auto& argument : arguments) {
    if (argument == "--") break;
    if (argument == "--help" || argument == "-h") {
      PrintCommand(stdout, command, "usage: qbcd-machine ");
      // Returning true makes main exit with 0 without running the command.
      return true;
    }
  }
  return false;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "qbcd-machine: %s\n", message.c_str());
  // 2 is the exit status for a command that could not start.
  return 2;
}

}  // namespace qbcd_machine

namespace {

void PrintHelp(FILE* out) {
  std::fprintf(out, "usage: qbcd-machine COMMAND [ARGUMENTS]\n       qbcd-machine -h|--help | -V|--version\n\n");
  std::fprintf(out, "A Windows machine simulated in a folder; QBCD_MACHINE names the folder of the current one.\n\n");
  for (const auto& command : qbcd_machine::Commands()) qbcd_machine::PrintCommand(out, command, "");
  std::fprintf(out,
               "\nAn option's value may also follow it after \"=\" (--bits=32); \"--\" ends the options.\n"
               "'qbcd-machine COMMAND --help' shows one command.\n"
               "Exit status: 0 when the command was done, 1 when it failed, 2 when it could not start.\n");
}

// A command on the current machine cannot start without it; the machine's own message says why.
int RunCommand(const qbcd_machine::Command& command, const qbcd_machine::Arguments& arguments) {
  try {
    // Called only for the exception it may throw; its result is not kept. The failure yields
    // status 2, prefixed with the command name.
    if (command.OnCurrentMachine) platform::Machine::Current();
  } catch (const std::exception& error) {
    return qbcd_machine::UsageError(std::string(command.Name) + ": " + error.what());
  }
  try {
    return command.Run(arguments);
  } catch (const cli::EUsage& usage) {
    return qbcd_machine::UsageError(usage.what());
  } catch (const std::exception& error) {
    std::fprintf(stderr, "qbcd-machine %s: %s\n", command.Name, error.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // With no command at all, help goes to stderr and the run counts as not started.
  if (argc < 2) {
    PrintHelp(stderr);
    return 2;
  }
  const std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintHelp(stdout);
    return 0;
  }
  if (name == "--version" || name == "-V") {
    std::printf("qbcd-machine (QuarnyBootCD) %s\n", QBCD_VERSION);
    return 0;
  }
  // The command's arguments exclude both the program name and the command name.
  qbcd_machine::Arguments arguments(argv + 2, argv + argc);
  for (const auto& command : qbcd_machine::Commands()) {
    if (name == command.Name) return qbcd_machine::WantsHelp(command, arguments) ? 0 : RunCommand(command, arguments);
  }
  // "-x" is reported as an unknown option, while "-" alone or "foo" is reported as an unknown
  // command.
  return qbcd_machine::UsageError((name.size() > 1 && name[0] == '-' ? "unknown option '" : "unknown command '") +
                                  name + "'; try 'qbcd-machine --help'");
}
