// The bytes of a document file for the reader: a small file read into a buffer of its own, a larger
// one mapped and read in place.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "creator/xml/memory_mapped_file_stream.h"

namespace qbcd::xml_detail {

// Files up to this size are read into a buffer. Mapping a file costs a page fault for each page and
// an unmapping that flushes the TLB, which for a plugin-sized file outweighs copying its bytes.
constexpr int64_t kBufferedFileLimit = 64 * 1024;

class FileContent {
 public:
  // Opens Path for reading, others denied writing, as TMemoryMappedFileStream does; nullptr when no
  // such file exists. Raises EFOpenError when it exists but cannot be opened, EOSError when it cannot
  // be read or mapped.
  static std::unique_ptr<FileContent> Open(const std::string& path);

  const char* Begin() const { return mapped_ != nullptr ? mapped_->Memory() : buffer_.get(); }
  const char* End() const { return Begin() + size_; }

 private:
  static std::unique_ptr<FileContent> Map(const std::string& path);
  static std::unique_ptr<FileContent> Read(platform::IFileMapping& os, platform::OsHandle file, int64_t size);

  std::unique_ptr<char[]> buffer_;
  std::unique_ptr<TMemoryMappedFileStream> mapped_;
  int64_t size_ = 0;
};

}  // namespace qbcd::xml_detail
