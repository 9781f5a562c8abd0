#include "creator/xml/file_content.h"

#include "platform/exception.h"
#include "platform/platform.h"

namespace qbcd::xml_detail {
namespace {

// Closes the file when the reading ends, also when it failed.
struct FileCloser {
  platform::IFileMapping& os;
  platform::OsHandle file;
  ~FileCloser() { os.CloseFile(file); }
};

}  // namespace

// A failed open reports a missing file as no file at all. Resolving a path on the machine is the
// dearest part of opening a small file, so the existence check runs only after a failure.
std::unique_ptr<FileContent> FileContent::Open(const std::string& path) {
  platform::IFileMapping& os = platform::FileMapping();
  const platform::OsHandle file = os.OpenFile(path, platform::FileAccess::Read, platform::FileSharing::Read, false);
  if (file == platform::kInvalidOsHandle) {
    if (!platform::Files().FileExists(path)) return nullptr;
    throw platform::EFOpenError(platform::Format("Cannot open file %s", {path}));
  }
  const FileCloser closer{os, file};
  const auto size = static_cast<int64_t>(os.FileSize(file));
  return size <= kBufferedFileLimit ? Read(os, file, size) : Map(path);
}

std::unique_ptr<FileContent> FileContent::Read(platform::IFileMapping& os, platform::OsHandle file, int64_t size) {
  auto content = std::make_unique<FileContent>();
  content->buffer_ = std::make_unique<char[]>(static_cast<size_t>(size));
  const int64_t read = size > 0 ? os.ReadFromStart(file, content->buffer_.get(), static_cast<uint64_t>(size)) : 0;
  if (read < 0) RaiseLastFileMappingError(os);
  content->size_ = read;
  return content;
}

// The stream opens the file once more, with the same access and sharing; the file may have gone in
// between.
std::unique_ptr<FileContent> FileContent::Map(const std::string& path) {
  auto content = std::make_unique<FileContent>();
  try {
    content->mapped_ = std::make_unique<TMemoryMappedFileStream>(path, "", fmOpenRead | fmShareDenyWrite);
  } catch (const platform::EFOpenError&) {
    if (!platform::Files().FileExists(path)) return nullptr;
    throw;
  }
  content->size_ = content->mapped_->Size();
  return content;
}

}  // namespace qbcd::xml_detail
