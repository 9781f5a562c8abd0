// The registry object of the registry helpers: the platform's registry class plus the choice of the
// 32-bit or 64-bit registry view, and value access by data kind.
#pragma once

#include <cstdint>
#include <string>

#include "creator/registry/registry_class.h"

// The one-byte code for the type of a value.
using TRegDataKind = uint8_t;

constexpr TRegDataKind rdkUnknown = 0;
constexpr TRegDataKind rdkNone = 1;
constexpr TRegDataKind rdkString = 2;
constexpr TRegDataKind rdkExpandString = 3;
constexpr TRegDataKind rdkBinary = 4;
constexpr TRegDataKind rdkInteger = 5;
constexpr TRegDataKind rdkIntegerLittleEndian = 6;
constexpr TRegDataKind rdkIntegerBigEndian = 7;
constexpr TRegDataKind rdkLink = 8;
constexpr TRegDataKind rdkMultiString = 9;
constexpr TRegDataKind rdkResourceList = 10;
constexpr TRegDataKind rdkFullResourceDescriptor = 11;
constexpr TRegDataKind rdkResourceRequirementsList = 12;
constexpr TRegDataKind rdkInt64 = 13;
constexpr TRegDataKind rdkInt64LittleEndian = 14;
constexpr TRegDataKind rdkIntegerSecondCode = 15;

// The Windows type a kind is stored as (REG_NONE for a code outside the table).
uint32_t WindowsTypeOfKind(TRegDataKind Kind);
// The kind a Windows type is read as; 0 for a type outside the table. Never 6, 14 or 15.
TRegDataKind KindOfWindowsType(uint32_t Type);

class TMyRegistry : public TRegistry {
 public:
  TMyRegistry();

  uint8_t Bits() const { return bits_; }
  // 32 or 64; any other value raises "Windows Registry only supported with 32 or 64 bits!" and
  // changes nothing.
  virtual void SetBits(uint8_t B);

  bool OpenKey(const std::string& Key, bool CanCreate) override;
  // Tries KEY_READ, then 0x20009, then KEY_QUERY_VALUE, until one opens the key or the key turns out
  // missing; the access mask is the same afterwards.
  bool OpenKeyReadOnly(const std::string& Key);
  // Whether Key can be opened for reading; the open key does not change.
  bool KeyExists(const std::string& Key);
  // The value's kind, 0 when it cannot be queried.
  TRegDataKind GetDataKind(const std::string& Name);
  // Text up to the first NUL; empty when the value does not exist.
  std::string ReadStringEx(const std::string& Name);
  // The items of a REG_MULTI_SZ value, each followed by CR LF; raises "Invalid data type for '%s'"
  // for another type.
  std::string ReadMultiString(const std::string& Name);
  // Reads at most Size bytes; Kind becomes the value's kind unless a typed read (0, 2-5) was asked.
  int ReadDataEx(const std::string& Name, void* Buffer, TRegDataKind& Kind, int Size);
  void WriteStringEx(const std::string& Name, const std::string& Text, TRegDataKind Kind);
  // CR LF separates the items.
  void WriteMultiString(const std::string& Name, const std::string& Text);
  void WriteDataEx(const std::string& Name, const void* Buffer, TRegDataKind Kind, int Size);

 private:
  uint32_t AccessForBits(uint32_t Access) const;
  // A read mask with the WOW64 bits of the access mask, and the 64-bit view when Bits is 64.
  uint32_t ReadMask(uint32_t Mask) const;

  uint8_t bits_ = 32;
};
