// File mapping on the Windows API: CreateFileW with the path widened at the call, the file's size
// and end, ReadFile from its start, CreateFileMappingA and its views.
#include "platform/mapping.h"

#include <algorithm>

#include "platform/win32/text.h"

namespace platform {
namespace {

// Kept per thread, so LastError answers the failure of the calling thread even though every caller
// shares the one mapping object.
thread_local uint32_t lastError = 0;
// Largest piece for one ReadFile, 1 << 30 bytes, well inside its 32-bit count.
constexpr uint64_t kLargestRead = uint64_t{1} << 30;

DWORD DesiredAccess(FileAccess access) {
  switch (access) {
    case FileAccess::Read:
      return GENERIC_READ;
    case FileAccess::Write:
      return GENERIC_WRITE;
    // Every access other than Read and Write asks for both rights.
    default:
      return GENERIC_READ | GENERIC_WRITE;
  }
}

DWORD ShareMode(FileSharing sharing) {
  switch (sharing) {
    case FileSharing::Read:
      return FILE_SHARE_READ;
    case FileSharing::Write:
      return FILE_SHARE_WRITE;
    case FileSharing::ReadWrite:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    // Other sharing values give share mode 0: no other opener may use the file while this handle
    // is open.
    default:
      return 0;
  }
}

HANDLE HandleOf(OsHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// Records the system's code of the call that just failed.
void RecordFailure() {
  lastError = GetLastError();
}

// Strips the trailing CR, LF and spaces that FormatMessageA leaves at the end of a system text.
std::string WithoutTrailingBlanks(std::string text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

class Win32FileMapping final : public IFileMapping {
 public:
  OsHandle OpenFile(const std::string& path, FileAccess access, FileSharing sharing, bool create) override {
    // Create chooses CREATE_ALWAYS, which empties an existing file, over OPEN_EXISTING, which
    // fails on a missing one.
    HANDLE file = CreateFileW(Widen(path).c_str(), DesiredAccess(access), ShareMode(sharing), nullptr,
                              create ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      RecordFailure();
      return kInvalidOsHandle;
    }
    return reinterpret_cast<OsHandle>(file);
  }

  uint64_t FileSize(OsHandle file) override {
    LARGE_INTEGER size{};
    if (GetFileSizeEx(HandleOf(file), &size)) return static_cast<uint64_t>(size.QuadPart);
    RecordFailure();
    // A failure answers 0, the same as an empty file.
    return 0;
  }

  bool SetFileSize(OsHandle file, uint64_t size) override {
    LARGE_INTEGER end{};
    // SetEndOfFile cuts or extends the file at the pointer, so the pointer must first reach the
    // new size; it stays there afterwards.
    end.QuadPart = static_cast<LONGLONG>(size);
    if (SetFilePointerEx(HandleOf(file), end, nullptr, FILE_BEGIN) && SetEndOfFile(HandleOf(file))) return true;
    RecordFailure();
    return false;
  }

  void CloseFile(OsHandle file) override { CloseHandle(HandleOf(file)); }

  int64_t ReadFromStart(OsHandle file, void* buffer, uint64_t size) override {
    // Each call starts again at offset 0, wherever earlier calls left the pointer.
    if (!SetFilePointerEx(HandleOf(file), LARGE_INTEGER{}, nullptr, FILE_BEGIN)) {
      RecordFailure();
      return -1;
    }
    auto* bytes = static_cast<char*>(buffer);
    uint64_t done = 0;
    while (done < size) {
      // ReadFile counts in 32 bits.
      const DWORD wanted = static_cast<DWORD>(std::min<uint64_t>(size - done, kLargestRead));
      DWORD read = 0;
      if (!ReadFile(HandleOf(file), bytes + done, wanted, &read, nullptr)) {
        RecordFailure();
        return -1;
      }
      // A read of zero bytes is the end of the file, so the answer may be below Size: a 10-byte
      // file read with Size 16 answers 10.
      if (read == 0) break;
      done += read;
    }
    return static_cast<int64_t>(done);
  }

  OsHandle CreateMapping(OsHandle file, bool writable, uint64_t size, const std::string& name) override {
    // The 64-bit size is passed as high and low halves; a size of 0 maps the file at its current
    // length. An empty name leaves the mapping unnamed.
    HANDLE mapping = CreateFileMappingA(HandleOf(file), nullptr, writable ? PAGE_READWRITE : PAGE_READONLY,
                                        static_cast<DWORD>(size >> 32), static_cast<DWORD>(size),
                                        name.empty() ? nullptr : name.c_str());
    if (mapping == nullptr) {
      RecordFailure();
      return kInvalidOsHandle;
    }
    return reinterpret_cast<OsHandle>(mapping);
  }

  void* MapView(OsHandle mapping, bool writable) override {
    // Offset and length 0 view the whole mapping from its start.
    void* view = MapViewOfFile(HandleOf(mapping), writable ? FILE_MAP_WRITE : FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) RecordFailure();
    return view;
  }

  void UnmapView(void* view) override { UnmapViewOfFile(view); }
  void CloseMapping(OsHandle mapping) override { CloseHandle(HandleOf(mapping)); }

  uint32_t LastError() override { return lastError; }

  std::string ErrorText(uint32_t code) override {
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    // A code the system has no text for answers an empty text.
    if (length == 0 || text == nullptr) return "";
    std::string message(text, length);
    // FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text, so it is freed with
    // LocalFree once copied.
    LocalFree(text);
    return WithoutTrailingBlanks(message);
  }
};

}  // namespace

// One object for the whole program, built on first use.
IFileMapping& DefaultFileMapping() {
  static Win32FileMapping mapping;
  return mapping;
}

}  // namespace platform
