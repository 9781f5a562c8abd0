// Shared set-up of the wizard tests: a fresh machine with the start-up done, a creator folder with
// plugin files and the menu program, stand-in kit tool files and installed applications.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "creator/main/form_qbcd.h"
#include "platform/platform.h"
#include "tests/support/temp_machine.h"

namespace qbcd_test {

inline constexpr const char* kCreatorFolder = "C:\\Creator\\";
inline constexpr const char* kKitFolder = "C:\\Kit\\";

// A host that lets nothing happen between events and remembers what it was asked.
class RecordingHost : public qbcd::IWizardHost {
 public:
  void ProcessMessages() override { ++ProcessedMessages; }
  std::optional<std::string> ChooseFolder(const std::string& StartFolder) override {
    ChooserStartFolders.push_back(StartFolder);
    return ChosenFolder;
  }
  void ShowMessage(const std::string& Text) override { Messages.push_back(Text); }

  int ProcessedMessages = 0;
  std::optional<std::string> ChosenFolder;
  std::vector<std::string> ChooserStartFolders;
  std::vector<std::string> Messages;
};

// Records the addresses the wizard opens instead of starting a browser; the rest is the machine's.
class RecordingShell : public platform::IShell {
 public:
  explicit RecordingShell(platform::IShell& machine) : machine_(machine) {}
  bool SpecialFolder(int csidl, std::string& path) override { return machine_.SpecialFolder(csidl, path); }
  std::string WindowsDirectory() override { return machine_.WindowsDirectory(); }
  std::string SystemDirectory() override { return machine_.SystemDirectory(); }
  uint32_t LogicalDrives() override { return machine_.LogicalDrives(); }
  uint32_t DriveType(const std::string& root) override { return machine_.DriveType(root); }
  intptr_t ShellExecute(const std::string& verb, const std::string& file, const std::string&,
                        const std::string&) override {
    Opened.push_back(verb + " " + file);
    return 42;
  }
  void DebugTrace(const std::string& text) override { machine_.DebugTrace(text); }
  bool Is64BitWindows() override { return machine_.Is64BitWindows(); }

  std::vector<std::string> Opened;

 private:
  platform::IShell& machine_;
};

// A plugin file for application Name installed (when it is) in C:\Program Files\<Name>, whose
// executables MenuItems name ("file=title" pairs).
std::string PluginXml(const std::string& name, const std::vector<std::string>& menuItems = {});

class WizardMachine {
 public:
  WizardMachine();

  TempMachine Machine{32};
  void AddPlugin(const std::string& name, const std::vector<std::string>& menuItems = {}) const;
  void InstallApplication(const std::string& name, const std::vector<std::string>& executables) const;
  void InstallKitTools(const std::vector<std::string>& toolFiles) const;
  void PlaceMenuProgram() const;
  // The real USB stick image maker of this build, linked into the creator's folder.
  void PlaceUsbImageMaker() const;
  // The sample kit of the given architecture where the wizard looks for a kit first.
  void MakeSampleKit(const std::string& architecture) const;
  std::string Native(const std::string& windowsPath) const { return Machine.Native(windowsPath); }
};

// Relative paths of the kit's three tools and its x86 Windows PE below its folder.
const std::vector<std::string>& KitToolFiles();

}  // namespace qbcd_test
