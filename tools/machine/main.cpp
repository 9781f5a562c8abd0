// qbcd-machine: creates and inspects Windows machines simulated in a folder.
#include <cstdio>
#include <exception>

#include "tools/machine/commands.h"

namespace qbcd_machine {

const std::vector<Command>& Commands() {
  static const std::vector<Command> commands = {
      {"init", "init DIR [--bits 32|64] [--user NAME] [--sample]",
       "create a machine in DIR: drive C: with the folders and registry of a Windows Vista-era machine; --sample "
       "adds the sample kit and applications (kit, apps)",
       RunInit},
      {"path", "path WINPATH", "print the native path of a Windows path on the machine QBCD_MACHINE names", RunPath},
      {"kit", "kit [WINPATH] [--kind aik|current] [--arch x86|amd64] [--image-size MB] | kit --from PATH [WINPATH]",
       "install the kit's stand-ins and the sample kit (default C:\\Program Files\\Windows AIK\\) in its x86 "
       "flavour (boots with BIOS) and its amd64 flavour (BIOS and UEFI), or only the one --arch names; with --from, "
       "the Windows PE of a Windows installation medium (an ISO file or a folder such as a mounted DVD) or of a "
       "kit's Tools\\PETools\\<arch> folder instead, for the architecture its image is for; --kind current installs "
       "the sample as the current deployment kit (DISM, default C:\\Program Files (x86)\\Windows Kits\\10\\) "
       "with the registry value KitsRoot10 that finds it",
       RunKit},
      {"apps", "apps",
       "install the sample applications QuarnyQt, Stavemill and Keystrand on the machine, on a 64-bit machine "
       "also their 64-bit builds",
       RunApps},
  };
  return commands;
}

bool WantsHelp(const Command& command, const Arguments& arguments) {
  for (const auto& argument : arguments) {
    if (argument == "--help" || argument == "-h") {
      std::printf("usage: qbcd-machine %s\n  %s\n", command.Usage, command.Summary);
      return true;
    }
  }
  return false;
}

int UsageError(const std::string& message) {
  std::fprintf(stderr, "qbcd-machine: %s\n", message.c_str());
  return 2;
}

}  // namespace qbcd_machine

namespace {

void PrintHelp() {
  std::printf("usage: qbcd-machine COMMAND [ARGUMENTS]\n\n");
  std::printf("A Windows machine simulated in a folder; QBCD_MACHINE names the folder of the current one.\n\n");
  for (const auto& command : qbcd_machine::Commands()) std::printf("  %-40s %s\n", command.Usage, command.Summary);
  std::printf("\n'qbcd-machine COMMAND --help' shows one command.\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    PrintHelp();
    return argc < 2 ? 2 : 0;
  }
  const std::string name = argv[1];
  qbcd_machine::Arguments arguments(argv + 2, argv + argc);
  for (const auto& command : qbcd_machine::Commands()) {
    if (name != command.Name) continue;
    if (qbcd_machine::WantsHelp(command, arguments)) return 0;
    try {
      return command.Run(arguments);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "qbcd-machine %s: %s\n", command.Name, error.what());
      return 1;
    }
  }
  return qbcd_machine::UsageError("unknown command '" + name + "'; see 'qbcd-machine --help'");
}
