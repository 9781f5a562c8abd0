// Documents loaded from files: a small file is read into a buffer, a larger one is mapped. Each
// path fails on its own faults only, both report a file they cannot open as before, and the tree
// keeps its texts when the file changes or goes after the load.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "creator/xml/file_content.h"
#include "creator/xml/memory_mapped_file_stream.h"
#include "creator/xml/xml_lib.h"
#include "failing_mapping.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/support/case_names.h"
#include "tests/support/temp_machine.h"
#include "xml_test_support.h"

using namespace qbcd;
using platform::kErrorAccessDenied;
using qbcd_test::FailingMapping;
using qbcd_test::MessageOf;
using xml_detail::kBufferedFileLimit;

namespace {

// A document of exactly Size bytes: a decoded attribute and a UTF-8 text filled up with "x".
const std::string kHead = "<r k=\"a &amp; b\">caf\xC3\xA9 ";
const std::string kTail = "</r>";

// Size 0 gives an empty file rather than a document. For any other size, e.g. 1500, the result is
// kHead, then 1500 minus both lengths in 'x', then kTail, for exactly 1500 bytes.
std::string DocumentOfSize(int64_t size) {
  if (size == 0) return "";
  return kHead + std::string(static_cast<size_t>(size) - kHead.size() - kTail.size(), 'x') + kTail;
}

// This is the expected root text: the text from kHead with its two-byte sequence turned into one
// byte, followed by the same run of 'x'.
std::string ValueOfSize(int64_t size) {
  return "caf\xE9 " + std::string(static_cast<size_t>(size) - kHead.size() - kTail.size(), 'x');
}

// This sets AllowRootAttributes before reading the root's attribute "k". The expected "a & b"
// shows that the entity in kHead was decoded.
void ExpectTheDocument(TXMLLib& document, int64_t size) {
  ASSERT_NE(document.RootNode(), nullptr);
  EXPECT_EQ(document.RootNode()->Value().AsString(), ValueOfSize(size));
  document.Config().AllowRootAttributes = true;
  EXPECT_EQ(document.RootNode()->Attributes().GetAttributeByName("k")->Value().AsString(), "a & b");
}

// Tree means the load returned true and the content was checked, NoTree means it returned false,
// and OSError means it threw EOSError.
enum class Outcome { Tree, NoTree, OSError };

struct SizeCase {
  const char* name;
  int64_t size;
  // This is the expected outcome with failMapping set; whenReadingFails is the expected outcome
  // with failRead set.
  Outcome whenMappingFails;
  Outcome whenReadingFails;
};

class FileSizes : public testing::TestWithParam<SizeCase> {
 protected:
  void SetUp() override { machine_.WriteFile(path_, DocumentOfSize(GetParam().size)); }

  // Only a load that returns true goes on to check the content, so a wrong tree fails inside Load
  // instead of being counted as Tree.
  Outcome Load() {
    try {
      if (!document_.LoadFromFile(path_)) return Outcome::NoTree;
    } catch (const platform::EOSError&) {
      return Outcome::OSError;
    }
    ExpectTheDocument(document_, GetParam().size);
    return Outcome::Tree;
  }

  qbcd_test::TempMachine machine_;
  const std::string path_ = "C:\\plugins\\sized.xml";
  TXMLLib document_;
};

TEST_P(FileSizes, LoadTheWholeDocument) {
  // An empty file yields no tree rather than an error.
  EXPECT_EQ(Load(), GetParam().size == 0 ? Outcome::NoTree : Outcome::Tree);
}

// A fault of the path that a file does not take leaves its load alone.
TEST_P(FileSizes, TakeTheirPathBySize) {
  // The fake is declared outside the block so that its counters can still be read after the
  // override ends.
  FailingMapping fake;
  {
    const platform::ScopedFileMappingOverride scope(fake);
    fake.failMapping = true;
    EXPECT_EQ(Load(), GetParam().whenMappingFails);
    fake.failMapping = false;
    fake.failRead = true;
    EXPECT_EQ(Load(), GetParam().whenReadingFails);
  }
  // This check runs after the override is gone, so every file and mapping opened by both loads,
  // failed ones included, must have been closed.
  EXPECT_EQ(fake.openFiles, 0);
  EXPECT_EQ(fake.openMappings, 0);
}

TEST_P(FileSizes, AFileOpenForWritingIsRefusedAndTheTreeStays) {
  ASSERT_TRUE(qbcd_test::LoadText(document_, "<before/>"));
  // While this writer holds the file, the load's own open is refused for every size. The message
  // names the path, and the tree from the previous load is kept.
  const TMemoryMappedFileStream writer(path_, "", fmOpenReadWrite | fmShareDenyNone);
  EXPECT_EQ(MessageOf<platform::EFOpenError>([&] { document_.LoadFromFile(path_); }),
            "Cannot open file C:\\plugins\\sized.xml");
  ASSERT_NE(document_.RootNode(), nullptr);
  EXPECT_EQ(document_.RootNode()->Name(), "before");
}

// Up to and including kBufferedFileLimit, a file is read into a buffer, so only a read fault gives
// OSError. From one byte over, the file is mapped, so only a mapping fault does. An empty file
// gives no tree whichever fault is set.
INSTANTIATE_TEST_SUITE_P(
    Boundary, FileSizes,
    testing::Values(SizeCase{"Empty", 0, Outcome::NoTree, Outcome::NoTree},
                    SizeCase{"PluginSized", 1500, Outcome::Tree, Outcome::OSError},
                    SizeCase{"ExactlyTheLimit", kBufferedFileLimit, Outcome::Tree, Outcome::OSError},
                    SizeCase{"OneByteOverTheLimit", kBufferedFileLimit + 1, Outcome::OSError, Outcome::Tree},
                    SizeCase{"Large", 40 * kBufferedFileLimit, Outcome::OSError, Outcome::Tree}),
    qbcd_test::CaseName());

// The platform's read that small files take: from the start whatever was read before, up to the end.
TEST(FileRead, ReadsFromTheStartUpToTheEnd) {
  qbcd_test::TempMachine machine;
  machine.WriteFile("C:\\data\\read.txt", "0123456789");
  platform::IFileMapping& os = platform::FileMapping();
  const platform::OsHandle file =
      os.OpenFile("C:\\data\\read.txt", platform::FileAccess::Read, platform::FileSharing::Read, false);
  ASSERT_NE(file, platform::kInvalidOsHandle);
  char buffer[16] = {};
  EXPECT_EQ(os.ReadFromStart(file, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // The second read starts again at offset 0 rather than at 4. A buffer larger than the file
  // returns the file's length, 10.
  EXPECT_EQ(os.ReadFromStart(file, buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  os.CloseFile(file);
  const platform::OsHandle writeOnly =
      os.OpenFile("C:\\data\\read.txt", platform::FileAccess::Write, platform::FileSharing::ReadWrite, false);
  ASSERT_NE(writeOnly, platform::kInvalidOsHandle);
  // On a write-only handle the read returns -1, and LastError reports access denied.
  EXPECT_EQ(os.ReadFromStart(writeOnly, buffer, 4), -1);
  EXPECT_EQ(os.LastError(), static_cast<uint32_t>(kErrorAccessDenied));
  os.CloseFile(writeOnly);
}

TEST(FileNames, AFolderOrAMissingFileIsNoDocument) {
  qbcd_test::TempMachine machine;
  machine.WriteFile("C:\\plugins\\one.xml", "<one/>");
  TXMLLib document;
  ASSERT_TRUE(document.LoadFromFile("C:\\plugins\\one.xml"));
  // A folder, a missing file and a file in a missing folder each return false without throwing,
  // and the tree from the first load survives all three.
  EXPECT_FALSE(document.LoadFromFile("C:\\plugins"));
  EXPECT_FALSE(document.LoadFromFile("C:\\plugins\\missing.xml"));
  EXPECT_FALSE(document.LoadFromFile("C:\\missing\\one.xml"));
  ASSERT_NE(document.RootNode(), nullptr);
  EXPECT_EQ(document.RootNode()->Name(), "one");
}

TEST(FileNames, TheTreeKeepsItsTextsWhenTheFileChangesOrGoes) {
  qbcd_test::TempMachine machine;
  // One size for each path: 1500 is read into a buffer, and kBufferedFileLimit + 1 is mapped.
  for (const int64_t size : {int64_t{1500}, kBufferedFileLimit + 1}) {
    SCOPED_TRACE("size " + std::to_string(size));
    const std::string path = "C:\\plugins\\changing.xml";
    machine.WriteFile(path, DocumentOfSize(size));
    TXMLLib document;
    ASSERT_TRUE(document.LoadFromFile(path));
    // After the file is rewritten with other, longer content, the tree must still hold the old
    // texts, which shows they were copied out of the file's bytes.
    machine.WriteFile(path, "<other>" + std::string(static_cast<size_t>(size), 'y') + "</other>");
    ExpectTheDocument(document, size);
    ASSERT_TRUE(platform::Files().DeleteFile(path));
    ExpectTheDocument(document, size);
  }
}

}  // namespace
