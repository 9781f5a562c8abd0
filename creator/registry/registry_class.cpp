/*
 * Keeps at most one open key over a root key. OpenKey resolves a path against the open key or the
 * root and opens or creates it through platform::Registry() with the access mask. It then replaces
 * the open key with the result and builds the new path from the old one. Value reads and writes
 * all go to the open key: QueryValue fetches the type and the bytes as a string, and GetDataSize
 * and GetData measure and copy from that string. Changing the root or destroying the object closes
 * the open key.
 */
#include "creator/registry/registry_class.h"

#include <cstring>

#include "platform/exception.h"
#include "platform/platform.h"

TRegistry::TRegistry() : rootKey_(platform::kHkeyCurrentUser), access_(platform::kKeyAllAccess) {}

TRegistry::~TRegistry() {
  CloseKey();
}

void TRegistry::SetRootKey(platform::HKEY Value) {
  // The same root keeps the open key; a different root first closes the open key, which belonged
  // to the old root.
  if (rootKey_ == Value) return;
  CloseKey();
  rootKey_ = Value;
}

void TRegistry::CloseKey() {
  if (currentKey_ == 0) return;
  platform::Registry().CloseKey(currentKey_);
  currentKey_ = 0;
  currentPath_.clear();
}

void TRegistry::ChangeKey(platform::HKEY Value, const std::string& Path) {
  CloseKey();
  currentKey_ = Value;
  currentPath_ = Path;
}

TRegistry::BaseAndPath TRegistry::Split(const std::string& Key) const {
  // An empty Key counts as relative, so OpenKey("") reopens the open key's base, or the root when
  // none is open. "App" resolves against the open key; "\App" resolves against the root with its
  // backslash stripped.
  const bool relative = Key.empty() || Key[0] != '\\';
  return {relative && currentKey_ != 0 ? currentKey_ : rootKey_, relative ? Key : Key.substr(1), relative};
}

bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
  const BaseAndPath where = Split(Key);
  platform::HKEY opened = 0;
  auto& registry = platform::Registry();
  // Creation is skipped for an empty path. A failure leaves the former key open and keeps its code
  // in lastOpenError_.
  lastOpenError_ = CanCreate && !where.Path.empty() ? registry.CreateKey(where.Base, where.Path, access_, opened)
                                                    : registry.OpenKey(where.Base, where.Path, access_, opened);
  if (lastOpenError_ != 0) return false;
  // The path is built before ChangeKey closes the former key. Example: with "Software" open, a
  // relative "App" gives "Software\App", while an absolute key replaces the path outright.
  ChangeKey(opened, currentKey_ != 0 && where.Relative ? currentPath_ + "\\" + where.Path : where.Path);
  return true;
}

platform::HKEY TRegistry::GetKey(const std::string& Key, uint32_t Mask) const {
  const BaseAndPath where = Split(Key);
  platform::HKEY opened = 0;
  return platform::Registry().OpenKey(where.Base, where.Path, Mask, opened) == 0 ? opened : 0;
}

int32_t TRegistry::QueryValue(const std::string& Name, uint32_t& Type, std::string& Data) const {
  return platform::Registry().QueryValue(currentKey_, Name, Type, Data);
}

int TRegistry::GetDataSize(const std::string& Name) const {
  uint32_t type;
  std::string data;
  return QueryValue(Name, type, data) == 0 ? static_cast<int>(data.size()) : -1;
}

int TRegistry::GetData(const std::string& Name, void* Buffer, int BufSize, uint32_t& Type) const {
  std::string data;
  // Data longer than BufSize raises rather than copying part of it, and so does a negative
  // BufSize.
  if (QueryValue(Name, Type, data) != 0 || BufSize < 0 || data.size() > static_cast<size_t>(BufSize))
    throw platform::ERegistryException(platform::Format("Failed to get data for '%s'", {Name}));
  std::memcpy(Buffer, data.data(), data.size());
  return static_cast<int>(data.size());
}

void TRegistry::PutData(const std::string& Name, const void* Buffer, int BufSize, uint32_t Type) {
  // A BufSize of zero or below stores empty data.
  const std::string data(static_cast<const char*>(Buffer), BufSize > 0 ? static_cast<size_t>(BufSize) : 0);
  if (platform::Registry().SetValue(currentKey_, Name, Type, data) != 0)
    throw platform::ERegistryException(platform::Format("Failed to set data for '%s'", {Name}));
}

void TRegistry::WriteInteger(const std::string& Name, int32_t Value) {
  // The bytes go out least significant first, whatever the host's order, so -1 stores FF FF FF FF.
  const auto bits = static_cast<uint32_t>(Value);
  const unsigned char bytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                  static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
  PutData(Name, bytes, sizeof bytes, platform::kRegDword);
}
