// A plugin file checked for its author on a 64-bit machine: the fields, each detector with what it
// resolves to and whether it succeeds, the menu buttons, or the XML reader's error with its line.
#include "creator/plugins/plugin_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "creator/paths/placeholders.h"
#include "creator/registry/registry_helpers.h"
#include "tests/plugins/plugin_files.h"

namespace qbcd {
namespace {

using Lines = std::vector<std::string>;
using qbcd_test::WritePlugin;

class PluginCheckTest : public testing::Test {
 protected:
  // Tables are built in each test's setup, after the machine exists, so [$PROGRAMFILES] and
  // [$FIXEDDRIVES] expand for this machine.
  void SetUp() override { BuildPathTables(); }

  TPluginCheck Check(const std::string& body) {
    // Every check writes to the same path, so each call overwrites the previous plugin file.
    return CheckPluginFile(WritePlugin(machine_, "C:\\plugins\\app.xml", body));
  }

  // On a 64-bit machine [$PROGRAMFILES] yields both Program Files folders, the 64-bit one first.
  qbcd_test::TempMachine machine_{64};
};

TEST_F(PluginCheckTest, DescribesEveryFieldEveryDetectorAndTheMenuButtons) {
  // Only the (x86) folder is created and holds the programs, so the 64-bit candidate is listed but
  // not taken.
  machine_.WriteFile("C:\\Program Files (x86)\\Stave Mill\\mill.exe");
  machine_.WriteFile("C:\\Program Files (x86)\\Stave Mill\\tools\\convert.exe");
  machine_.WriteFile("C:\\Program Files (x86)\\Stave Mill\\help.exe");
  ASSERT_TRUE(RegWriteString(platform::kHkeyLocalMachine, "\\SOFTWARE\\Stave", "Exe", "C:\\Stave\\mill.exe", 32));
  // The elements sit side by side inside the plugin element. The accented character in the
  // displayname is written as two bytes and expected back as one, so the report does not keep the
  // file's encoding.
  const TPluginCheck check = Check(R"(
  <application>
    <name>stavemill</name>
    <guid>{0F1E}</guid>
    <displayname>Stave Mill Caf)"
                                   "\xC3\xA9"
                                   R"(</displayname>
    <purpose>Writes scores</purpose>
    <dependencies><runtime>vcrt</runtime><anything>dotnet</anything></dependencies>
  </application>
  <files>
    <required menuitem="Stave Mill">mill.exe</required>
    <optional menuitem="Converter">tools\convert.exe</optional>
    <optional menuitem="Nothing">absent.exe</optional>
  </files>
  <menu><group>Music</group></menu>
  <detectors>
    <detector type="regpathbyfile">HKLM\SOFTWARE\Stave\Exe</detector>
    <detector type="regpath">HKLM\SOFTWARE\Stave\InstallDir</detector>
    <detector type="filesys">[$PROGRAMFILES]\Stave Mill</detector>
    <detector type="filesys">[$FIXEDDRIVES]\Stave</detector>
  </detectors>)");
  ASSERT_TRUE(check.WellFormed);
  // Sections follow a fixed order, so menu comes before files even though the file writes it
  // after. Every child of dependencies becomes a dependency line, whatever its element name.
  // Detectors are grouped filesys, regpath, regpathbyfile, and each one is evaluated even after an
  // earlier one has succeeded. Availability comes from the first success. Buttons appear only for
  // programs present in the found folder, each prefixed with that folder's last name, so
  // absent.exe gets none.
  EXPECT_EQ(check.Lines, (Lines{"application",
                                "  name: stavemill",
                                "  guid: {0F1E}",
                                "  displayname: Stave Mill Caf\xE9",
                                "  purpose: Writes scores",
                                "  dependency: vcrt",
                                "  dependency: dotnet",
                                "menu",
                                "  group: Music",
                                "files",
                                "  required: mill.exe",
                                "  optional: tools\\convert.exe",
                                "  optional: absent.exe",
                                "  menuitem: mill.exe=Stave Mill",
                                "  menuitem: tools\\convert.exe=Converter",
                                "  menuitem: absent.exe=Nothing",
                                "detectors, in the order they are tried (the first that succeeds gives the folder)",
                                "  filesys [$PROGRAMFILES]\\Stave Mill",
                                "    folder: C:\\Program Files\\Stave Mill",
                                "    folder: C:\\Program Files (x86)\\Stave Mill",
                                "    succeeded: the application's folder is C:\\Program Files (x86)\\Stave Mill\\",
                                "  filesys [$FIXEDDRIVES]\\Stave",
                                "    folder: C:\\Stave",
                                "    failed: none of these folders exists",
                                "  regpath HKLM\\SOFTWARE\\Stave\\InstallDir",
                                "    failed: the value cannot be read",
                                "  regpathbyfile HKLM\\SOFTWARE\\Stave\\Exe",
                                "    value: C:\\Stave\\mill.exe",
                                "    succeeded: the application's folder is C:\\Stave\\",
                                "available: yes, from C:\\Program Files (x86)\\Stave Mill\\",
                                "menu buttons on the CD",
                                "  Stave Mill\\mill.exe: Stave Mill",
                                "  Stave Mill\\tools\\convert.exe: Converter"}));
}

// What the build would do: the application is unavailable, so the CD gets no button for it.
TEST_F(PluginCheckTest, UnavailableApplicationGetsNoButtons) {
  const TPluginCheck check = Check(R"(
  <files><required menuitem="Tool">tool.exe</required></files>
  <detectors><detector type="filesys">C:\Nowhere</detector><detector type="other">C:\</detector></detectors>)");
  ASSERT_TRUE(check.WellFormed);
  // The last six lines cover the last detector, the availability line and the button section.
  const Lines end(check.Lines.end() - 6, check.Lines.end());
  // Nothing about the detector of type other appears between the filesys lines and the
  // availability line.
  EXPECT_EQ(end, (Lines{"  filesys C:\\Nowhere", "    folder: C:\\Nowhere", "    failed: none of these folders exists",
                        "available: no", "menu buttons on the CD", "  (none: the application is not available)"}));
}

TEST_F(PluginCheckTest, NamesTheLackOfDetectorsAndOfMatchingPrograms) {
  // A plugin without any detectors gets a button line saying it can never be available.
  const TPluginCheck none = Check("<application><name>bare</name></application>");
  ASSERT_TRUE(none.WellFormed);
  EXPECT_NE(std::find(none.Lines.begin(), none.Lines.end(), "  (none: the application is never available)"),
            none.Lines.end());
  // The folder exists, so the detector succeeds, but it holds only readme.txt, which matches no
  // menuitem.
  machine_.WriteFile("C:\\Tools\\readme.txt");
  const TPluginCheck unmatched = Check(R"(
  <files><required menuitem="Tool">tool.exe</required></files>
  <detectors><detector type="filesys">C:\Tools</detector></detectors>)");
  ASSERT_TRUE(unmatched.WellFormed);
  // With the application available but no matching program, the button section ends with this
  // explanation instead of a button.
  EXPECT_EQ(unmatched.Lines.back(), "  (none: no program in the folder ends with a menuitem's text)");
}

TEST_F(PluginCheckTest, RejectedFileGivesTheReadersMessageWithItsLine) {
  // The duplicate attribute sits on the body's second line.
  const TPluginCheck check = Check("<application>\n<name a=\"1\" a=\"2\">x</name>\n</application>");
  EXPECT_FALSE(check.WellFormed);
  // A rejected file yields the single error line and none of the sections.
  ASSERT_EQ(check.Lines.size(), 1u);
  // The file starts with the XML declaration and the document element's line.
  EXPECT_EQ(check.Lines[0].rfind("line 4: ", 0), 0u) << check.Lines[0];
  // The message text comes from the XML library and is matched as a substring.
  EXPECT_NE(check.Lines[0].find("Attribute with the name (\"a\") already exist!"), std::string::npos) << check.Lines[0];
}

}  // namespace
}  // namespace qbcd
