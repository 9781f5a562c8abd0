/*
 * Maps a whole file as the memory of a TCustomMemoryStream. The constructor turns the open mode
 * into access and sharing, opens the file, reads its size and maps it through the platform's
 * file-mapping service. MapFile makes a mapping object, and MapView maps a view whose pointer and
 * size become the stream's memory. UnmapFile undoes both in reverse order and may also run on a
 * partial mapping. A write past the end goes through SetSize, which unmaps, resizes the file and
 * maps it again, so memory taken earlier may have moved; the stream owns the file handle and
 * closes it when destroyed.
 */
#include "creator/xml/memory_mapped_file_stream.h"

#include <cstring>

#include "platform/exception.h"

namespace qbcd {
namespace {

using platform::FileAccess;
using platform::FileSharing;

struct OpenRequest {
  bool valid = true;
  bool create = false;
  FileAccess access = FileAccess::Read;
  FileSharing sharing = FileSharing::None;
};

// Example: fmOpenRead | fmShareDenyWrite (0x20) gives read access with others allowed to read.
// Access bits of 3, or a sharing nibble above 4, mark the request invalid, which ends in the open
// error.
OpenRequest RequestOf(uint16_t mode) {
  OpenRequest request;
  // fmCreate is all ones, so it is checked before its low bits could be read as the invalid access
  // 3.
  if (mode == fmCreate) {
    request.create = true;
    request.access = FileAccess::ReadWrite;
    return request;
  }
  switch (mode & 0x3) {
    case 0:
      request.access = FileAccess::Read;
      break;
    case 1:
      request.access = FileAccess::Write;
      break;
    case 2:
      request.access = FileAccess::ReadWrite;
      break;
    default:
      request.valid = false;
  }
  switch ((mode >> 4) & 0xF) {
    case 0:
    // Zero sharing bits and fmShareExclusive both deny others any access.
    case 1:
      request.sharing = FileSharing::None;
      break;
    case 2:
      request.sharing = FileSharing::Read;
      break;
    case 3:
      request.sharing = FileSharing::Write;
      break;
    case 4:
      request.sharing = FileSharing::ReadWrite;
      break;
    default:
      request.valid = false;
  }
  return request;
}

}  // namespace

void RaiseLastFileMappingError(platform::IFileMapping& os) {
  const uint32_t code = os.LastError();
  // A zero code still raises, with a fixed text, so a caller always leaves by an exception.
  if (code == 0) throw platform::EOSError("A call to an OS function failed", 0);
  throw platform::EOSError(
      platform::Format("System Error.  Code: %d.\r\n%s", {std::to_string(code), os.ErrorText(code)}), code);
}

TMemoryMappedFileStream::TMemoryMappedFileStream(const std::string& fileName, const std::string& mappingName,
                                                 uint16_t mode)
    : fileName_(fileName), mappingName_(mappingName), mode_(mode), os_(platform::FileMapping()) {
  const OpenRequest request = RequestOf(mode);
  // An invalid request never calls the service; the handle stays invalid and leads to the open
  // error.
  if (request.valid) fileHandle_ = os_.OpenFile(fileName, request.access, request.sharing, request.create);
  if (fileHandle_ == platform::kInvalidOsHandle) {
    if (request.create) throw platform::EFCreateError(platform::Format("Cannot create file %s", {fileName}));
    throw platform::EFOpenError(platform::Format("Cannot open file %s", {fileName}));
  }
  fileSize_ = static_cast<int64_t>(os_.FileSize(fileHandle_));
  // MapFile can raise after the mapping object exists but before a view does. The handler releases
  // whatever part was made and closes the file, because the destructor never runs for an object
  // whose constructor raised.
  try {
    MapFile();
  } catch (...) {
    UnmapFile();
    os_.CloseFile(fileHandle_);
    throw;
  }
}

TMemoryMappedFileStream::~TMemoryMappedFileStream() {
  UnmapFile();
  os_.CloseFile(fileHandle_);
}

bool TMemoryMappedFileStream::Writable() const {
  // fmCreate is tested first because its access bits would read as 3.
  return mode_ == fmCreate || (mode_ & 0x3) != 0;
}

void TMemoryMappedFileStream::MapFile() {
  // An empty file is left unmapped, with Memory() null and size 0; the first write that grows it
  // maps it through SetSize.
  if (fileSize_ <= 0) return;
  mappingHandle_ = os_.CreateMapping(fileHandle_, Writable(), static_cast<uint64_t>(fileSize_), mappingName_);
  if (mappingHandle_ == platform::kInvalidOsHandle) RaiseLastFileMappingError(os_);
  MapView();
}

void TMemoryMappedFileStream::MapView() {
  void* view = os_.MapView(mappingHandle_, Writable());
  if (view == nullptr) RaiseLastFileMappingError(os_);
  SetPointer(static_cast<char*>(view), fileSize_);
}

void TMemoryMappedFileStream::UnmapFile() {
  // The view is unmapped before the mapping object it belongs to. Both are cleared, so a second
  // call does nothing.
  if (Memory() != nullptr) os_.UnmapView(MutableMemory());
  SetPointer(nullptr, 0);
  if (mappingHandle_ != platform::kInvalidOsHandle) os_.CloseMapping(mappingHandle_);
  mappingHandle_ = platform::kInvalidOsHandle;
}

void TMemoryMappedFileStream::SetSize(int64_t newSize) {
  UnmapFile();
  // On failure fileSize_ is reread from the file so that it matches the file's actual size, and
  // the stream stays unmapped when the error raises.
  if (newSize < 0 || !os_.SetFileSize(fileHandle_, static_cast<uint64_t>(newSize))) {
    fileSize_ = static_cast<int64_t>(os_.FileSize(fileHandle_));
    RaiseLastFileMappingError(os_);
  }
  fileSize_ = newSize;
  MapFile();
}

int64_t TMemoryMappedFileStream::Write(const void* buffer, int64_t count) {
  // Nothing is written for a read-only stream, a negative position or count, or a count of 0 at
  // position 0.
  if (!Writable() || position_ < 0 || count < 0 || position_ + count <= 0) return 0;
  // Example: with size 10, position 8 and count 5, the file grows to 13 before the copy. A
  // position past the end grows the file over the gap as well.
  if (position_ + count > Size()) SetSize(position_ + count);
  std::memcpy(MutableMemory() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

}  // namespace qbcd
