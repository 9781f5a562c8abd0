/*
 * Extends the registry wrapper with a choice of 32- or 64-bit view, a read-only open that retries
 * with smaller rights, and reads and writes that convert between TRegDataKind values and Windows
 * value types. Each open here goes through AccessForBits or ReadMask, so the WOW64 view flag
 * follows bits_. Multi-string values travel as one text with CR LF after each item, while the
 * registry holds them zero-separated.
 */
#include "creator/registry/my_registry.h"

#include <iterator>
#include <vector>

#include "platform/exception.h"
#include "platform/platform.h"
#include "platform/winerror.h"

namespace {

// Indexed by the kind's numeric value. Several kinds share one stored type, so KindOfWindowsType
// cannot always give back the kind that was written.
constexpr uint32_t kStoredTypeOfKind[] = {
    platform::kRegNone,
    platform::kRegNone,
    platform::kRegSz,
    platform::kRegExpandSz,
    platform::kRegBinary,
    platform::kRegDword,
    platform::kRegDword,
    platform::kRegDwordBigEndian,
    platform::kRegLink,
    platform::kRegMultiSz,
    platform::kRegResourceList,
    platform::kRegFullResourceDescriptor,
    platform::kRegResourceRequirementsList,
    platform::kRegQword,
    platform::kRegQword,
    platform::kRegDword,
};

// Kinds read through the platform's typed read: the requested kind is kept.
bool IsTypedReadKind(TRegDataKind Kind) {
  // Depends on the enum's declaration order for the range from rdkString to rdkInteger.
  return Kind == rdkUnknown || (Kind >= rdkString && Kind <= rdkInteger);
}

// OpenKeyReadOnly tries these in order, from full read rights down to querying values only.
constexpr uint32_t kReadMasks[] = {
    platform::kKeyRead, platform::kStandardRightsRead | platform::kKeyQueryValue | platform::kKeyEnumerateSubKeys,
    platform::kKeyQueryValue};

}  // namespace

uint32_t WindowsTypeOfKind(TRegDataKind Kind) {
  // A kind outside the table is stored as REG_NONE.
  return Kind < std::size(kStoredTypeOfKind) ? kStoredTypeOfKind[Kind] : platform::kRegNone;
}

TRegDataKind KindOfWindowsType(uint32_t Type) {
  switch (Type) {
    case platform::kRegNone:
      return rdkNone;
    case platform::kRegSz:
      return rdkString;
    case platform::kRegExpandSz:
      return rdkExpandString;
    case platform::kRegBinary:
      return rdkBinary;
    case platform::kRegDword:
      return rdkInteger;
    case platform::kRegDwordBigEndian:
      return rdkIntegerBigEndian;
    case platform::kRegLink:
      return rdkLink;
    case platform::kRegMultiSz:
      return rdkMultiString;
    case platform::kRegResourceList:
      return rdkResourceList;
    case platform::kRegFullResourceDescriptor:
      return rdkFullResourceDescriptor;
    case platform::kRegResourceRequirementsList:
      return rdkResourceRequirementsList;
    case platform::kRegQword:
      return rdkInt64;
    default:
      // Any other type reads as rdkUnknown.
      return rdkUnknown;
  }
}

TMyRegistry::TMyRegistry() = default;

uint32_t TMyRegistry::AccessForBits(uint32_t Access) const {
  // For 64 bits, the 32-bit view flag is cleared and the 64-bit one is set. For 32 bits, only the
  // 64-bit flag is cleared, which leaves any 32-bit flag as it was.
  return bits_ == 64 ? (Access & ~platform::kKeyWow64_32Key) | platform::kKeyWow64_64Key
                     : Access & ~platform::kKeyWow64_64Key;
}

void TMyRegistry::SetBits(uint8_t B) {
  // Any width other than 32 or 64 raises before any state changes.
  if (B != 32 && B != 64) throw platform::Exception("Windows Registry only supported with 32 or 64 bits!");
  bits_ = B;
  // The stored access is rewritten at once, so the next open uses the new view.
  SetAccess(AccessForBits(Access()));
}

bool TMyRegistry::OpenKey(const std::string& Key, bool CanCreate) {
  // Re-applies the view in case Access was changed after SetBits.
  SetAccess(AccessForBits(Access()));
  return TRegistry::OpenKey(Key, CanCreate);
}

uint32_t TMyRegistry::ReadMask(uint32_t Mask) const {
  // Keeps whatever WOW64 bits Access already holds and adds the 64-bit flag when bits_ is 64.
  return Mask | (Access() & platform::kKeyWow64Res) | (bits_ == 64 ? platform::kKeyWow64_64Key : 0);
}

bool TMyRegistry::OpenKeyReadOnly(const std::string& Key) {
  const uint32_t saved = Access();
  bool opened = false;
  for (uint32_t mask : kReadMasks) {
    SetAccess(ReadMask(mask));
    opened = TRegistry::OpenKey(Key, false);
    // Restores the caller's access after every attempt, whether or not it opened the key.
    SetAccess(saved);
    // Smaller rights help only a key that refused the larger ones; a missing key is missing for all.
    if (opened || LastOpenError() == platform::kErrorFileNotFound) break;
  }
  return opened;
}

bool TMyRegistry::KeyExists(const std::string& Key) {
  // The middle mask is used only to test for existence, and the handle is closed at once.
  const platform::HKEY key = GetKey(Key, ReadMask(kReadMasks[1]));
  if (key == 0) return false;
  platform::Registry().CloseKey(key);
  return true;
}

TRegDataKind TMyRegistry::GetDataKind(const std::string& Name) {
  uint32_t type;
  std::string data;
  // A missing or unreadable value reads as rdkUnknown, the same as a type that has no kind.
  return QueryValue(Name, type, data) == 0 ? KindOfWindowsType(type) : rdkUnknown;
}

std::string TMyRegistry::ReadStringEx(const std::string& Name) {
  const int size = GetDataSize(Name);
  if (size < 0) return "";
  // The zeroed buffer holds twice the reported size plus one, so a zero always follows the data
  // read.
  std::vector<char> buffer(2 * static_cast<size_t>(size) + 1, '\0');
  TRegDataKind kind = rdkString;
  ReadDataEx(Name, buffer.data(), kind, static_cast<int>(buffer.size()));
  // The text stops at the first zero byte.
  return buffer.data();
}

std::string TMyRegistry::ReadMultiString(const std::string& Name) {
  const int size = GetDataSize(Name);
  // An empty or missing value gives an empty text without a read.
  if (size <= 0) return "";
  std::string text(static_cast<size_t>(size), '\0');
  TRegDataKind kind = rdkMultiString;
  ReadDataEx(Name, text.data(), kind, size);
  if (kind != rdkMultiString)
    throw platform::ERegistryException(platform::Format("Invalid data type for '%s'", {Name}));
  // Walks backwards so that insertions never shift positions still to be visited. Each zero except
  // the last byte becomes CR LF: "a\0b\0\0" turns into "a\r\nb\r\n\0", and the cut below then
  // gives "a\r\nb\r\n".
  for (size_t i = text.size(); i-- > 0;) {
    if (text[i] != '\0' || i == text.size() - 1) continue;
    text[i] = '\r';
    text.insert(i + 1, 1, '\n');
  }
  // Cuts at the first remaining zero, which is the final byte when the data ended with one.
  return text.substr(0, text.find('\0'));
}

int TMyRegistry::ReadDataEx(const std::string& Name, void* Buffer, TRegDataKind& Kind, int Size) {
  uint32_t type;
  const int read = GetData(Name, Buffer, Size, type);
  // A DWORD read under either alternate integer kind keeps the caller's kind. Any other kind
  // outside the typed range is overwritten with the stored type's kind.
  const bool dwordKeepsKind =
      (Kind == rdkIntegerLittleEndian || Kind == rdkIntegerSecondCode) && type == platform::kRegDword;
  if (!IsTypedReadKind(Kind) && !dwordKeepsKind) Kind = KindOfWindowsType(type);
  return read;
}

void TMyRegistry::WriteStringEx(const std::string& Name, const std::string& Text, TRegDataKind Kind) {
  // The size counts the terminating zero, so the zero is written too.
  WriteDataEx(Name, Text.c_str(), Kind, static_cast<int>(Text.size() + 1));
}

void TMyRegistry::WriteMultiString(const std::string& Name, const std::string& Text) {
  std::string items;
  for (size_t i = 0; i < Text.size(); ++i) {
    // Only a CR directly followed by LF separates items, and a lone CR or LF stays as text. For
    // example, "a\r\nb" becomes "a\0b\0".
    const bool lineBreak = Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n';
    items += lineBreak ? '\0' : Text[i];
    if (lineBreak) ++i;
  }
  // A zero ends the last item, and the size passed includes it.
  items += '\0';
  WriteDataEx(Name, items.data(), rdkMultiString, static_cast<int>(items.size()));
}

void TMyRegistry::WriteDataEx(const std::string& Name, const void* Buffer, TRegDataKind Kind, int Size) {
  // The kind is looked up in the table, so kinds that share a Windows type are written
  // identically.
  PutData(Name, Buffer, Size, WindowsTypeOfKind(Kind));
}
