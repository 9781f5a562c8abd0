#include "tests/main/wizard_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "creator/main/startup.h"

namespace qbcd_test {

// Each item splits at its first '=': "q.exe=Quarny" gives menuitem "Quarny" around file "q.exe".
// With no '=', find gives npos, npos + 1 wraps to 0, and the whole item becomes both title and
// file.
std::string PluginXml(const std::string& name, const std::vector<std::string>& menuItems) {
  std::string files;
  for (const std::string& item : menuItems) {
    const size_t equals = item.find('=');
    files += "<required menuitem=\"" + item.substr(equals + 1) + "\">" + item.substr(0, equals) + "</required>";
  }
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plugin>\n<application><name>" + name + "</name><guid>{" + name +
         "}</guid><displayname>" + name + " display</displayname><purpose>" + name +
         " purpose</purpose><dependencies/></application>\n<files>" + files +
         "</files>\n<detectors><detector type=\"filesys\">[$PROGRAMFILES]\\" + name +
         "</detector></detectors>\n</plugin>\n";
}

WizardMachine::WizardMachine() {
  qbcd::InitializeCreator();
}

void WizardMachine::AddPlugin(const std::string& name, const std::vector<std::string>& menuItems) const {
  Machine.WriteFile(std::string(kCreatorFolder) + "plugins\\" + name + ".xml", PluginXml(name, menuItems));
}

void WizardMachine::InstallApplication(const std::string& name, const std::vector<std::string>& executables) const {
  for (const std::string& executable : executables)
    Machine.WriteFile("C:\\Program Files\\" + name + "\\" + executable, "MZ " + executable);
}

void WizardMachine::InstallKitTools(const std::vector<std::string>& toolFiles) const {
  for (const std::string& tool : toolFiles) Machine.WriteFile(std::string(kKitFolder) + tool, "tool");
}

void WizardMachine::PlaceMenuProgram() const {
  Machine.WriteFile(std::string(kCreatorFolder) + "Applications.exe", "MZ menu");
}

// A symbolic link, not a copy. Its folder is made first, and a second call throws because the link
// already exists.
void WizardMachine::PlaceUsbImageMaker() const {
  const std::filesystem::path maker = Native(std::string(kCreatorFolder) + "qbcd-usbimage");
  std::filesystem::create_directories(maker.parent_path());
  std::filesystem::create_symlink(BinDir() + "/qbcd-usbimage", maker);
}

// The single quotes keep a BinDir with spaces as one word. Any nonzero exit fails fatally, so
// callers wrap this in ASSERT_NO_FATAL_FAILURE.
void WizardMachine::MakeSampleKit(const std::string& architecture) const {
  ASSERT_EQ(std::system(("'" + BinDir() + "/qbcd-machine' kit --arch " + architecture + " >/dev/null").c_str()), 0);
}

const std::vector<std::string>& KitToolFiles() {
  static const std::vector<std::string> tools = {"Tools\\x86\\imagex.exe", "Tools\\PETools\\peimg.exe",
                                                 "Tools\\PETools\\oscdimg.exe", "Tools\\PETools\\x86\\winpe.wim"};
  return tools;
}

}  // namespace qbcd_test
