// The registry of the simulated machine on its hive files: HKLM\SYSTEM, HKLM\SOFTWARE and HKU\.DEFAULT
// from C:\Windows\System32\config, HKCU from the user's NTUSER.DAT, HKCR as HKLM\SOFTWARE\Classes,
// hives loaded below HKLM or HKU, the 32-bit view of a 64-bit machine, and Windows' error codes.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "machine/hive_file.h"
#include "machine/layout.h"
#include "machine/machine.h"
#include "platform/registry.h"

namespace platform {

class HiveRegistry final : public IRegistry {
 public:
  explicit HiveRegistry(Machine machine);
  // Writes the changes still pending, as Windows does when the process ends.
  ~HiveRegistry() override;

  int32_t OpenKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY& result) override;
  int32_t CreateKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY& result) override;
  int32_t QueryValue(HKEY key, const std::string& name, uint32_t& type, std::string& data) override;
  int32_t SetValue(HKEY key, const std::string& name, uint32_t type, const std::string& data) override;
  int32_t CloseKey(HKEY key) override;
  int32_t EnableRestorePrivilege() override;
  int32_t LoadKey(HKEY root, const std::string& subKey, const std::string& fileName) override;
  int32_t UnLoadKey(HKEY root, const std::string& subKey) override;

 private:
  // A key as the caller names it: a predefined root and the components below it.
  struct KeyPath {
    HKEY Root = 0;
    std::vector<std::string> Components;
  };
  // Where a key lives: a hive and the path inside it. No hive: the top level of HKLM or HKU, which
  // holds nothing but hives.
  struct Location {
    HiveFile* Hive = nullptr;
    std::vector<std::string> Path;
  };
  struct OpenedKey {
    KeyPath Logical;
    uint32_t Access = 0;
    Location Where;
    HiveNode Node = 0;
    uint64_t Generation = 0;
    bool Wrote = false;
  };
  struct LoadedHive {
    HKEY Root;
    std::string Name;
    std::unique_ptr<HiveFile> Hive;
  };

  int32_t Open(HKEY parent, const std::string& subKey, uint32_t access, bool create, HKEY& result);
  int32_t LogicalPath(HKEY parent, const std::string& subKey, KeyPath& path) const;
  int32_t Locate(const KeyPath& path, uint32_t access, Location& where);
  int32_t LocateInHive(HiveFile* hive, const std::string& hiveName, std::vector<std::string> rest, uint32_t access,
                       Location& where) const;
  int32_t CurrentControlSet(const HiveFile& system, std::string& name) const;
  int32_t MachineHive(const std::string& windowsPath, HiveFile*& hive);
  HiveFile* LoadedNamed(HKEY root, const std::string& name) const;
  bool NamesTopLevelKey(HKEY root, const std::string& name) const;
  bool FileInUse(const std::string& nativePath) const;
  bool MayWrite(const KeyPath& path) const;
  int32_t Attach(HKEY key, OpenedKey& root, OpenedKey*& opened);
  int32_t CurrentNode(OpenedKey& opened) const;
  void CommitAll();

  Machine machine_;
  // The machine's hive files never change while the registry lives: listed once, not per call.
  const std::vector<MachineHiveFile> hiveFiles_;
  std::mutex mutex_;
  std::map<std::string, std::unique_ptr<HiveFile>> machineHives_;
  std::vector<LoadedHive> loaded_;
  std::map<HKEY, OpenedKey> opened_;
  HKEY nextHandle_ = 0x100;
  bool restorePrivilege_ = false;
};

}  // namespace platform
