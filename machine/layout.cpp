/*
 * Lists the Windows paths of a simulated machine for a user name and a word size. These are the
 * shell's known folders by CSIDL, every folder a new machine gets, and the hive files with the key
 * each one appears under. The paths are built from a few shared prefixes, so the profile, roaming
 * data and start menu entries stay consistent with each other.
 */
#include "machine/layout.h"

#include "platform/shell.h"

namespace platform {
namespace {

std::string ProgramFiles32(int bits) {
  // A 32-bit program on a 64-bit machine sees the (x86) folder; a 32-bit machine has only the one.
  return bits == 64 ? "C:\\Program Files (x86)" : "C:\\Program Files";
}

}  // namespace

std::vector<KnownFolder> KnownFolders(int bits, const std::string& user) {
  const std::string profile = "C:\\Users\\" + user;
  const std::string roaming = profile + "\\AppData\\Roaming";
  const std::string startMenu = roaming + "\\Microsoft\\Windows\\Start Menu";
  const std::string commonStartMenu = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu";
  // Some identifiers share a path, such as the two desktop entries and the two documents entries.
  // The -1 entries are the two temp folders, listed so that StandardFolders creates them.
  return {
      {kCsidlDesktop, profile + "\\Desktop"},
      {kCsidlDesktopDirectory, profile + "\\Desktop"},
      {kCsidlPrograms, startMenu + "\\Programs"},
      {kCsidlPersonal, profile + "\\Documents"},
      {kCsidlMyDocuments, profile + "\\Documents"},
      {kCsidlFavorites, profile + "\\Favorites"},
      {kCsidlStartup, startMenu + "\\Programs\\Startup"},
      {kCsidlRecent, roaming + "\\Microsoft\\Windows\\Recent"},
      {kCsidlSendTo, roaming + "\\Microsoft\\Windows\\SendTo"},
      {kCsidlStartMenu, startMenu},
      {kCsidlMyMusic, profile + "\\Music"},
      {kCsidlMyVideo, profile + "\\Videos"},
      {kCsidlNetHood, roaming + "\\Microsoft\\Windows\\Network Shortcuts"},
      {kCsidlFonts, "C:\\Windows\\Fonts"},
      {kCsidlTemplates, roaming + "\\Microsoft\\Windows\\Templates"},
      {kCsidlCommonStartMenu, commonStartMenu},
      {kCsidlCommonPrograms, commonStartMenu + "\\Programs"},
      {kCsidlCommonStartup, commonStartMenu + "\\Programs\\Startup"},
      {kCsidlCommonDesktopDirectory, "C:\\Users\\Public\\Desktop"},
      {kCsidlAppData, roaming},
      {kCsidlPrintHood, roaming + "\\Microsoft\\Windows\\Printer Shortcuts"},
      {kCsidlLocalAppData, profile + "\\AppData\\Local"},
      {kCsidlCommonAppData, "C:\\ProgramData"},
      {kCsidlWindows, "C:\\Windows"},
      {kCsidlSystem, "C:\\Windows\\System32"},
      {kCsidlProgramFiles, ProgramFiles32(bits)},
      {kCsidlProfile, profile},
      {kCsidlProgramFilesCommon, ProgramFiles32(bits) + "\\Common Files"},
      {kCsidlCommonTemplates, "C:\\ProgramData\\Microsoft\\Windows\\Templates"},
      {kCsidlCommonDocuments, "C:\\Users\\Public\\Documents"},
      {kCsidlCommonMusic, "C:\\Users\\Public\\Music"},
      {kCsidlCommonVideo, "C:\\Users\\Public\\Videos"},
      {kCsidlProfiles, "C:\\Users"},
      {-1, profile + "\\AppData\\Local\\Temp"},
      {-1, "C:\\Windows\\Temp"},
  };
}

std::vector<std::string> StandardFolders(int bits, const std::string& user) {
  std::vector<std::string> folders;
  for (const auto& known : KnownFolders(bits, user)) folders.push_back(known.Path);
  // These folders have no shell identifier in the table. The config folder holds the hive files
  // MachineHiveFiles names. On 64-bit, the plain Common Files sits beside the (x86) one from
  // KnownFolders; on 32-bit it repeats kCsidlProgramFilesCommon's path.
  folders.push_back("C:\\Windows\\System32\\config");
  folders.push_back("C:\\Users\\Default");
  folders.push_back("C:\\Program Files\\Common Files");
  if (bits == 64) folders.push_back("C:\\Windows\\SysWOW64");
  return folders;
}

std::vector<MachineHiveFile> MachineHiveFiles(const std::string& user) {
  // The user hive lies in the same profile folder that kCsidlProfile names, so both follow the
  // user name.
  return {{kHkeyLocalMachine, "SYSTEM", "C:\\Windows\\System32\\config\\SYSTEM"},
          {kHkeyLocalMachine, "SOFTWARE", "C:\\Windows\\System32\\config\\SOFTWARE"},
          {kHkeyUsers, ".DEFAULT", "C:\\Windows\\System32\\config\\DEFAULT"},
          {kHkeyCurrentUser, "", "C:\\Users\\" + user + "\\NTUSER.DAT"}};
}

}  // namespace platform
