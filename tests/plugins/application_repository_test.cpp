/*
 * Tests the application repository on a simulated machine. Plugin files are written into a plugin
 * folder and loaded through a file mask, and the loaded definitions are compared by name ID
 * against the order in which the file system lists the files. The fixture helpers write the files,
 * list them and read the loaded names back. A parameterised suite then checks how FillListItem
 * writes a definition into a list row, depending on the row's index and on how many subitems the
 * row already has.
 */
#include "creator/plugins/application_repository.h"

#include <gtest/gtest.h>

#include "creator/xml/xml_lib.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/plugins/plugin_files.h"
#include "tests/support/case_names.h"

namespace qbcd {
namespace {

using Names = std::vector<std::string>;
using qbcd_test::WritePlugin;

// Every LoadPlugins call below that expects files to be found uses this mask, so only .xml files
// lying directly in this folder are candidates.
const char kMask[] = "C:\\Program\\plugins\\*.xml";

// Name, displayname and purpose are all built from one name, so a loaded definition can be
// recognised by its name ID alone.
std::string PluginBody(const std::string& name) {
  return "<application><name>" + name + "</name><displayname>" + name + " app</displayname>" + "<purpose>" + name +
         " purpose</purpose></application>";
}

class RepositoryTest : public testing::Test {
 protected:
  void WritePlugins(const Names& names) const {
    for (const std::string& name : names)
      WritePlugin(machine_, "C:\\Program\\plugins\\" + name + ".xml", PluginBody(name));
  }
  // The plugin files in the order the file system lists them, which is the order to load them in.
  static Names ListedOrder() {
    // The first character of each listed file is taken as its plugin name, which holds only
    // because WritePlugins gives every file a one-letter name.
    std::vector<platform::FindData> entries;
    platform::Files().FindFiles(kMask, entries);
    Names names;
    // Directories are skipped so that a subfolder's entry never counts as a plugin.
    for (const auto& entry : entries)
      if (!(entry.Attributes & platform::kFileAttributeDirectory)) names.push_back(entry.Name.substr(0, 1));
    return names;
  }
  Names LoadedNames() const {
    Names names;
    // Names are read in index order, so the comparison checks the load order as well as the set of
    // names.
    for (int i = 0; i < repository_.Count(); ++i) names.push_back(repository_.Items(i).ApplicationNameID);
    return names;
  }

  qbcd_test::TempMachine machine_;
  TApplicationRepository repository_;
};

TEST_F(RepositoryTest, LoadsEveryPluginFileOfTheFolderInFileSystemOrderButNoSubfolder) {
  // Files are written out of alphabetical order, so a match shows the listing order rather than a
  // sorted one.
  WritePlugins({"b", "a", "c", "e"});
  WritePlugin(machine_, "C:\\Program\\plugins\\sub\\d.xml", PluginBody("d"));
  machine_.WriteFile("C:\\Program\\plugins\\notes.txt", PluginBody("n"));
  repository_.LoadPlugins(kMask);
  const Names expected = ListedOrder();
  // Four, not six: notes.txt fails the mask, and d.xml lies in a subfolder that the load does not
  // enter.
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(LoadedNames(), expected);
}

TEST_F(RepositoryTest, LoadReplacesTheContentsAndTwinFilesGiveTwoDefinitions) {
  // The definition added before the load must be gone afterwards, and two files with the same name
  // ID give two entries, not one merged entry.
  repository_.Add().ApplicationNameID = "old";
  WritePlugin(machine_, "C:\\Program\\plugins\\one.xml", PluginBody("same"));
  WritePlugin(machine_, "C:\\Program\\plugins\\two.xml", PluginBody("same"));
  repository_.LoadPlugins(kMask);
  EXPECT_EQ(LoadedNames(), (Names{"same", "same"}));
}

TEST_F(RepositoryTest, MissingFolderLeavesTheRepositoryEmpty) {
  repository_.Add();
  // A folder that does not exist is not an error, but the earlier definition is still cleared.
  EXPECT_NO_THROW(repository_.LoadPlugins("C:\\Nowhere\\plugins\\*.xml"));
  EXPECT_EQ(repository_.Count(), 0);
}

TEST_F(RepositoryTest, RejectedSecondFileOfThreeStopsTheLoadAndKeepsItsEmptyDefinition) {
  WritePlugins({"a", "b", "c"});
  const Names order = ListedOrder();
  ASSERT_EQ(order.size(), 3u);
  // The middle file in listing order is rewritten with a duplicate attribute, which the XML reader
  // rejects.
  machine_.WriteFile(
      "C:\\Program\\plugins\\" + order[1] + ".xml",
      "<plugin>" + PluginBody(order[1]) + "<files><optional a=\"1\" a=\"2\">x</optional></files></plugin>");
  EXPECT_THROW(repository_.LoadPlugins(kMask), EXMLLibException);
  // Loading stops at the rejected file, so the third file never produces an entry.
  ASSERT_EQ(repository_.Count(), 2);
  EXPECT_EQ(repository_.Items(0).ApplicationNameID, order[0]);
  // The rejected file's definition was added before it was read, so it stays in the list with
  // empty fields.
  EXPECT_EQ(repository_.Items(1).ApplicationNameID, "");
  EXPECT_EQ(repository_.Items(1).ApplicationDisplayName, "");
}

TEST_F(RepositoryTest, IndexOutsideTheListIsAListIndexError) {
  repository_.Add();
  // For a one-item list, one below zero and one equal to Count both fall outside the valid range.
  for (int index : {-1, 1}) {
    SCOPED_TRACE(index);
    EXPECT_THROW(repository_.Items(index), platform::EListError);
  }
}

struct FillCase {
  const char* name;
  int index;
  Names subItemsBefore;
  // When false, the caption, image index and subitems are all expected to stay as they were before
  // the call.
  bool filled;
  Names subItemsAfter;
};

class FillListItemTest : public RepositoryTest, public testing::WithParamInterface<FillCase> {};

TEST_P(FillListItemTest, WritesTheDefinitionAtTheRowsIndexIntoTheFirstTwoSubItems) {
  TApplicationPlugin& first = repository_.Add();
  first.ApplicationDisplayName = "First";
  TApplicationPlugin& plugin = repository_.Add();
  WritePlugin(machine_, "C:\\p.xml",
              "<application><name>keystrand</name><displayname>Key Strand</displayname>"
              "<purpose>Types keys</purpose></application>");
  // Only row 1 holds the loaded definition, so a filled row shows that the row's Index picks the
  // definition rather than the first one.
  plugin.LoadFromFile("C:\\p.xml");
  TListItem item;
  item.Index = GetParam().index;
  item.Caption = "before";
  item.SubItems = GetParam().subItemsBefore;
  repository_.FillListItem(item);
  EXPECT_EQ(item.Caption, GetParam().filled ? "Key Strand" : "before");
  // A filled row takes the image index the repository gives to keystrand; an untouched row keeps
  // its initial -1.
  EXPECT_EQ(item.ImageIndex, GetParam().filled ? 2 : -1);
  EXPECT_EQ(item.SubItems, GetParam().subItemsAfter);
}

// The first subitem becomes the purpose and the second reads Unavailable because the plugin has no
// detectors. Missing subitems are added, and a third one is kept. Index -1 and index 2 (equal to
// Count) leave the row untouched.
INSTANTIATE_TEST_SUITE_P(
    Rows, FillListItemTest,
    testing::Values(FillCase{"NoSubItems", 1, {}, true, {"Types keys", "Unavailable"}},
                    FillCase{"OneSubItem", 1, {"x"}, true, {"Types keys", "Unavailable"}},
                    FillCase{"ThreeSubItems", 1, {"x", "y", "kept"}, true, {"Types keys", "Unavailable", "kept"}},
                    FillCase{"NegativeIndex", -1, {"x"}, false, {"x"}}, FillCase{"IndexAtCount", 2, {}, false, {}}),
    qbcd_test::CaseName());

}  // namespace
}  // namespace qbcd
