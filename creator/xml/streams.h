// Byte streams of the XML library: the abstract stream, a stream over a caller-supplied memory
// block, and a growing in-memory stream.
#pragma once

#include <cstdint>
#include <string>

namespace qbcd {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to Count bytes; answers the number read.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  // Writes Count bytes; answers the number written.
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  // Moves the position; answers the new one.
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size() const = 0;
  virtual void SetSize(int64_t newSize) = 0;

  int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
  void SetPosition(int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
};

// Reading and seeking over a memory block that a derived class supplies.
class TCustomMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() const override { return size_; }
  const char* Memory() const { return memory_; }

 protected:
  void SetPointer(char* memory, int64_t size) {
    memory_ = memory;
    size_ = size;
  }
  char* MutableMemory() { return memory_; }
  int64_t position_ = 0;

 private:
  char* memory_ = nullptr;
  int64_t size_ = 0;
};

// A memory stream that owns its block and grows as it is written.
class TMemoryStream : public TCustomMemoryStream {
 public:
  int64_t Write(const void* buffer, int64_t count) override;
  void SetSize(int64_t newSize) override;
  // The bytes written, as text.
  std::string DataString() const { return data_; }

 private:
  std::string data_;
};

}  // namespace qbcd
