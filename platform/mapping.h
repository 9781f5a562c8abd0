// File-mapping service of the platform: open a file with Windows access and sharing rules, size it,
// read it, and map a view of it into memory (CreateFile, ReadFile, CreateFileMapping, MapViewOfFile
// and their kin).
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// An open file or a mapping object; kInvalidOsHandle when a call failed.
using OsHandle = std::intptr_t;
constexpr OsHandle kInvalidOsHandle = -1;

enum class FileAccess : uint8_t { Read, Write, ReadWrite };
// What other openers of the same file may do while it stays open.
enum class FileSharing : uint8_t { None, Read, Write, ReadWrite };

class IFileMapping {
 public:
  virtual ~IFileMapping() = default;

  // Opens an existing file (Create false) or creates an empty one replacing any existing file
  // (Create true). Path is a Windows path. Fails when the file is missing, access is refused or
  // another opener's sharing does not allow Access, or this Sharing does not allow an access that
  // another opener holds. Answers the handle or kInvalidOsHandle (with LastError set).
  virtual OsHandle OpenFile(const std::string& path, FileAccess access, FileSharing sharing, bool create) = 0;
  // The size of the open file in bytes.
  virtual uint64_t FileSize(OsHandle file) = 0;
  // Sets the end of the file at Size, growing (with zeros) or cutting it; true on success.
  virtual bool SetFileSize(OsHandle file, uint64_t size) = 0;
  virtual void CloseFile(OsHandle file) = 0;
  // Reads the open file from its start into Buffer (ReadFile after setting the file pointer to 0):
  // Size bytes, fewer only when the file ends before. Answers the number of bytes read, or -1 (with
  // LastError set) when the file cannot be read, e.g. when it was opened for writing only.
  virtual int64_t ReadFromStart(OsHandle file, void* buffer, uint64_t size) = 0;

  // A mapping object over the whole file, Size bytes long (Size above 0), writable or read-only;
  // Name is the object's name or empty for an unnamed one. kInvalidOsHandle on failure.
  virtual OsHandle CreateMapping(OsHandle file, bool writable, uint64_t size, const std::string& name) = 0;
  // A view of the whole mapping from offset 0; nullptr on failure. Writable views can be read too.
  virtual void* MapView(OsHandle mapping, bool writable) = 0;
  virtual void UnmapView(void* view) = 0;
  virtual void CloseMapping(OsHandle mapping) = 0;

  // The Windows error code of the last failed call of this service on this thread (0 when none),
  // and the system's text for a code (FormatMessage).
  virtual uint32_t LastError() = 0;
  virtual std::string ErrorText(uint32_t code) = 0;
};

// The implementation of this build (posix/ or win32/), made on first use.
IFileMapping& DefaultFileMapping();

// The replacement put in place by ScopedFileMappingOverride, or nullptr.
inline IFileMapping*& FileMappingOverride() {
  static IFileMapping* replacement = nullptr;
  return replacement;
}

// The current implementation: the default, or a replacement that a test put in place.
inline IFileMapping& FileMapping() {
  IFileMapping* replacement = FileMappingOverride();
  return replacement != nullptr ? *replacement : DefaultFileMapping();
}

// Puts a replacement in place for its lifetime (fault injection); restores the previous one after.
// The replacement is not owned.
class ScopedFileMappingOverride {
 public:
  explicit ScopedFileMappingOverride(IFileMapping& replacement) : previous_(FileMappingOverride()) {
    FileMappingOverride() = &replacement;
  }
  ~ScopedFileMappingOverride() { FileMappingOverride() = previous_; }
  ScopedFileMappingOverride(const ScopedFileMappingOverride&) = delete;
  ScopedFileMappingOverride& operator=(const ScopedFileMappingOverride&) = delete;

 private:
  IFileMapping* previous_;
};

}  // namespace platform
