/*
 * Tests TMemoryMappedFileStream on files in a TempMachine. A stream shows the file's bytes through
 * Memory and holds a mapping only while the file is non-empty; a write past the end grows the file
 * and maps it again, and SetSize cuts, grows or drops the mapping. Open modes decide reading,
 * writing and sharing. Failures raise EFOpenError or EFCreateError with the path, or EOSError with
 * the system code. FailingMapping faults CreateMapping or MapView and checks that everything
 * opened is closed again, while NativeSize and NativeContent read the host file directly to see
 * what reached the disk.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "creator/xml/memory_mapped_file_stream.h"
#include "failing_mapping.h"
#include "platform/platform.h"
#include "tests/support/temp_machine.h"
#include "xml_test_support.h"

using namespace qbcd;
using qbcd_test::FailingMapping;
using qbcd_test::MessageOf;

namespace {

class MappedStream : public testing::Test {
 protected:
  // Creates C:\data before each test so that fmCreate can succeed there; the missing-folder case
  // uses C:\none instead.
  void SetUp() override { platform::Files().ForceDirectories("C:\\data"); }

  // Returns -1 when stat fails, so a missing file can be told apart from an empty one.
  int64_t NativeSize(const std::string& windowsPath) {
    struct stat info {};
    if (stat(machine_.Native(windowsPath).c_str(), &info) != 0) return -1;
    return info.st_size;
  }
  std::string NativeContent(const std::string& windowsPath) {
    std::ifstream in(machine_.Native(windowsPath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  qbcd_test::TempMachine machine_;
  const std::string path_ = "C:\\data\\stream.bin";
};

TEST_F(MappedStream, WritingPastTheEndGrowsAndMapsTheFile) {
  TMemoryMappedFileStream stream(path_, "", fmCreate);
  // A newly created file is empty, and an empty stream holds no mapping.
  EXPECT_FALSE(stream.HasMapping());
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(stream.Write("0123456789", 10), 10);
  EXPECT_TRUE(stream.HasMapping());
  // The size on disk matches right after the write, while the stream is still open.
  EXPECT_EQ(NativeSize(path_), 10);
  EXPECT_EQ(stream.Position(), 10);
  // The second write starts at Position 10 and grows the file to 20, and Memory then shows both
  // writes side by side.
  EXPECT_EQ(stream.Write("abcdefghij", 10), 10);
  EXPECT_EQ(NativeSize(path_), 20);
  EXPECT_EQ(std::string(stream.Memory(), 20), "0123456789abcdefghij");
  EXPECT_EQ(NativeContent(path_), "0123456789abcdefghij");
}

TEST_F(MappedStream, SetSizeZeroDropsTheMappingAndAWriteMapsAgain) {
  TMemoryMappedFileStream stream(path_, "", fmCreate);
  stream.Write("0123456789", 10);
  stream.SetSize(0);
  EXPECT_FALSE(stream.HasMapping());
  EXPECT_EQ(stream.Memory(), nullptr);
  EXPECT_EQ(stream.Size(), 0);
  EXPECT_EQ(NativeSize(path_), 0);
  // Position survives SetSize (see the next test), so without this reset the write would start at
  // offset 10 instead of 0.
  stream.SetPosition(0);
  EXPECT_EQ(stream.Write("xyz", 3), 3);
  EXPECT_TRUE(stream.HasMapping());
  EXPECT_EQ(NativeContent(path_), "xyz");
}

TEST_F(MappedStream, SetSizeCutsOrGrowsAndKeepsThePosition) {
  TMemoryMappedFileStream stream(path_, "", fmCreate);
  stream.Write("0123456789", 10);
  stream.SetSize(4);
  // The position stays at 10, past the new end of 4.
  EXPECT_EQ(stream.Position(), 10);
  EXPECT_EQ(NativeContent(path_), "0123");
  stream.SetSize(6);
  // Growing fills the new bytes with zeros.
  EXPECT_EQ(std::string(stream.Memory(), 6), std::string("0123\0\0", 6));
}

TEST_F(MappedStream, WritesThatEndAtOrBeforeZeroDoNothing) {
  TMemoryMappedFileStream stream(path_, "", fmCreate);
  // A count of 0 or -1 writes nothing. From position -5, a 3-byte write would end at -2, still
  // before zero, so the file stays empty.
  EXPECT_EQ(stream.Write("abc", 0), 0);
  EXPECT_EQ(stream.Write("abc", -1), 0);
  stream.SetPosition(-5);
  EXPECT_EQ(stream.Write("abc", 3), 0);
  EXPECT_EQ(NativeSize(path_), 0);
}

TEST_F(MappedStream, ReadsAnExistingFileInPlace) {
  machine_.WriteFile(path_, "hello mapped world");
  TMemoryMappedFileStream stream(path_, "", fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(stream.Size(), 18);
  char buffer[6] = {};
  // Reading 6 bytes from offset 6 gives "mapped". A read of 100 from offset 12 returns only the 6
  // bytes left, and a read at the end returns 0.
  stream.Seek(6, TSeekOrigin::soBeginning);
  EXPECT_EQ(stream.Read(buffer, 6), 6);
  EXPECT_EQ(std::string(buffer, 6), "mapped");
  EXPECT_EQ(stream.Read(buffer, 100), 6);
  EXPECT_EQ(stream.Read(buffer, 100), 0);
}

TEST_F(MappedStream, AReadOnlyStreamWritesNothing) {
  machine_.WriteFile(path_, "abc");
  TMemoryMappedFileStream stream(path_, "", fmOpenRead | fmShareDenyWrite);
  // Write returns 0 instead of throwing, and the file is left unchanged.
  EXPECT_EQ(stream.Write("xyz", 3), 0);
  EXPECT_EQ(NativeContent(path_), "abc");
}

TEST_F(MappedStream, AnEmptyFileOpensWithoutMapping) {
  machine_.WriteFile(path_, "");
  TMemoryMappedFileStream stream(path_, "", fmOpenRead | fmShareDenyWrite);
  EXPECT_FALSE(stream.HasMapping());
  EXPECT_EQ(stream.Memory(), nullptr);
  EXPECT_EQ(stream.Size(), 0);
}

TEST_F(MappedStream, MissingFilesRaiseWithTheName) {
  // A missing file raises EFOpenError, and a create in a missing folder raises EFCreateError; each
  // message carries the path.
  EXPECT_EQ(MessageOf<platform::EFOpenError>([] { TMemoryMappedFileStream("C:\\data\\none.xml", "", 32); }),
            "Cannot open file C:\\data\\none.xml");
  EXPECT_EQ(MessageOf<platform::EFCreateError>([] { TMemoryMappedFileStream("C:\\none\\new.bin", "", fmCreate); }),
            "Cannot create file C:\\none\\new.bin");
}

// While a writer that shares everything is open, a reader that denies writing is refused, but one
// that denies nothing is let in. Two readers that deny writing can be open together, and while
// they are, both a write open and a create fail without touching the content.
TEST_F(MappedStream, SharingFollowsTheModes) {
  machine_.WriteFile(path_, "abc");
  {
    TMemoryMappedFileStream writer(path_, "", fmOpenReadWrite | fmShareDenyNone);
    EXPECT_THROW(TMemoryMappedFileStream(path_, "", fmOpenRead | fmShareDenyWrite), platform::EFOpenError);
    TMemoryMappedFileStream reader(path_, "", fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(reader.Size(), 3);
  }
  TMemoryMappedFileStream first(path_, "", fmOpenRead | fmShareDenyWrite);
  TMemoryMappedFileStream second(path_, "", fmOpenRead | fmShareDenyWrite);
  EXPECT_THROW(TMemoryMappedFileStream(path_, "", fmOpenWrite | fmShareDenyNone), platform::EFOpenError);
  EXPECT_THROW(TMemoryMappedFileStream(path_, "", fmCreate), platform::EFCreateError);
  EXPECT_EQ(NativeContent(path_), "abc");
}

TEST_F(MappedStream, MappingFailuresRaiseTheSystemErrorAndCloseEverything) {
  machine_.WriteFile(path_, "abc");
  FailingMapping fake;
  platform::ScopedFileMappingOverride scope(fake);
  fake.failMapping = true;
  // The first line of the message carries fake.code, 8, and the second line is ErrorText for that
  // code. With code 0, the next case expects only the generic message.
  EXPECT_EQ(MessageOf<platform::EOSError>([&] { TMemoryMappedFileStream(path_, "", 32); }),
            "System Error.  Code: 8.\r\nNot enough storage is available to process this command.");
  fake.failMapping = false;
  fake.failView = true;
  fake.code = 0;
  EXPECT_EQ(MessageOf<platform::EOSError>([&] { TMemoryMappedFileStream(path_, "", 32); }),
            "A call to an OS function failed");
  // In the second case a mapping was created before the view failed, so zero here means the
  // constructor closed that mapping as well as the file.
  EXPECT_EQ(fake.openFiles, 0);
  EXPECT_EQ(fake.openMappings, 0);
}

TEST_F(MappedStream, AFailedRemapLeavesTheStreamWithoutView) {
  FailingMapping fake;
  platform::ScopedFileMappingOverride scope(fake);
  {
    // A new file opens with no mapping, so the write below has to grow the file and map it, and
    // that is where the faulted view makes it throw.
    TMemoryMappedFileStream stream(path_, "", fmCreate);
    fake.failView = true;
    EXPECT_THROW(stream.Write("abc", 3), platform::EOSError);
    EXPECT_EQ(stream.Memory(), nullptr);
    EXPECT_EQ(stream.Size(), 0);
  }
  // These counts are checked after the stream is destroyed, so its destructor must have closed the
  // file and any mapping left from the failed remap.
  EXPECT_EQ(fake.openFiles, 0);
  EXPECT_EQ(fake.openMappings, 0);
}

}  // namespace
