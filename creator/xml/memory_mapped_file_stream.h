// A stream whose memory is a view of a whole file mapped into the address space: reading works in
// place, writing past the end grows the file and maps it again.
#pragma once

#include <cstdint>
#include <string>

#include "creator/xml/streams.h"
#include "platform/mapping.h"

namespace qbcd {

// The open mode that creates a new empty file, replacing any existing one.
constexpr uint16_t fmCreate = 0xFFFF;
// Bits 0-1 of other modes: the access.
constexpr uint16_t fmOpenRead = 0x0000;
constexpr uint16_t fmOpenWrite = 0x0001;
constexpr uint16_t fmOpenReadWrite = 0x0002;
// Bits 4-7: what others may do.
constexpr uint16_t fmShareExclusive = 0x0010;
constexpr uint16_t fmShareDenyWrite = 0x0020;
constexpr uint16_t fmShareDenyRead = 0x0030;
constexpr uint16_t fmShareDenyNone = 0x0040;

// Raises EOSError with the code and the system's text of the last failed call of the service.
[[noreturn]] void RaiseLastFileMappingError(platform::IFileMapping& os);

class TMemoryMappedFileStream : public TCustomMemoryStream {
 public:
  // Opens or creates FileName (a Windows path) as Mode says and maps it. Raises EFCreateError or
  // EFOpenError when the file cannot be had, EOSError when it cannot be mapped; nothing stays open.
  TMemoryMappedFileStream(const std::string& fileName, const std::string& mappingName, uint16_t mode);
  ~TMemoryMappedFileStream() override;
  TMemoryMappedFileStream(const TMemoryMappedFileStream&) = delete;
  TMemoryMappedFileStream& operator=(const TMemoryMappedFileStream&) = delete;

  // Resizes the file and maps it again; the position stays.
  void SetSize(int64_t newSize) override;
  // Grows the file when the bytes pass its end. A stream opened without write access writes nothing.
  int64_t Write(const void* buffer, int64_t count) override;

  const std::string& FileName() const { return fileName_; }
  const std::string& MappingName() const { return mappingName_; }
  uint16_t Mode() const { return mode_; }
  bool HasMapping() const { return mappingHandle_ != platform::kInvalidOsHandle; }

 protected:
  void MapFile();
  void MapView();
  void UnmapFile();

 private:
  bool Writable() const;

  std::string fileName_;
  std::string mappingName_;
  platform::OsHandle fileHandle_ = platform::kInvalidOsHandle;
  uint16_t mode_;
  platform::OsHandle mappingHandle_ = platform::kInvalidOsHandle;
  platform::IFileMapping& os_;
  int64_t fileSize_ = 0;
};

}  // namespace qbcd
