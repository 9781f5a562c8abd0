// Shell services of the platform: special folders, Windows and system folders, drives, opening an
// address, and the debug trace.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// CSIDL values the system asks for.
constexpr int kCsidlDesktop = 0x00;
constexpr int kCsidlPrograms = 0x02;
constexpr int kCsidlControls = 0x03;
constexpr int kCsidlPersonal = 0x05;
constexpr int kCsidlFavorites = 0x06;
constexpr int kCsidlStartup = 0x07;
constexpr int kCsidlRecent = 0x08;
constexpr int kCsidlSendTo = 0x09;
constexpr int kCsidlStartMenu = 0x0B;
constexpr int kCsidlMyDocuments = 0x0C;
constexpr int kCsidlMyMusic = 0x0D;
constexpr int kCsidlMyVideo = 0x0E;
constexpr int kCsidlDesktopDirectory = 0x10;
constexpr int kCsidlNetHood = 0x13;
constexpr int kCsidlFonts = 0x14;
constexpr int kCsidlTemplates = 0x15;
constexpr int kCsidlCommonStartMenu = 0x16;
constexpr int kCsidlCommonPrograms = 0x17;
constexpr int kCsidlCommonStartup = 0x18;
constexpr int kCsidlCommonDesktopDirectory = 0x19;
constexpr int kCsidlAppData = 0x1A;
constexpr int kCsidlPrintHood = 0x1B;
constexpr int kCsidlLocalAppData = 0x1C;
constexpr int kCsidlAltStartup = 0x1D;
constexpr int kCsidlCommonAltStartup = 0x1E;
constexpr int kCsidlCommonFavorites = 0x1F;
constexpr int kCsidlCommonAppData = 0x23;
constexpr int kCsidlWindows = 0x24;
constexpr int kCsidlSystem = 0x25;
constexpr int kCsidlProgramFiles = 0x26;
constexpr int kCsidlProfile = 0x28;
constexpr int kCsidlProgramFilesCommon = 0x2B;
constexpr int kCsidlCommonTemplates = 0x2D;
constexpr int kCsidlCommonDocuments = 0x2E;
constexpr int kCsidlCommonMusic = 0x35;
constexpr int kCsidlCommonVideo = 0x37;
constexpr int kCsidlProfiles = 0x3E;

class IShell {
 public:
  virtual ~IShell() = default;

  // SHGetSpecialFolderLocation + SHGetPathFromIDListA: the folder's path, or false when the shell
  // has no file-system folder for it. Answers as a 32-bit program does.
  virtual bool SpecialFolder(int csidl, std::string& path) = 0;
  // GetWindowsDirectoryA / GetSystemDirectoryA.
  virtual std::string WindowsDirectory() = 0;
  virtual std::string SystemDirectory() = 0;
  // GetLogicalDrives: bit 0 is A:, bit 25 is Z:.
  virtual uint32_t LogicalDrives() = 0;
  // GetDriveTypeA of a root such as "C:\".
  virtual uint32_t DriveType(const std::string& root) = 0;
  // ShellExecuteA: answers a value above 32 on success, as Windows does.
  virtual intptr_t ShellExecute(const std::string& verb, const std::string& file, const std::string& parameters,
                                const std::string& directory) = 0;
  // OutputDebugStringA.
  virtual void DebugTrace(const std::string& text) = 0;
  // True on a 64-bit Windows (IsWow64Process for a 32-bit program): whose kit tools can be 64-bit.
  virtual bool Is64BitWindows() = 0;
};

}  // namespace platform
