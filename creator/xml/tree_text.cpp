/*
 * Stores each tree text in one tagged word: the low bits of an aligned pointer tell whether it
 * points at text kept in the load's pool or at a heap object the word owns, and TreeString keeps
 * its owner's flag in one more bit. A kept text becomes an owned string or line list only when a
 * caller asks for a reference (String, Lines), which is why those words are mutable. Reset and the
 * destructors free only owned storage; kept and pooled texts are never deleted here.
 */
#include "creator/xml/tree_text.h"

#include <utility>

#include "base/text_rules.h"

namespace qbcd::xml_detail {
namespace {

const std::string& EmptyString() {
  static const std::string empty;
  return empty;
}

KeptText KeptAt(std::uintptr_t bits) {
  return KeptText(reinterpret_cast<const char*>(bits));
}

}  // namespace

std::string_view TreeString::View() const {
  if (Empty()) return {};
  if ((bits_ & kKept) != 0) return KeptAt(bits_ & kPointer).View();
  return *Own();
}

const std::string& TreeString::String() const {
  if (Empty()) return EmptyString();
  if ((bits_ & kKept) != 0) {
    // The new pointer is aligned, so the kept bit disappears; the owner's flag bit is carried
    // over.
    auto* own = new std::string(View());
    bits_ = reinterpret_cast<std::uintptr_t>(own) | (bits_ & kFlag);
  }
  return *Own();
}

void TreeString::Assign(std::string text) {
  if (text.empty()) return Reset();
  // An owned string is reused in place; a kept text or none gets a new heap string, leaving the
  // pool's text untouched.
  if (!Empty() && (bits_ & kKept) == 0) {
    *Own() = std::move(text);
    return;
  }
  auto* own = new std::string(std::move(text));
  bits_ = reinterpret_cast<std::uintptr_t>(own) | (bits_ & kFlag);
}

void TreeString::Keep(KeptText text) {
  // Reset keeps the flag bit, so OR-ing in the pointer preserves it.
  Reset();
  if (!text.Empty()) bits_ |= reinterpret_cast<std::uintptr_t>(text.Start()) | kKept;
}

void TreeString::Reset() noexcept {
  if (!Empty() && (bits_ & kKept) == 0) delete Own();
  bits_ &= kFlag;
}

TreeName::~TreeName() {
  if ((bits_ & kOwned) != 0) delete Own();
}

const std::string& TreeName::Get() const {
  if (bits_ == 0) return EmptyString();
  return *Own();
}

void TreeName::Share(const std::string& pooled) {
  TreeName shared;
  // A pooled name has no owned bit, so it is never deleted; the swap hands any owned string to the
  // temporary, which frees it.
  shared.bits_ = reinterpret_cast<std::uintptr_t>(&pooled);
  Swap(shared);
}

void TreeName::Assign(std::string_view name) {
  if ((bits_ & kOwned) != 0) {
    Own()->assign(name);
    return;
  }
  bits_ = reinterpret_cast<std::uintptr_t>(new std::string(name)) | kOwned;
}

TreeLines::TreeLines(KeptText text) : bits_(reinterpret_cast<std::uintptr_t>(text.Start()) | kKept) {}

TreeLines::TreeLines(std::vector<std::string> lines)
    : bits_(reinterpret_cast<std::uintptr_t>(new LineList(std::move(lines)))) {}

TreeLines& TreeLines::operator=(TreeLines&& other) noexcept {
  if (this != &other) {
    // The old value moves into a local and is freed at the end of this block.
    TreeLines old(std::move(*this));
    bits_ = std::exchange(other.bits_, 0);
  }
  return *this;
}

TreeLines::~TreeLines() {
  if ((bits_ & kKept) == 0) delete Own();
}

const std::vector<std::string>& TreeLines::Lines() const {
  if ((bits_ & kKept) != 0) bits_ = reinterpret_cast<std::uintptr_t>(new LineList(CopyLines()));
  return *Own();
}

std::vector<std::string> TreeLines::CopyLines() const {
  if ((bits_ & kKept) != 0) return text_rules::SplitLines(KeptAt(bits_ & ~kKept).View());
  return *Own();
}

}  // namespace qbcd::xml_detail
