// A file-mapping service for fault injection in the XML library's tests: it delegates to the real
// service but fails the calls it is told to, and counts what is open.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mapping.h"

namespace qbcd_test {

// Every call goes to the service returned by DefaultFileMapping, except those that the public
// flags turn into failures. Tests install it with a ScopedFileMappingOverride and then check that
// both counters are back at zero.
class FailingMapping : public platform::IFileMapping {
 public:
  // The flags can be changed between calls, and each one fails only the call it names, so a test
  // can fault the mapping, the view or the read on its own.
  bool failMapping = false, failView = false, failRead = false;
  // LastError returns this value instead of the real error, so a test chooses the code that ends
  // up in the raised exception.
  uint32_t code = 8;
  // openFiles counts only valid handles, and openMappings counts each CreateMapping that
  // failMapping lets through. Each close decrements its counter, so zero at the end means every
  // open was matched by a close.
  int openFiles = 0, openMappings = 0;

  platform::OsHandle OpenFile(const std::string& path, platform::FileAccess access, platform::FileSharing sharing,
                              bool create) override {
    platform::OsHandle handle = real_.OpenFile(path, access, sharing, create);
    if (handle != platform::kInvalidOsHandle) ++openFiles;
    return handle;
  }
  uint64_t FileSize(platform::OsHandle file) override { return real_.FileSize(file); }
  bool SetFileSize(platform::OsHandle file, uint64_t size) override { return real_.SetFileSize(file, size); }
  void CloseFile(platform::OsHandle file) override {
    --openFiles;
    real_.CloseFile(file);
  }
  int64_t ReadFromStart(platform::OsHandle file, void* buffer, uint64_t size) override {
    // A faulted read returns -1, which is what the real read returns on error (see the FileRead
    // test), so callers take the same error path.
    return failRead ? -1 : real_.ReadFromStart(file, buffer, size);
  }
  platform::OsHandle CreateMapping(platform::OsHandle file, bool writable, uint64_t size,
                                   const std::string& name) override {
    // This returns before the real service is reached, so no mapping exists and openMappings stays
    // as it was.
    if (failMapping) return platform::kInvalidOsHandle;
    ++openMappings;
    return real_.CreateMapping(file, writable, size, name);
  }
  void* MapView(platform::OsHandle mapping, bool writable) override {
    // The mapping itself stays open here, so the caller must still close it, and openMappings
    // shows whether it did.
    return failView ? nullptr : real_.MapView(mapping, writable);
  }
  void UnmapView(void* view) override { real_.UnmapView(view); }
  void CloseMapping(platform::OsHandle mapping) override {
    --openMappings;
    real_.CloseMapping(mapping);
  }
  uint32_t LastError() override { return code; }
  std::string ErrorText(uint32_t error) override { return real_.ErrorText(error); }

 private:
  // This is fixed at construction, and every delegated call goes to it.
  platform::IFileMapping& real_ = platform::DefaultFileMapping();
};

}  // namespace qbcd_test
