// Files on the simulated machine: existence, enumeration and the shell's copy and delete rules.
#include <gtest/gtest.h>
#include <sys/xattr.h>

#include <algorithm>

#include "platform/platform.h"
#include "platform/posix/machine.h"
#include "platform/winerror.h"
#include "tests/support/temp_machine.h"

namespace {

using platform::Files;

class FilesTest : public ::testing::Test {
 protected:
  qbcd_test::TempMachine machine_;

  std::string Read(const std::string& path) { return Files().ReadFile(path).value_or("<missing>"); }
  int32_t Copy(const std::string& from, const std::string& to) {
    return Files().ShellFileOperation(platform::kFoCopy, from, to,
                                      platform::kFofNoConfirmation | platform::kFofNoErrorUi);
  }
};

TEST_F(FilesTest, ExistenceTellsFilesFromFolders) {
  machine_.WriteFile("C:\\Data\\a.txt");
  EXPECT_TRUE(Files().FileExists("c:\\data\\A.TXT"));
  EXPECT_FALSE(Files().FileExists("C:\\Data"));
  EXPECT_TRUE(Files().DirectoryExists("C:\\Data\\"));
  EXPECT_TRUE(Files().DirectoryExists("C:"));
  EXPECT_FALSE(Files().DirectoryExists("C:\\Data\\a.txt"));
  EXPECT_FALSE(Files().FileExists("Q:\\a.txt"));
}

TEST_F(FilesTest, ForceDirectoriesCreatesParentsAsWritten) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\QuarnyBootCD\\ISO\\sources"));
  EXPECT_TRUE(Files().DirectoryExists("C:\\QuarnyBootCD\\ISO\\sources"));
  EXPECT_EQ(platform::WindowsPathOf(machine_.Native("c:\\quarnybootcd\\iso")), "C:\\QuarnyBootCD\\ISO");
  EXPECT_FALSE(Files().ForceDirectories("Q:\\x"));
}

TEST_F(FilesTest, FindFilesMatchesMaskAndReportsAttributes) {
  machine_.WriteFile("C:\\Data\\one.xml");
  machine_.WriteFile("C:\\Data\\Two.XML");
  machine_.WriteFile("C:\\Data\\note.txt");
  machine_.WriteFile("C:\\Data\\.hidden.xml");
  machine_.WriteFile("C:\\Data\\Sub\\inner.xml");
  const std::string system = machine_.Native("C:\\Data\\one.xml");
  const bool xattrs = setxattr(system.c_str(), "user.DOSATTRIB", "0x4", 3, 0) == 0;

  std::vector<platform::FindData> entries;
  ASSERT_EQ(Files().FindFiles("C:\\Data\\*.xml", entries), 0);
  std::vector<std::string> names;
  for (const auto& entry : entries) names.push_back(entry.Name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".hidden.xml", "Two.XML", "one.xml"}));
  for (const auto& entry : entries) {
    const bool hidden = entry.Attributes & platform::kFileAttributeHidden;
    const bool systemFile = entry.Attributes & platform::kFileAttributeSystem;
    EXPECT_EQ(hidden, entry.Name == ".hidden.xml") << entry.Name;
    if (xattrs) {
      EXPECT_EQ(systemFile, entry.Name == "one.xml") << entry.Name;
    }
    EXPECT_FALSE(entry.Attributes & platform::kFileAttributeDirectory) << entry.Name;
  }

  ASSERT_EQ(Files().FindFiles("C:\\Data\\*", entries), 0);
  auto sub = std::find_if(entries.begin(), entries.end(), [](const auto& e) { return e.Name == "Sub"; });
  ASSERT_NE(sub, entries.end());
  EXPECT_TRUE(sub->Attributes & platform::kFileAttributeDirectory);
  EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.Name == ".."; }));

  ASSERT_EQ(Files().FindFiles("C:\\*", entries), 0);
  EXPECT_FALSE(std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.Name == ".."; }))
      << "a drive root has no . and .. entries";
  EXPECT_EQ(Files().FindFiles("C:\\Data\\*.none", entries), platform::kErrorFileNotFound);
  EXPECT_EQ(Files().FindFiles("C:\\Missing\\*.xml", entries), platform::kErrorPathNotFound);
}

TEST_F(FilesTest, CopyFileOverwritesAndCreatesParents) {
  machine_.WriteFile("C:\\Kit\\bootmgr", "new");
  machine_.WriteFile("C:\\Work\\ISO\\bootmgr", "old");
  EXPECT_EQ(Copy("C:\\Kit\\bootmgr", "C:\\Work\\ISO\\bootmgr"), 0);
  EXPECT_EQ(Read("C:\\Work\\ISO\\bootmgr"), "new");
  EXPECT_EQ(Copy("C:\\Kit\\bootmgr", "C:\\Work\\New\\Deep\\renamed"), 0);
  EXPECT_EQ(Read("C:\\Work\\New\\Deep\\renamed"), "new");
  EXPECT_EQ(Copy("C:\\Kit\\bootmgr", "C:\\Work\\ISO"), 0) << "a file copied onto a folder goes inside";
  EXPECT_EQ(Copy("C:\\Kit\\missing", "C:\\Work"), platform::kErrorFileNotFound);
}

TEST_F(FilesTest, CopyFolderFollowsTheDestinationRule) {
  machine_.WriteFile("C:\\Kit\\boot\\bcd", "bcd");
  machine_.WriteFile("C:\\Kit\\boot\\fonts\\f.ttf", "font");
  ASSERT_EQ(Copy("C:\\Kit\\boot", "C:\\Work\\ISO\\boot\\"), 0);
  EXPECT_EQ(Read("C:\\Work\\ISO\\boot\\bcd"), "bcd") << "a missing destination becomes the copy";
  EXPECT_EQ(Read("C:\\Work\\ISO\\boot\\fonts\\f.ttf"), "font");
  ASSERT_EQ(Copy("C:\\Kit\\boot", "C:\\Work\\ISO\\boot\\"), 0);
  EXPECT_EQ(Read("C:\\Work\\ISO\\boot\\boot\\bcd"), "bcd") << "an existing destination receives a subfolder";
  machine_.WriteFile("C:\\Kit\\boot\\bcd", "changed");
  ASSERT_EQ(Copy("C:\\Kit\\boot\\*", "C:\\Work\\ISO\\boot"), 0);
  EXPECT_EQ(Read("C:\\Work\\ISO\\boot\\bcd"), "changed") << "a mask copies the content into the folder";
}

TEST_F(FilesTest, DeleteRemovesFilesAndFolders) {
  machine_.WriteFile("C:\\Work\\QuarnyBootCD.iso");
  machine_.WriteFile("C:\\Work\\Apps\\a\\b.exe");
  EXPECT_EQ(
      Files().ShellFileOperation(platform::kFoDelete, "C:\\Work\\QuarnyBootCD.iso", "", platform::kFofNoConfirmation),
      0);
  EXPECT_FALSE(Files().FileExists("C:\\Work\\QuarnyBootCD.iso"));
  EXPECT_EQ(Files().ShellFileOperation(platform::kFoDelete, "C:\\Work\\Apps", "", platform::kFofNoConfirmation), 0);
  EXPECT_FALSE(Files().DirectoryExists("C:\\Work\\Apps"));
  EXPECT_NE(Files().ShellFileOperation(platform::kFoDelete, "C:\\Work\\Apps", "", platform::kFofNoConfirmation), 0);
  EXPECT_TRUE(Files().DirectoryExists("C:\\Work"));
}

TEST_F(FilesTest, WriteAndReadWholeFiles) {
  ASSERT_TRUE(Files().ForceDirectories("C:\\Out"));
  ASSERT_TRUE(Files().WriteFile("C:\\Out\\log.txt", std::string("a\r\nb\0c", 6)));
  EXPECT_EQ(Read("c:\\OUT\\Log.Txt"), std::string("a\r\nb\0c", 6));
  EXPECT_FALSE(Files().WriteFile("C:\\NoSuchFolder\\x.txt", "x"));
  EXPECT_FALSE(Files().ReadFile("C:\\Out").has_value());
}

}  // namespace
