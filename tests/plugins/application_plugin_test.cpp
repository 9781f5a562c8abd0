/*
 * Tests how TApplicationPlugin reads a plugin XML file written onto a temporary machine. Each
 * top-level section fills text fields or name lists: application, files, menu and detectors.
 * ImageIndex turns the identifier into an icon number. The PluginFileTest fixture writes a body
 * with WritePlugin and loads it into a fresh plugin. Other tests load twice into one object, to
 * show texts replaced and lists extended, or load a rejected file, to show that earlier contents
 * survive the exception. Assign, its refusal of a foreign item class, and GetDisplayName are
 * checked last.
 */
#include "creator/plugins/application_plugin.h"

#include <gtest/gtest.h>

#include "creator/xml/xml_lib.h"
#include "tests/plugins/plugin_files.h"
#include "tests/support/case_names.h"

namespace qbcd {
namespace {

using Names = std::vector<std::string>;
using qbcd_test::WritePlugin;

// WritePlugin places body at the given Windows path on machine_, and its result is the name
// LoadFromFile reads. Each Load therefore gives a plugin holding only that file's contents.
class PluginFileTest : public testing::Test {
 protected:
  TApplicationPlugin Load(const std::string& body) {
    TApplicationPlugin plugin;
    plugin.LoadFromFile(WritePlugin(machine_, "C:\\plugins\\app.xml", body));
    return plugin;
  }

  qbcd_test::TempMachine machine_;
};

TEST_F(PluginFileTest, ReadsEverySectionInDocumentOrder) {
  const TApplicationPlugin plugin = Load(R"(
  <application>
    <name>stavemill</name>
    <guid>{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}</guid>
    <displayname>Stave Mill &amp; Caf)"
                                         "\xC3\xA9"
                                         R"(</displayname>
    <purpose>  Writes scores  </purpose>
    <dependencies><runtime>vcrt</runtime><anything>dotnet</anything></dependencies>
  </application>
  <files>
    <required menuitem="Stave Mill">mill.exe</required>
    <optional>help.chm</optional>
    <required>core.dll</required>
    <optional menuitem="Converter">tools\convert.exe</optional>
  </files>
  <menu><group>Music</group></menu>
  <detectors>
    <detector type="filesys">[$PROGRAMFILES]\Stave Mill</detector>
    <detector type="regpath">HKLM\SOFTWARE\Stave\InstallDir</detector>
    <detector type="regpathbyfile">HKLM\SOFTWARE\Stave\Exe</detector>
    <detector type="filesys">[$FIXEDDRIVES]\Stave</detector>
  </detectors>)");
  EXPECT_EQ(plugin.ApplicationNameID, "stavemill");
  EXPECT_EQ(plugin.ApplicationID, "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}");
  // The &amp; entity is decoded, and the two UTF-8 bytes of é become the single byte E9.
  EXPECT_EQ(plugin.ApplicationDisplayName, "Stave Mill & Caf\xE9");  // 8-bit, ISO 8859-1
  // Purpose is trimmed of its surrounding blanks.
  EXPECT_EQ(plugin.Purpose, "Writes scores");
  // Every child of dependencies counts, whatever its element name.
  EXPECT_EQ(plugin.Dependencies, (Names{"vcrt", "dotnet"}));
  EXPECT_EQ(plugin.FilesRequired, (Names{"mill.exe", "core.dll"}));
  EXPECT_EQ(plugin.FilesOptional, (Names{"help.chm", "tools\\convert.exe"}));
  // Menu entries join the file and its menuitem with "=", in document order across both required
  // and optional elements.
  EXPECT_EQ(plugin.MenuEntries, (Names{"mill.exe=Stave Mill", "tools\\convert.exe=Converter"}));
  EXPECT_EQ(plugin.MenuGroup, "Music");
  // Detectors are sorted by their type attribute, with document order kept inside each list.
  EXPECT_EQ(plugin.FileSysPathDetectors, (Names{"[$PROGRAMFILES]\\Stave Mill", "[$FIXEDDRIVES]\\Stave"}));
  EXPECT_EQ(plugin.RegPathDetectors, Names{"HKLM\\SOFTWARE\\Stave\\InstallDir"});
  EXPECT_EQ(plugin.RegPathByFileDetectors, Names{"HKLM\\SOFTWARE\\Stave\\Exe"});
  // stavemill maps to icon 1, as the icon table below also shows; AppPath stays empty after a load
  // alone.
  EXPECT_EQ(plugin.ImageIndex(), 1);
  EXPECT_EQ(plugin.AppPath(), "");
}

// When an element or section repeats, only the first one is read. The second files and detectors
// sections add nothing to the lists.
TEST_F(PluginFileTest, OnlyTheFirstElementOfANameCounts) {
  const TApplicationPlugin plugin = Load(R"(
  <application><name>first</name><name>second</name><purpose>p1</purpose></application>
  <application><name>other</name></application>
  <files><required>a.exe</required></files>
  <files><required>b.exe</required></files>
  <menu><group>G1</group><group>G2</group></menu>
  <detectors><d type="regpath">HKLM\A\B</d></detectors>
  <detectors><d type="regpath">HKLM\C\D</d></detectors>)");
  EXPECT_EQ(plugin.ApplicationNameID, "first");
  EXPECT_EQ(plugin.Purpose, "p1");
  EXPECT_EQ(plugin.FilesRequired, Names{"a.exe"});
  EXPECT_EQ(plugin.MenuGroup, "G1");
  EXPECT_EQ(plugin.RegPathDetectors, Names{"HKLM\\A\\B"});
}

// A menuitem on any child of files, even <program>, makes an entry. Element names are matched by
// case, so <Required> lands in neither list. An empty required element adds "" and gives the entry
// "=Empty".
TEST_F(PluginFileTest, MenuItemOnAnyFilesChildMakesAnEntryButOnlyRequiredAndOptionalAreFiles) {
  const TApplicationPlugin plugin = Load(R"(
  <files>
    <program menuitem="Viewer">view.exe</program>
    <required menuitem="Empty"></required>
    <Required>case.exe</Required>
  </files>)");
  EXPECT_EQ(plugin.MenuEntries, (Names{"view.exe=Viewer", "=Empty"}));
  EXPECT_EQ(plugin.FilesRequired, Names{""});
  EXPECT_TRUE(plugin.FilesOptional.empty());
}

// Both the type value and the attribute name must match exactly. Wrong case, an unknown type or no
// type means the detector is skipped.
TEST_F(PluginFileTest, DetectorTypesAreMatchedExactlyAndUntypedDetectorsSkipped) {
  const TApplicationPlugin plugin = Load(R"(
  <detectors>
    <a type="RegPath">HKLM\X\upper</a>
    <b type="registry">HKLM\X\unknown</b>
    <c>HKLM\X\untyped</c>
    <d type="regpath">HKLM\X\folder</d>
    <e type="regpathbyfile">HKLM\X\file</e>
    <f type="filesys">C:\Folder</f>
    <g Type="filesys">C:\AttributeCase</g>
  </detectors>)");
  EXPECT_EQ(plugin.RegPathDetectors, Names{"HKLM\\X\\folder"});
  EXPECT_EQ(plugin.RegPathByFileDetectors, Names{"HKLM\\X\\file"});
  EXPECT_EQ(plugin.FileSysPathDetectors, Names{"C:\\Folder"});
}

// Pairs an application identifier with the icon number ImageIndex must give, where -1 means no
// icon.
struct IconCase {
  const char* name;
  std::string identifier;
  int imageIndex;
};

class PluginIconTest : public PluginFileTest, public testing::WithParamInterface<IconCase> {};

TEST_P(PluginIconTest, IdentifierChoosesTheIconExactly) {
  EXPECT_EQ(Load("<application><name>" + GetParam().identifier + "</name></application>").ImageIndex(),
            GetParam().imageIndex);
}

// Matching is case-sensitive: "Quarnyqt" and "KEYSTRAND" give -1, like an unknown or empty
// identifier.
INSTANTIATE_TEST_SUITE_P(Identifiers, PluginIconTest,
                         testing::Values(IconCase{"Quarnyqt", "quarnyqt", 0}, IconCase{"Stavemill", "stavemill", 1},
                                         IconCase{"Keystrand", "keystrand", 2},
                                         IconCase{"QuarnyqtInOtherLetterCase", "Quarnyqt", -1},
                                         IconCase{"KeystrandInCapitals", "KEYSTRAND", -1},
                                         IconCase{"OtherApplication", "otherapp", -1}, IconCase{"Empty", "", -1}),
                         qbcd_test::CaseName());

TEST_F(PluginFileTest, SecondLoadReplacesTextsAndAppendsToLists) {
  TApplicationPlugin plugin;
  plugin.LoadFromFile(WritePlugin(machine_, "C:\\plugins\\one.xml", R"(
  <application><name>keystrand</name><guid>G1</guid><displayname>One</displayname>
    <purpose>P1</purpose><dependencies><d>x</d></dependencies></application>
  <files><required menuitem="A">a.exe</required></files>
  <menu><group>M1</group></menu>
  <detectors><d type="filesys">C:\One</d></detectors>)"));
  plugin.LoadFromFile(WritePlugin(machine_, "C:\\plugins\\two.xml", R"(
  <application><displayname>Two</displayname><dependencies><d>y</d></dependencies></application>
  <files><required menuitem="B">b.exe</required></files>
  <detectors><d type="filesys">C:\Two</d></detectors>)"));
  // Elements missing from the second file read as empty texts; a missing section changes nothing.
  EXPECT_EQ(plugin.ApplicationNameID, "");
  EXPECT_EQ(plugin.ApplicationID, "");
  EXPECT_EQ(plugin.ApplicationDisplayName, "Two");
  EXPECT_EQ(plugin.Purpose, "");
  // With the identifier now empty, no icon matches.
  EXPECT_EQ(plugin.ImageIndex(), -1);
  // M1 stays because two.xml has no menu section.
  EXPECT_EQ(plugin.MenuGroup, "M1");
  EXPECT_EQ(plugin.Dependencies, (Names{"x", "y"}));
  EXPECT_EQ(plugin.FilesRequired, (Names{"a.exe", "b.exe"}));
  EXPECT_EQ(plugin.MenuEntries, (Names{"a.exe=A", "b.exe=B"}));
  EXPECT_EQ(plugin.FileSysPathDetectors, (Names{"C:\\One", "C:\\Two"}));
}

// An empty file, a file with only a declaration, and a file that does not exist all load without
// throwing. Each leaves the defaults in place and the plugin unavailable.
TEST_F(PluginFileTest, FileWithoutDocumentElementOrWithoutFileGivesNothing) {
  machine_.WriteFile("C:\\plugins\\empty.xml", "");
  machine_.WriteFile("C:\\plugins\\declaration.xml", "<?xml version=\"1.0\"?>\n");
  for (const char* fileName : {"C:\\plugins\\empty.xml", "C:\\plugins\\declaration.xml", "C:\\plugins\\gone.xml"}) {
    SCOPED_TRACE(fileName);
    TApplicationPlugin plugin;
    EXPECT_NO_THROW(plugin.LoadFromFile(fileName));
    EXPECT_EQ(plugin.ApplicationDisplayName, "");
    EXPECT_EQ(plugin.ImageIndex(), -1);
    EXPECT_TRUE(plugin.FilesRequired.empty());
    EXPECT_FALSE(plugin.Available());
  }
}

// bad.xml repeats an attribute, so the XML reader throws EXMLLibException. The checks afterwards
// show that no field was changed before the throw.
TEST_F(PluginFileTest, RejectedFileRaisesTheReadersExceptionAndKeepsTheDefinition) {
  TApplicationPlugin plugin;
  plugin.LoadFromFile(WritePlugin(machine_, "C:\\plugins\\good.xml",
                                  "<application><name>quarnyqt</name></application>"
                                  "<files><required>q.exe</required></files>"));
  machine_.WriteFile("C:\\plugins\\bad.xml",
                     "<plugin><application><name>broken</name></application>"
                     "<files><required menuitem=\"a\" menuitem=\"b\">x.exe</required></files></plugin>");
  EXPECT_THROW(plugin.LoadFromFile("C:\\plugins\\bad.xml"), EXMLLibException);
  EXPECT_EQ(plugin.ApplicationNameID, "quarnyqt");
  EXPECT_EQ(plugin.ImageIndex(), 0);
  EXPECT_EQ(plugin.FilesRequired, Names{"q.exe"});
}

// A collection item of another class; its ClassName appears in the refusal message.
class OtherItem : public TCollectionItem {
 public:
  std::string ClassName() const override { return "TOtherItem"; }
};

// Assign replaces the target's lists instead of appending to them, which is why the stale menu
// entry disappears. ImageIndex stays -1 even though the copied identifier, keystrand, gives 2 when
// loaded from a file.
TEST_F(PluginFileTest, AssignCopiesListsAndTextsButNotDetectionStateOrIcon) {
  TApplicationPlugin source = Load(R"(
  <application><name>keystrand</name><guid>G</guid><displayname>D</displayname><purpose>P</purpose>
    <dependencies><d>dep</d></dependencies></application>
  <files><required menuitem="K">k.exe</required><optional>o.txt</optional></files>
  <menu><group>M</group></menu>
  <detectors><a type="regpath">R</a><b type="regpathbyfile">F</b><c type="filesys">S</c></detectors>)");
  TApplicationPlugin target;
  target.MenuEntries = {"stale=old"};
  target.Assign(source);
  EXPECT_EQ(target.ApplicationNameID, "keystrand");
  EXPECT_EQ(target.ApplicationID, "G");
  EXPECT_EQ(target.ApplicationDisplayName, "D");
  EXPECT_EQ(target.Purpose, "P");
  EXPECT_EQ(target.MenuGroup, "M");
  EXPECT_EQ(target.Dependencies, Names{"dep"});
  EXPECT_EQ(target.FilesRequired, Names{"k.exe"});
  EXPECT_EQ(target.FilesOptional, Names{"o.txt"});
  EXPECT_EQ(target.MenuEntries, Names{"k.exe=K"});  // replaced, not appended
  EXPECT_EQ(target.RegPathDetectors, Names{"R"});
  EXPECT_EQ(target.RegPathByFileDetectors, Names{"F"});
  EXPECT_EQ(target.FileSysPathDetectors, Names{"S"});
  EXPECT_EQ(target.ImageIndex(), -1);
}

// The message names both the source class and the target class.
TEST_F(PluginFileTest, AssignFromAnotherKindOfItemIsRefused) {
  TApplicationPlugin plugin;
  try {
    plugin.Assign(OtherItem());
    FAIL() << "no error";
  } catch (const platform::EConvertError& error) {
    EXPECT_STREQ(error.what(), "Cannot assign a TOtherItem to a TApplicationPlugin");
  }
}

// GetDisplayName falls back to the class name while ApplicationNameID is empty.
TEST_F(PluginFileTest, DisplayNameIsTheIdentifierOrTheClassName) {
  TApplicationPlugin plugin;
  EXPECT_EQ(plugin.GetDisplayName(), "TApplicationPlugin");
  plugin.ApplicationNameID = "quarnyqt";
  EXPECT_EQ(plugin.GetDisplayName(), "quarnyqt");
}

}  // namespace
}  // namespace qbcd
