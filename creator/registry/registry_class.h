// The platform's registry class the registry helpers build on: a root key, at most one open key with
// its path, and an access mask; keys opened and values read and written through platform::Registry().
#pragma once

#include <cstdint>
#include <string>

#include "platform/registry.h"

class TRegistry {
 public:
  TRegistry();
  virtual ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  platform::HKEY RootKey() const { return rootKey_; }
  // A different root closes the open key first.
  void SetRootKey(platform::HKEY Value);
  platform::HKEY CurrentKey() const { return currentKey_; }
  const std::string& CurrentPath() const { return currentPath_; }
  uint32_t Access() const { return access_; }
  void SetAccess(uint32_t Value) { access_ = Value; }

  void CloseKey();
  // A Key beginning with a backslash is taken from the root key, any other from the open key (or
  // the root when none is open). With CanCreate the key and its missing parents are created.
  virtual bool OpenKey(const std::string& Key, bool CanCreate);
  // The Windows code of the last OpenKey: 0 after a success.
  int32_t LastOpenError() const { return lastOpenError_; }
  // The size of the value's data, -1 when it cannot be queried.
  int GetDataSize(const std::string& Name) const;
  void WriteInteger(const std::string& Name, int32_t Value);

 protected:
  // The value's Windows type and data from the open key; a Windows error code on failure.
  int32_t QueryValue(const std::string& Name, uint32_t& Type, std::string& Data) const;
  // Typed read and write; raise ERegistryException "Failed to get data for '%s'" / "Failed to set
  // data for '%s'". GetData answers the number of bytes read into Buffer (at most BufSize).
  int GetData(const std::string& Name, void* Buffer, int BufSize, uint32_t& Type) const;
  void PutData(const std::string& Name, const void* Buffer, int BufSize, uint32_t Type);
  // Opens Key as OpenKey would, with the given mask, without changing the open key; 0 on failure.
  platform::HKEY GetKey(const std::string& Key, uint32_t Mask) const;

 private:
  struct BaseAndPath {
    platform::HKEY Base;
    std::string Path;
    bool Relative;
  };
  BaseAndPath Split(const std::string& Key) const;
  void ChangeKey(platform::HKEY Value, const std::string& Path);

  platform::HKEY rootKey_;
  platform::HKEY currentKey_ = 0;
  std::string currentPath_;
  uint32_t access_;
  int32_t lastOpenError_ = 0;
};
