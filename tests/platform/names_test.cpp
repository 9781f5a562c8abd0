// Non-ASCII names between the program's Windows texts (Windows-1252) and the simulated machine's
// native names (UTF-8): entries made natively are found and listed by their Windows names, entries
// made through Windows names get UTF-8 names, and names without a Windows-1252 form stay reachable.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/ansi_text.h"
#include "machine/machine.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"

namespace {

using platform::Files;
namespace fs = std::filesystem;

// One text in both forms.
struct Spelling {
  // Ansi and Utf8 hold one text in its two forms. In the WithoutAnsiForm cases, Ansi instead holds
  // "valid" or "invalid", telling whether Utf8 is well-formed UTF-8.
  const char* name;
  std::string Ansi;
  std::string Utf8;
};

class Conversions : public ::testing::TestWithParam<Spelling> {};

// Both directions are checked for each case. In Latin1, for example, the single byte E9 becomes
// the two bytes C3 A9, and back.
TEST_P(Conversions, GoBothWays) {
  EXPECT_EQ(platform::Utf8FromAnsi(GetParam().Ansi), GetParam().Utf8);
  EXPECT_EQ(platform::AnsiFromUtf8(GetParam().Utf8), GetParam().Ansi);
}

INSTANTIATE_TEST_SUITE_P(Texts, Conversions,
                         ::testing::Values(Spelling{"Ascii", "Tools 1.0", "Tools 1.0"},
                                           Spelling{"Latin1", "Caf\xe9 \xe0 \xff", "Caf\xc3\xa9 \xc3\xa0 \xc3\xbf"},
                                           Spelling{"EuroAndQuotes", "\x80 \x93x\x94 \x85",
                                                    "\xe2\x82\xac \xe2\x80\x9cx\xe2\x80\x9d \xe2\x80\xa6"},
                                           Spelling{"UndefinedByte", "a\x81z", "a\xc2\x81z"},
                                           Spelling{"Nul", std::string("a\0b", 3), std::string("a\0b", 3)}),
                         qbcd_test::CaseName());

// All 256 bytes, including NUL and the undefined ones, must survive the round trip. So no
// Windows-1252 text is lost on its way to a native name and back.
TEST(ConversionsOfEveryByte, ComeBackAsTheyWere) {
  std::string every;
  for (int byte = 0; byte < 256; ++byte) every += static_cast<char>(byte);
  EXPECT_EQ(platform::AnsiFromUtf8(platform::Utf8FromAnsi(every)), every);
}

// UTF-8 texts that have no Windows-1252 form.
class WithoutAnsiForm : public ::testing::TestWithParam<Spelling> {};

// AnsiFromUtf8 refuses valid text with no Windows-1252 form and malformed input alike; IsUtf8
// tells the two kinds apart.
TEST_P(WithoutAnsiForm, AreRefused) {
  EXPECT_EQ(platform::AnsiFromUtf8(GetParam().Utf8), std::nullopt);
  EXPECT_EQ(platform::IsUtf8(GetParam().Utf8), GetParam().Ansi == "valid");
}

INSTANTIATE_TEST_SUITE_P(Texts, WithoutAnsiForm,
                         ::testing::Values(Spelling{"OtherScript", "valid", "\xe6\x97\xa5\xe6\x9c\xac"},
                                           Spelling{"Emoji", "valid", "\xf0\x9f\x93\x81"},
                                           Spelling{"Latin1Bytes", "invalid", "Caf\xe9"},
                                           Spelling{"Overlong", "invalid", "\xc0\xaf"},
                                           Spelling{"Surrogate", "invalid", "\xed\xa0\x80"},
                                           Spelling{"Truncated", "invalid", "Caf\xc3"},
                                           Spelling{"BeyondUnicode", "invalid", "\xf4\x90\x80\x80"}),
                         qbcd_test::CaseName());

// The helpers make and check entries natively, behind the platform's back, with UTF-8 names under
// the machine's drive_c folder. Names drops "." and ".." and sorts the results, so comparisons do
// not depend on the order of a listing.
class NamesOnTheMachine : public ::testing::Test {
 protected:
  // The native path below drive C:'s folder, spelt as stored.
  std::string DriveC(const std::string& below) const { return machine_.Folder() + "/drive_c/" + below; }

  void MakeNativeFile(const std::string& below, const std::string& content = "x") const {
    // The parent folders are created first, since the ofstream below would not create them.
    fs::create_directories(fs::path(DriveC(below)).parent_path());
    std::ofstream(DriveC(below)) << content;
  }

  static std::vector<std::string> Names(const std::string& pattern) {
    std::vector<platform::FindData> entries;
    Files().FindFiles(pattern, entries);
    std::vector<std::string> names;
    for (const auto& entry : entries)
      if (entry.Name != "." && entry.Name != "..") names.push_back(entry.Name);
    std::sort(names.begin(), names.end());
    return names;
  }

  static int32_t Copy(const std::string& from, const std::string& to) {
    return Files().ShellFileOperation(platform::kFoCopy, from, to, platform::kFofNoConfirmation);
  }

  qbcd_test::TempMachine machine_;
};

TEST_F(NamesOnTheMachine, ANativeFolderIsFoundAndListedByItsWindowsName) {
  fs::create_directories(DriveC("Program Files/Caf\xc3\xa9 Outils"));
  MakeNativeFile("Program Files/Caf\xc3\xa9 Outils/R\xc3\xa9sum\xc3\xa9.exe");
  EXPECT_TRUE(Files().DirectoryExists("C:\\Program Files\\Caf\xe9 Outils"));
  EXPECT_TRUE(Files().DirectoryExists("c:\\PROGRAM FILES\\CAF\xe9 outils")) << "ASCII letters in any case";
  EXPECT_TRUE(Files().FileExists("C:\\Program Files\\Caf\xe9 Outils\\R\xe9sum\xe9.exe"));
  // Read as Windows-1252, the stored UTF-8 bytes spell a different name, and no entry has that
  // name.
  EXPECT_FALSE(Files().DirectoryExists("C:\\Program Files\\Caf\xc3\xa9 Outils"))
      << "its UTF-8 bytes are no Windows name of it";
  EXPECT_EQ(Names("C:\\Program Files\\Caf*"), std::vector<std::string>{"Caf\xe9 Outils"});
  EXPECT_EQ(Names("C:\\Program Files\\Caf\xe9 Outils\\*.exe"), std::vector<std::string>{"R\xe9sum\xe9.exe"});
  EXPECT_EQ(Names("C:\\Program Files\\*\xe9 Outils"), std::vector<std::string>{"Caf\xe9 Outils"})
      << "masks match the Windows names";
  std::vector<platform::ListedEntry> listed;
  // ListFolder returns entries with a Matches flag; at least one entry must match the mask under
  // its Windows name.
  ASSERT_EQ(Files().ListFolder("C:\\Program Files\\Caf\xe9*", listed), platform::kErrorSuccess);
  EXPECT_TRUE(std::any_of(listed.begin(), listed.end(),
                          [](const auto& entry) { return entry.Matches && entry.Data.Name == "Caf\xe9 Outils"; }));
  // The name is written with other-case ASCII letters and found all the same.
  EXPECT_EQ(Files().ReadFile("C:\\Program Files\\Caf\xe9 Outils\\r\xe9sum\xe9.EXE"), "x");
}

TEST_F(NamesOnTheMachine, EntriesMadeThroughWindowsNamesGetUtf8Names) {
  ASSERT_TRUE(
      Files().ForceDirectories("C:\\Donn\xe9"
                               "es\\\x80uros"));
  // The Windows name's 1252 bytes E9 and 80 reach the disk as their UTF-8 forms C3 A9 and E2 82
  // AC.
  EXPECT_TRUE(
      fs::is_directory(DriveC("Donn\xc3\xa9"
                              "es/\xe2\x82\xac"
                              "uros")));
  ASSERT_TRUE(
      Files().WriteFile("C:\\Donn\xe9"
                        "es\\caf\xe9.txt",
                        "written"));
  EXPECT_EQ(qbcd_test::ReadNativeFile(DriveC("Donn\xc3\xa9"
                                             "es/caf\xc3\xa9.txt")),
            "written");
  int32_t error = -1;
  // The file is created empty, AppendFile adds "line", and reading four bytes from offset 0
  // through an other-case path returns exactly those four bytes.
  ASSERT_TRUE(
      Files().CreateNewFile("C:\\Donn\xe9"
                            "es\\journal \xe9t\xe9.log",
                            error));
  EXPECT_TRUE(
      fs::is_regular_file(DriveC("Donn\xc3\xa9"
                                 "es/journal \xc3\xa9t\xc3\xa9.log")));
  ASSERT_TRUE(
      Files().AppendFile("C:\\Donn\xe9"
                         "es\\journal \xe9t\xe9.log",
                         "line"));
  EXPECT_EQ(Files().ReadFileAt("C:\\DONN\xe9"
                               "ES\\Journal \xe9t\xe9.log",
                               0, 4),
            "line");

  // There are three kinds of copy: one file to a new name in a folder that does not yet exist, a
  // mask into Masque, and a whole folder tree into Arbre. Each target must get UTF-8 names,
  // including the nested €uros folder.
  EXPECT_EQ(Copy("C:\\Donn\xe9"
                 "es\\caf\xe9.txt",
                 "C:\\Copie\\th\xe9.txt"),
            platform::kErrorSuccess);
  EXPECT_EQ(qbcd_test::ReadNativeFile(DriveC("Copie/th\xc3\xa9.txt")), "written");
  EXPECT_EQ(Copy("C:\\Donn\xe9"
                 "es\\caf*",
                 "C:\\Masque"),
            platform::kErrorSuccess);
  EXPECT_TRUE(fs::is_regular_file(DriveC("Masque/caf\xc3\xa9.txt")));
  EXPECT_EQ(Copy("C:\\Donn\xe9"
                 "es",
                 "C:\\Arbre"),
            platform::kErrorSuccess);
  EXPECT_TRUE(
      fs::is_directory(DriveC("Arbre/\xe2\x82\xac"
                              "uros")));

  // Both ShellFileOperation's delete and DeleteFile must remove the entry under its UTF-8 name.
  EXPECT_EQ(Files().ShellFileOperation(platform::kFoDelete,
                                       "C:\\Donn\xe9"
                                       "es\\caf\xe9.txt",
                                       "", 0),
            platform::kErrorSuccess);
  EXPECT_FALSE(
      fs::exists(DriveC("Donn\xc3\xa9"
                        "es/caf\xc3\xa9.txt")));
  EXPECT_TRUE(Files().DeleteFile("C:\\Copie\\th\xe9.txt"));
  EXPECT_FALSE(fs::exists(DriveC("Copie/th\xc3\xa9.txt")));
}

TEST_F(NamesOnTheMachine, PathsAnsweredAreWindowsNames) {
  fs::create_directories(
      DriveC("Donn\xc3\xa9"
             "es/Sous-dossier"));
  // WindowsPathOf converts the UTF-8 native path into its Windows-1252 form.
  EXPECT_EQ(platform::WindowsPathOf(DriveC("Donn\xc3\xa9"
                                           "es/Sous-dossier")),
            "C:\\Donn\xe9"
            "es\\Sous-dossier");
  // NativePath takes a name in any case and answers the spelling actually stored, "Donn" plus C3
  // A9 "es", with a capital D and S.
  EXPECT_EQ(platform::NativePath("C:\\donn\xe9"
                                 "es\\sous-dossier"),
            DriveC("Donn\xc3\xa9"
                   "es/Sous-dossier"));
  const std::string previous = Files().CurrentDirectory();
  ASSERT_TRUE(
      Files().SetCurrentDirectory("C:\\Donn\xe9"
                                  "es"));
  EXPECT_EQ(Files().CurrentDirectory(),
            "C:\\Donn\xe9"
            "es");
  // FullPath resolves "Sous-dossier\..\" against the current directory, so the file name lands
  // directly in Données.
  EXPECT_EQ(Files().FullPath("Sous-dossier\\..\\r\xe9sum\xe9.txt"),
            "C:\\Donn\xe9"
            "es\\r\xe9sum\xe9.txt");
  // A relative name is looked up in the current directory set above.
  EXPECT_TRUE(Files().DirectoryExists("Sous-dossier"));
  // The previous current directory is restored afterwards.
  Files().SetCurrentDirectory(previous);
}

TEST_F(NamesOnTheMachine, NamesWithoutAWindowsFormStayReachable) {
  const std::string japanese = "\xe6\x97\xa5\xe6\x9c\xac";  // no Windows-1252 form: kept as its bytes
  const std::string latin1 = "Caf\xe9";                     // no UTF-8: kept as its bytes
  MakeNativeFile("Data/" + japanese + "/x.txt", "nihon");
  MakeNativeFile("Data/" + latin1 + ".txt", "latin");
  // Both names come back as their raw bytes. Std::string compares bytes as unsigned, so "C" (0x43)
  // sorts before E6 and the Latin-1 file comes first.
  EXPECT_EQ(Names("C:\\Data\\*"), (std::vector<std::string>{latin1 + ".txt", japanese}));
  EXPECT_EQ(Files().ReadFile("C:\\Data\\" + japanese + "\\x.txt"), "nihon");
  EXPECT_EQ(Files().ReadFile("C:\\Data\\" + latin1 + ".txt"), "latin");
  EXPECT_EQ(platform::WindowsPathOf(DriveC("Data/" + japanese)), "C:\\Data\\" + japanese);

  // The mask copies the folder with its file as well as the loose file.
  EXPECT_EQ(Copy("C:\\Data\\*", "C:\\Out"), platform::kErrorSuccess);
  EXPECT_EQ(qbcd_test::ReadNativeFile(DriveC("Out/" + japanese + "/x.txt")), "nihon");
  EXPECT_EQ(qbcd_test::ReadNativeFile(DriveC("Out/" + latin1 + ".txt")), "latin") << "copied under its own bytes";
  ASSERT_TRUE(Files().WriteFile("C:\\Data\\" + japanese + "\\new.txt", "new"));
  EXPECT_EQ(qbcd_test::ReadNativeFile(DriveC("Data/" + japanese + "/new.txt")), "new");
  // "*.txt" matches only the Latin-1 file, so the Japanese folder stays.
  EXPECT_EQ(Files().ShellFileOperation(platform::kFoDelete, "C:\\Data\\*.txt", "", 0), platform::kErrorSuccess);
  EXPECT_FALSE(fs::exists(DriveC("Data/" + latin1 + ".txt"))) << "deleted under its own bytes";
  EXPECT_TRUE(fs::exists(DriveC("Data/" + japanese)));
}

TEST(UserWithAnAccent, HasShellFoldersUnderTheWindowsFormOfTheName) {
  // The user name is given as UTF-8 bytes, since machine.ini is native text, while User() answers
  // its Windows-1252 form.
  qbcd_test::TempMachine machine(64, "Jos\xc3\xa9");  // machine.ini is native text
  EXPECT_EQ(platform::Machine::Current().User(), "Jos\xe9");
  std::string documents;
  ASSERT_TRUE(platform::Shell().SpecialFolder(platform::kCsidlPersonal, documents));
  EXPECT_EQ(documents, "C:\\Users\\Jos\xe9\\Documents");
  EXPECT_TRUE(Files().DirectoryExists(documents));
  // The same Documents folder exists natively under the UTF-8 spelling of the name.
  EXPECT_TRUE(fs::is_directory(machine.Folder() + "/drive_c/Users/Jos\xc3\xa9/Documents"));
  // The registry's 8-bit texts are UTF-8: the user's folders are written there in that form.
  platform::HKEY key = 0;
  ASSERT_EQ(platform::Registry().OpenKey(platform::kHkeyCurrentUser, "Environment", platform::kKeyRead, key),
            platform::kErrorSuccess);
  uint32_t type = 0;
  std::string path;
  EXPECT_EQ(platform::Registry().QueryValue(key, "PATH", type, path), platform::kErrorSuccess);
  platform::Registry().CloseKey(key);
  // C3 A9 in the PATH value is the UTF-8 form of the name's accented letter.
  EXPECT_NE(path.find("Users\\Jos\xc3\xa9\\AppData"), std::string::npos) << path;
}

}  // namespace
