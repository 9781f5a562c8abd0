/*
 * TCustomMemoryStream reads and seeks over a block set through SetPointer; TMemoryStream owns its
 * bytes in a string, grows it on writes and re-points the base after each resize.
 */
#include "creator/xml/streams.h"

#include <algorithm>
#include <cstring>

namespace qbcd {

int64_t TCustomMemoryStream::Read(void* buffer, int64_t count) {
  // Seek does not clamp, so a position before the start or past the end reads nothing.
  if (position_ < 0 || count <= 0 || position_ >= size_) return 0;
  const int64_t available = std::min(count, size_ - position_);
  std::memcpy(buffer, memory_ + position_, static_cast<size_t>(available));
  position_ += available;
  return available;
}

int64_t TCustomMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  switch (origin) {
    case TSeekOrigin::soBeginning:
      position_ = offset;
      break;
    case TSeekOrigin::soCurrent:
      position_ += offset;
      break;
    case TSeekOrigin::soEnd:
      position_ = size_ + offset;
      break;
  }
  return position_;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (position_ < 0 || count < 0 || position_ + count <= 0) return 0;
  if (position_ + count > Size()) SetSize(position_ + count);
  std::memcpy(MutableMemory() + position_, buffer, static_cast<size_t>(count));
  position_ += count;
  return count;
}

void TMemoryStream::SetSize(int64_t newSize) {
  // Resizing may move the bytes and fills new ones with zeros, so a write past the end leaves a
  // zero gap.
  data_.resize(static_cast<size_t>(std::max<int64_t>(newSize, 0)));
  SetPointer(data_.data(), static_cast<int64_t>(data_.size()));
}

}  // namespace qbcd
