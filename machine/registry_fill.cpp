// The registry a new simulated machine starts with: what a Windows Vista-era machine of its word size
// holds for the values our programs read, with folders taken from the machine's one folder table.
#include <filesystem>
#include <map>

#include "base/ansi_text.h"
#include "machine/hive_file.h"
#include "machine/hive_format.h"
#include "machine/layout.h"
#include "machine/machine.h"
#include "machine/registry_text.h"
#include "platform/exception.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/winerror.h"

namespace platform {
namespace {

constexpr const char* kCurrentVersion = "Microsoft\\Windows\\CurrentVersion";
constexpr const char* kNtCurrentVersion = "Microsoft\\Windows NT\\CurrentVersion";
constexpr const char* kShellFolders = "Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
constexpr const char* kControlPanelClsid = "CLSID\\{21EC2020-3AEA-1069-A2DD-08002B30309D}";

struct ShellFolderName {
  int Csidl;
  const char* ValueName;
};

// Value names written under the SOFTWARE hive's Shell Folders key, each paired with the folder
// constant whose path it receives; the spellings, spaces included, are the value names stored.
constexpr ShellFolderName kCommonShellFolders[] = {
    {kCsidlCommonDesktopDirectory, "Common Desktop"},
    {kCsidlCommonAppData, "Common AppData"},
    {kCsidlCommonStartup, "Common Startup"},
    {kCsidlCommonStartMenu, "Common Start Menu"},
    {kCsidlCommonPrograms, "Common Programs"},
    {kCsidlCommonTemplates, "Common Templates"},
    {kCsidlCommonDocuments, "Common Documents"},
    {kCsidlCommonMusic, "CommonMusic"},
    {kCsidlCommonVideo, "CommonVideo"},
};

// Value names written under the current user's Shell Folders key, each paired with the folder
// constant whose path it receives.
constexpr ShellFolderName kUserShellFolders[] = {
    {kCsidlDesktopDirectory, "Desktop"},
    {kCsidlAppData, "AppData"},
    {kCsidlStartup, "Startup"},
    {kCsidlStartMenu, "Start Menu"},
    {kCsidlPrograms, "Programs"},
    {kCsidlFavorites, "Favorites"},
    {kCsidlTemplates, "Templates"},
    {kCsidlPersonal, "Personal"},
    {kCsidlLocalAppData, "Local AppData"},
    {kCsidlRecent, "Recent"},
    {kCsidlSendTo, "SendTo"},
    {kCsidlNetHood, "NetHood"},
    {kCsidlPrintHood, "PrintHood"},
    {kCsidlMyMusic, "My Music"},
    {kCsidlMyVideo, "My Video"},
    {kCsidlFonts, "Fonts"},
};

// Writes keys and values into one hive file, naming keys by backslash paths inside the hive.
class HiveFiller {
 public:
  explicit HiveFiller(HiveFile& hive) : hive_(hive) {}

  // The data is the UTF-16LE form of the text plus a terminating NUL; for example, "6.0" is stored
  // as four units, 8 bytes.
  void Text(const std::string& key, const std::string& name, const std::string& text, uint32_t type = kRegSz) {
    // The fill's texts are Windows texts (a user's folders); the registry's 8-bit texts are UTF-8.
    std::string stored;
    AnsiToUtf16(Utf8FromAnsi(text) + '\0', stored);
    Check(hive_.SetValue(Key(key), name, type, stored), key);
  }
  void Dword(const std::string& key, const std::string& name, uint32_t value) {
    std::string stored(4, '\0');
    // Little-endian, low byte first: 1 is stored as 01 00 00 00.
    for (int i = 0; i < 4; ++i) stored[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    Check(hive_.SetValue(Key(key), name, kRegDword, stored), key);
  }
  // Splits the path at each backslash and hands all components to CreateKey, returning the deepest
  // node. "Select" gives one component; an empty path gives one empty component, and a trailing
  // backslash adds an empty last one.
  HiveNode Key(const std::string& path) {
    std::vector<std::string> components;
    for (size_t start = 0; start <= path.size();) {
      const size_t end = std::min(path.find('\\', start), path.size());
      components.push_back(path.substr(start, end - start));
      start = end + 1;
    }
    HiveNode node = 0;
    Check(hive_.CreateKey(components, node), path);
    return node;
  }

 private:
  // Any nonzero error code aborts the whole fill with an exception naming the key and the hive
  // file.
  void Check(int32_t error, const std::string& key) const {
    if (error) throw Exception("Cannot write the key " + key + " into the hive " + hive_.Path());
  }
  HiveFile& hive_;
};

class MachineRegistryFill {
 public:
  // folders_ maps each folder constant to its path for the machine's own word size; nativeFolders_
  // maps it to the path a 32-bit machine has.
  explicit MachineRegistryFill(const Machine& machine) : machine_(machine) {
    for (const auto& folder : KnownFolders(machine.Bits(), machine.User())) folders_[folder.Csidl] = folder.Path;
    // A 32-bit program is told the "(x86)" folders; the 64-bit view names the machine's own ones.
    for (const auto& folder : KnownFolders(32, machine.User())) nativeFolders_[folder.Csidl] = folder.Path;
  }

  // For each hive file, resolves its native path and creates the parent folders. It then writes an
  // empty hive whose root name is the file's stem ("Hive.dat" gives "Hive"), opens it back, fills
  // it and commits it. Any failing step throws, leaving the hives already written in place.
  void Run() {
    for (const auto& file : MachineHiveFiles(machine_.User())) {
      const std::string native = NativeOf(file.WindowsPath);
      std::filesystem::create_directories(std::filesystem::path(native).parent_path());
      const std::string rootName = std::filesystem::path(native).stem().string();
      if (WriteEmptyHive(native, rootName) != kErrorSuccess) throw Exception("Cannot write the hive " + native);
      std::unique_ptr<HiveFile> hive;
      if (HiveFile::Open(native, hive) != kErrorSuccess) throw Exception("Cannot read back the hive " + native);
      HiveFiller filler(*hive);
      Fill(file, filler);
      if (hive->Commit() != kErrorSuccess) throw Exception("Cannot write the hive " + native);
    }
  }

 private:
  bool Is64() const { return machine_.Bits() == 64; }

  std::string NativeOf(const std::string& windowsPath) const {
    std::string native;
    if (machine_.ToNative(windowsPath, native) != kErrorSuccess)
      throw Exception("Cannot place the hive " + windowsPath + " on the machine " + machine_.Folder());
    return native;
  }

  // The checks are independent, so a hive matching several conditions receives each fill, in this
  // order.
  void Fill(const MachineHiveFile& file, HiveFiller& filler) {
    if (file.Name == "SYSTEM") FillSystem(filler);
    if (file.Name == "SOFTWARE") FillSoftware(filler);
    if (file.Name == ".DEFAULT") FillEnvironment(filler, "Environment");
    if (file.Root == kHkeyCurrentUser) FillUser(filler);
  }

  void FillSystem(HiveFiller& filler) {
    // Current, Default and LastKnownGood all select control set 1, so the values written below
    // under ControlSet001 belong to the selected set.
    for (const char* name : {"Current", "Default", "LastKnownGood"}) filler.Dword("Select", name, 1);
    filler.Dword("Select", "Failed", 0);
    const std::string environment = "ControlSet001\\Control\\Session Manager\\Environment";
    filler.Text(environment, "PROCESSOR_ARCHITECTURE", Is64() ? "AMD64" : "x86");
    filler.Text(environment, "Path", "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\System32\\Wbem", kRegExpandSz);
    filler.Text(environment, "windir", "%SystemRoot%", kRegExpandSz);
    filler.Text(environment, "TEMP", "%SystemRoot%\\TEMP", kRegExpandSz);
    filler.Text(environment, "TMP", "%SystemRoot%\\TEMP", kRegExpandSz);
    // These keys are created empty; Key writes no value.
    for (const char* log : {"Application", "System"})
      filler.Key(std::string("ControlSet001\\Services\\EventLog\\") + log);
    filler.Key("ControlSet001\\Hardware Profiles\\Current");
  }

  void FillSoftware(HiveFiller& filler) {
    // operator[] on a constant absent from the table inserts and yields an empty path.
    const std::string windows = folders_[kCsidlWindows];
    const std::string system = folders_[kCsidlSystem];
    // The 64-bit view under the plain names, the 32-bit one under Wow6432Node: the same values with
    // a 32-bit program's folders.
    FillSoftwareView(filler, "", Is64() ? nativeFolders_ : folders_, windows, system + "\\");
    // On a 64-bit machine the 32-bit view's installer location is SysWOW64 under the Windows
    // folder, for example "C:\Windows\SysWOW64\" for "C:\Windows". A 32-bit machine gets only the
    // plain view, pointing at its system folder.
    if (Is64()) FillSoftwareView(filler, "Wow6432Node\\", folders_, windows, windows + "\\SysWOW64\\");
    filler.Text(std::string("Classes\\") + kControlPanelClsid, "", "Control Panel");
    if (Is64()) filler.Text(std::string("Classes\\Wow6432Node\\") + kControlPanelClsid, "", "Control Panel");
  }

  // Writes one view's values under Base ("" or "Wow6432Node\\"). Folders supplies ProgramFilesDir
  // and CommonFilesDir; in this method the "(x86)" values, SysDir and the common shell folders are
  // taken from folders_, the machine's own table.
  void FillSoftwareView(HiveFiller& filler, const std::string& base, std::map<int, std::string>& folders,
                        const std::string& windows, const std::string& installer) {
    const std::string currentVersion = base + kCurrentVersion;
    filler.Text(currentVersion, "ProgramFilesDir", folders[kCsidlProgramFiles]);
    filler.Text(currentVersion, "CommonFilesDir", folders[kCsidlProgramFilesCommon]);
    if (Is64()) {
      filler.Text(currentVersion, "ProgramFilesDir (x86)", folders_[kCsidlProgramFiles]);
      filler.Text(currentVersion, "CommonFilesDir (x86)", folders_[kCsidlProgramFilesCommon]);
    }
    // The first three characters of the Windows folder: "C:\Windows" gives "C:\".
    filler.Text(currentVersion + "\\Setup", "BootDir", windows.substr(0, 3));
    filler.Text(currentVersion + "\\Setup", "SysDir", folders_[kCsidlSystem]);
    filler.Text(currentVersion + "\\Installer", "InstallerLocation", installer);
    const std::string ntCurrentVersion = base + kNtCurrentVersion;
    filler.Text(ntCurrentVersion, "SystemRoot", windows);
    filler.Text(ntCurrentVersion, "PathName", windows);
    filler.Text(ntCurrentVersion, "CurrentVersion", "6.0");
    filler.Text(ntCurrentVersion, "ProductName", "Windows Vista (TM) Business");
    for (const auto& folder : kCommonShellFolders)
      filler.Text(base + kShellFolders, folder.ValueName, folders_[folder.Csidl]);
  }

  // Stored with the expandable string type, keeping %USERPROFILE% in the text as written.
  void FillEnvironment(HiveFiller& filler, const std::string& key) {
    filler.Text(key, "TEMP", "%USERPROFILE%\\AppData\\Local\\Temp", kRegExpandSz);
    filler.Text(key, "TMP", "%USERPROFILE%\\AppData\\Local\\Temp", kRegExpandSz);
  }

  // Writes the user's shell folders and temp values, then a PATH naming the Programs folder under
  // the local application-data folder.
  void FillUser(HiveFiller& filler) {
    for (const auto& folder : kUserShellFolders)
      filler.Text(std::string("Software\\") + kShellFolders, folder.ValueName, folders_[folder.Csidl]);
    FillEnvironment(filler, "Environment");
    filler.Text("Environment", "PATH", folders_[kCsidlLocalAppData] + "\\Programs");
  }

  const Machine& machine_;
  std::map<int, std::string> folders_;
  std::map<int, std::string> nativeFolders_;
};

}  // namespace

// Builds the folder tables, then writes every hive the machine lists, throwing at the first
// failure.
void FillMachineRegistry(const Machine& machine) {
  MachineRegistryFill(machine).Run();
}

}  // namespace platform
