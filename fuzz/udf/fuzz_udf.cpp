// libFuzzer target for the UDF tree walk of Windows installation media: whatever the medium holds,
// the walk ends (with the files or a refusal) without fault, and every path it writes to stays
// below the folder it writes into.
//
// An input is a sparse image, as a UDF volume is mostly zeros: a little-endian u32 block count,
// then records of a u32 byte offset, a u16 length and that many bytes laid at the offset. So the
// fuzzer's changes land on descriptors, not on the zeros between them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "kit/import/udf_medium.h"
#include "kit/tool/tool.h"

namespace {

// Large enough for a volume's anchor at block 256 and the descriptors after it.
constexpr uint32_t kMostBlocks = 1024;

uint32_t Little(const uint8_t* bytes, size_t count) {
  uint32_t value = 0;
  for (size_t i = count; i > 0; --i) value = (value << 8) | bytes[i - 1];
  return value;
}

class SparseImage : public kit_import::BlockSource {
 public:
  SparseImage(const uint8_t* data, size_t size) {
    if (size < 4) return;
    const uint32_t blocks = std::min(Little(data, 4), kMostBlocks);
    image_.assign(size_t{blocks} * kBlockSize, 0);
    for (size_t at = 4; at + 6 <= size;) {
      const uint32_t offset = Little(data + at, 4);
      const size_t length = std::min<size_t>(Little(data + at + 4, 2), size - at - 6);
      at += 6;
      if (offset < image_.size())
        std::memcpy(image_.data() + offset, data + at, std::min(length, image_.size() - offset));
      at += length;
    }
  }
  uint32_t Read(uint32_t lba, void* buffer, uint32_t count) override {
    if (lba >= Blocks()) return 0;
    count = static_cast<uint32_t>(std::min<uint64_t>(count, Blocks() - lba));
    std::memcpy(buffer, image_.data() + size_t{lba} * kBlockSize, size_t{count} * kBlockSize);
    return count;
  }
  uint64_t Blocks() const override { return image_.size() / kBlockSize; }

 private:
  std::vector<char> image_;
};

// A path the walk names must never climb out of the folder it is written below.
void CheckPath(const std::string& path) {
  if (path.empty() || path.front() == '/' || path.back() == '/' || path.find('\\') != std::string::npos) std::abort();
  size_t start = 0;
  while (start <= path.size()) {
    const size_t end = std::min(path.find('/', start), path.size());
    const std::string component = path.substr(start, end - start);
    if (component.empty() || component == "." || component == "..") std::abort();
    start = end + 1;
  }
}

class CheckingTarget : public kit_import::ExtractTarget {
 public:
  void AddFolder(const std::string& path) override { CheckPath(path); }
  std::function<void(const char*, size_t)> AddFile(const std::string& path) override {
    CheckPath(path);
    return [](const char* data, size_t size) {
      if (size > 0 && data == nullptr) std::abort();
    };
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SparseImage image(data, size);
  if (!kit_import::HasUdfMarks(image)) return 0;
  CheckingTarget target;
  try {
    kit_import::ExtractUdfMediumFiles(image, "medium.iso", target, [](const std::string&) {});
  } catch (const kit_import::Refusal&) {
  }
  return 0;
}
