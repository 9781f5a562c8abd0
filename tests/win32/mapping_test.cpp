// File mapping on Windows: opening with access and sharing, sizing, views, Windows' error codes,
// and the XML library's mapped file stream on top of it.
#include "platform/mapping.h"

#include <gtest/gtest.h>

#include <cstring>

#include "creator/xml/memory_mapped_file_stream.h"
#include "platform/exception.h"
#include "platform/platform.h"
#include "platform/winerror.h"
#include "tests/support/case_names.h"
#include "tests/win32/win32_test_support.h"

namespace {

using namespace platform;
using qbcd_win32_test::TempFolder;

// Each test gets the mapping service and a fresh temporary folder; every path a test opens is
// built from temp_ with operator/, so no test sees another's files.
class MappingTest : public ::testing::Test {
 protected:
  // Tests call through this reference and read LastError right after the call whose failure they
  // check, so no other service call may come in between.
  IFileMapping& os_ = FileMapping();
  TempFolder temp_;
};

TEST_F(MappingTest, AMissingFileAnswersFileNotFoundWithTheSystemsText) {
  // The last argument false means the file is not created, so a missing file must fail with the
  // invalid handle rather than appear.
  EXPECT_EQ(os_.OpenFile(temp_ / "missing", FileAccess::Read, FileSharing::Read, false), kInvalidOsHandle);
  EXPECT_EQ(os_.LastError(), static_cast<uint32_t>(kErrorFileNotFound));
  const std::string text = os_.ErrorText(kErrorFileNotFound);
  // The system's message text for the code is expected to be non-empty and to come without the
  // trailing line break.
  EXPECT_FALSE(text.empty());
  EXPECT_NE(text.back(), '\n');
}

TEST_F(MappingTest, AWritableViewGrowsTheFileAndItsBytesReachTheFile) {
  const OsHandle file = os_.OpenFile(temp_ / "new.bin", FileAccess::ReadWrite, FileSharing::None, true);
  ASSERT_NE(file, kInvalidOsHandle);
  EXPECT_EQ(os_.FileSize(file), 0u);
  // A mapping of 10 bytes over a file of 0 bytes: the file is expected to be 10 bytes long once
  // the view and the mapping are closed.
  const OsHandle mapping = os_.CreateMapping(file, true, 10, "");
  ASSERT_NE(mapping, kInvalidOsHandle);
  void* view = os_.MapView(mapping, true);
  ASSERT_NE(view, nullptr);
  std::memcpy(view, "0123456789", 10);
  os_.UnmapView(view);
  os_.CloseMapping(mapping);
  // The size is checked only after the view is unmapped and the mapping closed, and the file is
  // closed before Files() reads it back.
  EXPECT_EQ(os_.FileSize(file), 10u);
  os_.CloseFile(file);
  EXPECT_EQ(Files().ReadFile(temp_ / "new.bin"), "0123456789");
}

TEST_F(MappingTest, AReadOnlyMappingGivesReadViewsOnly) {
  temp_.WriteFile("data.txt", "content");
  const OsHandle file = os_.OpenFile(temp_ / "data.txt", FileAccess::Read, FileSharing::Read, false);
  ASSERT_NE(file, kInvalidOsHandle);
  // A read-only mapping sized to the file's current 7 bytes; the writable view asked for next must
  // fail with access denied, while a read view still works.
  const OsHandle mapping = os_.CreateMapping(file, false, os_.FileSize(file), "");
  ASSERT_NE(mapping, kInvalidOsHandle);
  EXPECT_EQ(os_.MapView(mapping, true), nullptr);
  EXPECT_EQ(os_.LastError(), static_cast<uint32_t>(kErrorAccessDenied));
  void* view = os_.MapView(mapping, false);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(view), 7), "content");
  os_.UnmapView(view);
  os_.CloseMapping(mapping);
  os_.CloseFile(file);
}

// Growing "abc" to 5 bytes and then cutting to 2 leaves "ab"; only the size is checked after
// growing, the content only after cutting.
TEST_F(MappingTest, SetFileSizeGrowsWithZerosAndCuts) {
  temp_.WriteFile("size.bin", "abc");
  const OsHandle file = os_.OpenFile(temp_ / "size.bin", FileAccess::ReadWrite, FileSharing::None, false);
  ASSERT_NE(file, kInvalidOsHandle);
  ASSERT_TRUE(os_.SetFileSize(file, 5));
  EXPECT_EQ(os_.FileSize(file), 5u);
  ASSERT_TRUE(os_.SetFileSize(file, 2));
  os_.CloseFile(file);
  EXPECT_EQ(Files().ReadFile(temp_ / "size.bin"), "ab");
}

TEST_F(MappingTest, ReadFromStartReadsFromTheStartUpToTheEnd) {
  temp_.WriteFile("read.txt", "0123456789");
  const OsHandle file = os_.OpenFile(temp_ / "read.txt", FileAccess::Read, FileSharing::Read, false);
  ASSERT_NE(file, kInvalidOsHandle);
  char buffer[16] = {};
  // Each call reads from offset 0: asking for 16 bytes of a 10-byte file answers 10, a short read
  // and not an error, and starts again at "0".
  EXPECT_EQ(os_.ReadFromStart(file, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  EXPECT_EQ(os_.ReadFromStart(file, buffer, sizeof buffer), 10);
  EXPECT_EQ(std::string(buffer, 10), "0123456789");
  os_.CloseFile(file);
  const OsHandle writeOnly = os_.OpenFile(temp_ / "read.txt", FileAccess::Write, FileSharing::ReadWrite, false);
  ASSERT_NE(writeOnly, kInvalidOsHandle);
  // A handle opened for writing only cannot be read: the call answers -1 and LastError reports
  // access denied.
  EXPECT_EQ(os_.ReadFromStart(writeOnly, buffer, 4), -1);
  EXPECT_EQ(os_.LastError(), static_cast<uint32_t>(kErrorAccessDenied));
  os_.CloseFile(writeOnly);
}

// One case of two opens of the same file; name becomes the test name through CaseName, and
// SecondOpens is the expected outcome of the second open.
struct SharingCase {
  const char* name;
  FileAccess FirstAccess;
  FileSharing FirstSharing;
  FileAccess SecondAccess;
  FileSharing SecondSharing;
  bool SecondOpens;
};

class Sharing : public MappingTest, public ::testing::WithParamInterface<SharingCase> {};

TEST_P(Sharing, ASecondOpenerIsAdmittedOnlyWhenBothAllowIt) {
  temp_.WriteFile("shared.txt", "x");
  const auto& sharing = GetParam();
  const OsHandle first = os_.OpenFile(temp_ / "shared.txt", sharing.FirstAccess, sharing.FirstSharing, false);
  ASSERT_NE(first, kInvalidOsHandle);
  const OsHandle second = os_.OpenFile(temp_ / "shared.txt", sharing.SecondAccess, sharing.SecondSharing, false);
  EXPECT_EQ(second != kInvalidOsHandle, sharing.SecondOpens);
  // The second handle is closed only when it opened, and LastError is read only when it was
  // expected to fail, so the close never overwrites the code checked next.
  if (second != kInvalidOsHandle) os_.CloseFile(second);
  if (!sharing.SecondOpens) {
    EXPECT_EQ(os_.LastError(), static_cast<uint32_t>(kErrorSharingViolation));
  }
  os_.CloseFile(first);
}

// A second open succeeds only when its access is allowed by the first handle's sharing and the
// first handle's access is allowed by its own sharing: e.g. a reader sharing only reading refuses
// a first handle that writes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Sharing,
    ::testing::Values(SharingCase{"ReadersThatShareReading", FileAccess::Read, FileSharing::Read, FileAccess::Read,
                                  FileSharing::Read, true},
                      SharingCase{"ExclusiveFirst", FileAccess::Read, FileSharing::None, FileAccess::Read,
                                  FileSharing::ReadWrite, false},
                      SharingCase{"WriterWhileReadingIsShared", FileAccess::Read, FileSharing::Read, FileAccess::Write,
                                  FileSharing::ReadWrite, false},
                      SharingCase{"ReaderThatDeniesTheOpenWriter", FileAccess::ReadWrite, FileSharing::ReadWrite,
                                  FileAccess::Read, FileSharing::Read, false}),
    qbcd_test::CaseName());

// A stream created with fmCreate has no mapping until its first write; each write past the end
// grows the file, and the inner scope ends the stream so that the file holds all 20 bytes before
// it is read.
TEST_F(MappingTest, TheMappedStreamGrowsItsFileWithEachWritePastTheEnd) {
  const std::string path = temp_ / "stream.bin";
  {
    qbcd::TMemoryMappedFileStream stream(path, "", qbcd::fmCreate);
    EXPECT_FALSE(stream.HasMapping());
    EXPECT_EQ(stream.Write("0123456789", 10), 10);
    EXPECT_TRUE(stream.HasMapping());
    EXPECT_EQ(stream.Write("abcdefghij", 10), 10);
    EXPECT_EQ(stream.Size(), 20);
  }
  EXPECT_EQ(Files().ReadFile(path), "0123456789abcdefghij");
}

TEST_F(MappingTest, TheMappedStreamReportsAFileItCannotOpen) {
  EXPECT_THROW(qbcd::TMemoryMappedFileStream(temp_ / "missing", "", qbcd::fmOpenRead | qbcd::fmShareDenyWrite),
               platform::EFOpenError);
}

}  // namespace
