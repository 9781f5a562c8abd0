/*
 * Keeps the simulated machine's registry in hive files. A key given as a predefined root or an
 * open handle plus a subkey becomes a logical path, which is then found either in a machine hive
 * chosen by its root and first component or in a hive loaded with LoadKey. Machine hives open once
 * per Windows path and are refreshed on each later use; an open handle keeps its node with the
 * hive's generation and finds the node again when the generation changes. Changes are written when
 * a handle that wrote is closed, at once through a predefined key, and for every hive when the
 * registry is destroyed.
 */
#include <sys/stat.h>

#include <cstdio>

#include "machine/registry_text.h"
#include "platform/default_services.h"
#include "platform/posix/registry_hives.h"
#include "platform/posix/registry_times.h"
#include "platform/winerror.h"

namespace platform {
namespace {

// Every right that changes a key: set value, create subkey, create link, delete, write DAC/owner.
constexpr uint32_t kWriteRights = 0x0002 | 0x0004 | 0x0020 | 0x10000 | 0x40000 | 0x80000;
constexpr size_t kMaxKeyNameUnits = 255;
constexpr const char* kWow64Node = "Wow6432Node";
// Below HKLM\SOFTWARE\Classes only these trees have a 32-bit twin; the rest is shared by both views.
constexpr const char* kRedirectedClasses[] = {"CLSID", "AppID", "Interface", "TypeLib"};

bool IsPredefined(HKEY key) {
  return key >= kHkeyClassesRoot && key <= kHkeyDynData;
}

bool IsText(uint32_t type) {
  return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// A name is refused when empty, when IsValidName refuses it, when it does not convert to UTF-16,
// or when it holds more than kMaxKeyNameUnits units once converted.
bool IsKeyName(const std::string& name) {
  std::string wide;
  return !name.empty() && IsValidName(name) && AnsiToUtf16(name, wide) && wide.size() / 2 <= kMaxKeyNameUnits;
}

// Components of a key path; one trailing backslash is allowed, as Windows allows it.
int32_t SplitKeyPath(const std::string& subKey, std::vector<std::string>& components) {
  // Components are appended to those already in the vector. "A\B\" gives A and B, an empty subKey
  // or a lone backslash gives none, and "A\\B", with an empty component between, is a bad path
  // name.
  std::string path = subKey;
  if (!path.empty() && path.back() == '\\') path.pop_back();
  if (path.empty()) return kErrorSuccess;
  size_t start = 0;
  while (true) {
    const size_t end = path.find('\\', start);
    std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (name.empty()) return kErrorBadPathname;
    if (!IsKeyName(name)) return kErrorInvalidParameter;
    components.push_back(std::move(name));
    if (end == std::string::npos) return kErrorSuccess;
    start = end + 1;
  }
}

// The 32-bit program's view of a path below HKLM\SOFTWARE on a 64-bit machine.
std::vector<std::string> Redirected32(std::vector<std::string> rest) {
  // For the rest below SOFTWARE, "Foo\Bar" becomes "Wow6432Node\Foo\Bar" and "Classes\CLSID\X"
  // becomes "Classes\Wow6432Node\CLSID\X"; "Classes\.txt" and a path already under Wow6432Node
  // stay as they are.
  if (!rest.empty() && SameName(rest[0], kWow64Node)) return rest;
  if (!rest.empty() && SameName(rest[0], "Classes")) {
    if (rest.size() < 2) return rest;
    // After an insertion the second component is Wow6432Node, which matches no listed name, so at
    // most one node is inserted.
    for (const char* redirected : kRedirectedClasses)
      if (SameName(rest[1], redirected)) rest.insert(rest.begin() + 1, kWow64Node);
    return rest;
  }
  rest.insert(rest.begin(), kWow64Node);
  return rest;
}

bool SameFile(const std::string& left, const std::string& right) {
  // Compares device and inode, so two paths reaching one file through links or other spellings
  // count as the same; a path that cannot be statted never matches.
  struct stat one, other;
  return stat(left.c_str(), &one) == 0 && stat(right.c_str(), &other) == 0 && one.st_dev == other.st_dev &&
         one.st_ino == other.st_ino;
}

// Windows' answer when a hive file cannot be written.
constexpr int32_t kErrorRegistryIoFailed = 1016;

// Writes the hive's changes; in a reproducible build with its key times held to the build's time.
int32_t CommitHive(HiveFile& hive) {
  // Read before Commit, so the key times are clamped only after a commit that had changes to
  // write.
  const bool written = hive.Dirty();
  if (int32_t error = hive.Commit()) return error;
  const std::optional<uint64_t> time = ReproducibleHiveTime();
  if (written && time && !ClampHiveTimes(hive.Path(), *time)) return kErrorRegistryIoFailed;
  return kErrorSuccess;
}

}  // namespace

HiveRegistry::HiveRegistry(Machine machine)
    : machine_(std::move(machine)), hiveFiles_(MachineHiveFiles(machine_.User())) {}

HiveRegistry::~HiveRegistry() {
  CommitAll();
}

void HiveRegistry::CommitAll() {
  // A failed commit is only reported on standard error, since the destructor that calls this has
  // no way to answer it.
  auto commit = [](HiveFile& hive) {
    if (CommitHive(hive) != kErrorSuccess)
      std::fprintf(stderr, "Registry changes could not be written to %s.\n", hive.Path().c_str());
  };
  for (auto& [path, hive] : machineHives_) commit(*hive);
  for (auto& loaded : loaded_) commit(*loaded.Hive);
}

// Predefined roots map to where their keys are kept: HKCR with "CLSID\X" becomes HKLM with
// SOFTWARE, Classes, CLSID, X. An open handle contributes its own logical path, and the split
// subkey is appended to either.
int32_t HiveRegistry::LogicalPath(HKEY parent, const std::string& subKey, KeyPath& path) const {
  std::vector<std::string> components;
  if (int32_t error = SplitKeyPath(subKey, components)) return error;
  if (IsPredefined(parent)) {
    switch (parent) {
      case kHkeyLocalMachine:
      case kHkeyUsers:
      case kHkeyCurrentUser:
        path.Root = parent;
        break;
      case kHkeyClassesRoot:
        path = {kHkeyLocalMachine, {"SOFTWARE", "Classes"}};
        break;
      case kHkeyCurrentConfig:
        path = {kHkeyLocalMachine, {"SYSTEM", "CurrentControlSet", "Hardware Profiles", "Current"}};
        break;
      default:
        return kErrorInvalidHandle;
    }
  } else {
    auto found = opened_.find(parent);
    if (found == opened_.end()) return kErrorInvalidHandle;
    path = found->second.Logical;
  }
  path.Components.insert(path.Components.end(), components.begin(), components.end());
  return kErrorSuccess;
}

// Hives are cached by the Windows path that MachineHiveFiles gives; on first use that path is
// mapped to a native file and opened.
int32_t HiveRegistry::MachineHive(const std::string& windowsPath, HiveFile*& hive) {
  auto found = machineHives_.find(windowsPath);
  if (found == machineHives_.end()) {
    std::string native;
    if (int32_t error = machine_.ToNative(windowsPath, native)) return error;
    std::unique_ptr<HiveFile> file;
    if (int32_t error = HiveFile::Open(native, file)) return error;
    found = machineHives_.emplace(windowsPath, std::move(file)).first;
  } else {
    // Another process (qbcd-machine, a second program) may have written the file since.
    found->second->Refresh();
  }
  hive = found->second.get();
  return kErrorSuccess;
}

HiveFile* HiveRegistry::LoadedNamed(HKEY root, const std::string& name) const {
  for (const auto& loaded : loaded_)
    if (loaded.Root == root && SameName(loaded.Name, name)) return loaded.Hive.get();
  return nullptr;
}

bool HiveRegistry::NamesTopLevelKey(HKEY root, const std::string& name) const {
  for (const auto& file : hiveFiles_)
    if (file.Root == root && SameName(file.Name, name)) return true;
  return LoadedNamed(root, name) != nullptr;
}

int32_t HiveRegistry::CurrentControlSet(const HiveFile& system, std::string& name) const {
  HiveNode select;
  uint32_t type;
  std::string data;
  if (int32_t error = system.FindKey({"Select"}, select)) return error;
  if (int32_t error = system.GetValue(select, "Current", type, data)) return error;
  if (type != kRegDword || data.size() != 4) return kErrorFileNotFound;
  uint32_t current = 0;
  // Current is a little-endian DWORD: the bytes 01 00 00 00 give 1 and the name ControlSet001.
  for (int i = 3; i >= 0; --i) current = (current << 8) | static_cast<unsigned char>(data[i]);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "ControlSet%03u", current);
  name = buffer;
  return kErrorSuccess;
}

int32_t HiveRegistry::LocateInHive(HiveFile* hive, const std::string& hiveName, std::vector<std::string> rest,
                                   uint32_t access, Location& where) const {
  // The 32-bit view applies on a 64-bit machine unless the caller asked for the 64-bit key; on a
  // 32-bit machine nothing is redirected.
  const bool view32 = machine_.Bits() == 64 && (access & kKeyWow64_64Key) == 0;
  if (hiveName == "SOFTWARE" && view32) rest = Redirected32(std::move(rest));
  // CurrentControlSet is replaced in place by the set that Select\Current names, so that value is
  // read again on every locate.
  if (hiveName == "SYSTEM" && !rest.empty() && SameName(rest[0], "CurrentControlSet")) {
    if (int32_t error = CurrentControlSet(*hive, rest[0])) return error;
  }
  where = {hive, std::move(rest)};
  return kErrorSuccess;
}

int32_t HiveRegistry::Locate(const KeyPath& path, uint32_t access, Location& where) {
  const auto& components = path.Components;
  for (const auto& file : hiveFiles_) {
    // An HKCU hive file holds the whole of HKCU, so its path keeps every component; for HKLM and
    // HKU the first component names the hive file and is dropped.
    const bool isRootHive = file.Root == kHkeyCurrentUser && path.Root == kHkeyCurrentUser;
    const bool namesHive =
        !isRootHive && file.Root == path.Root && !components.empty() && SameName(file.Name, components[0]);
    if (!isRootHive && !namesHive) continue;
    HiveFile* hive = nullptr;
    if (int32_t error = MachineHive(file.WindowsPath, hive)) return error;
    std::vector<std::string> rest(components.begin() + (namesHive ? 1 : 0), components.end());
    return LocateInHive(hive, file.Name, std::move(rest), access, where);
  }
  // The top level of HKLM or HKU itself lies in no hive: the location is left empty, and calls on
  // it see no hive.
  if (components.empty()) {
    where = {};
    return kErrorSuccess;
  }
  // A first component naming no machine hive may still name a hive loaded with LoadKey; otherwise
  // the key does not exist.
  HiveFile* loaded = LoadedNamed(path.Root, components[0]);
  if (loaded == nullptr) return kErrorFileNotFound;
  where = {loaded, std::vector<std::string>(components.begin() + 1, components.end())};
  return kErrorSuccess;
}

bool HiveRegistry::MayWrite(const KeyPath& path) const {
  return machine_.Administrator() || path.Root == kHkeyCurrentUser;
}

int32_t HiveRegistry::Open(HKEY parent, const std::string& subKey, uint32_t access, bool create, HKEY& result) {
  std::lock_guard lock(mutex_);
  KeyPath logical;
  if (int32_t error = LogicalPath(parent, subKey, logical)) return error;
  // Write rights are checked before locating, so a non-administrator asking for them below HKLM is
  // refused even for a key that does not exist.
  if ((access & kWriteRights) != 0 && !MayWrite(logical)) return kErrorAccessDenied;
  Location where;
  int32_t error = Locate(logical, access, where);
  // The top level of HKLM and HKU holds only hives; nothing can be created there.
  const bool belowNoHive = logical.Root != kHkeyCurrentUser && !logical.Components.empty() &&
                           !NamesTopLevelKey(logical.Root, logical.Components[0]);
  // This check comes before the locate error is answered, so creating a key below a top-level name
  // with no hive gives access denied, not the file-not-found that Locate reports.
  if (create && belowNoHive) return kErrorAccessDenied;
  if (error) return error;
  OpenedKey opened{logical, access, where, 0, 0, false};
  if (where.Hive != nullptr) {
    error = create ? where.Hive->CreateKey(where.Path, opened.Node) : where.Hive->FindKey(where.Path, opened.Node);
    if (error) return error;
    opened.Generation = where.Hive->Generation();
    // Wrote records whether the hive holds unwritten changes after a create, so that closing the
    // handle commits them.
    opened.Wrote = create && where.Hive->Dirty();
  }
  result = nextHandle_;
  nextHandle_ += 4;
  opened_.emplace(result, std::move(opened));
  return kErrorSuccess;
}

int32_t HiveRegistry::OpenKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY& result) {
  return Open(parent, subKey, access, false, result);
}

int32_t HiveRegistry::CreateKey(HKEY parent, const std::string& subKey, uint32_t access, HKEY& result) {
  return Open(parent, subKey, access, true, result);
}

// For a handle, Opened points into opened_ and its node is brought up to date; for a predefined
// key it points to Root, which the caller owns and which lasts only for that call.
int32_t HiveRegistry::Attach(HKEY key, OpenedKey& root, OpenedKey*& opened) {
  if (!IsPredefined(key)) {
    auto found = opened_.find(key);
    if (found == opened_.end()) return kErrorInvalidHandle;
    opened = &found->second;
    return CurrentNode(*opened);
  }
  // A predefined key is always open, with every right the machine grants.
  if (int32_t error = LogicalPath(key, "", root.Logical)) return error;
  root.Access = kKeyAllAccess;
  if (int32_t error = Locate(root.Logical, root.Access, root.Where)) return error;
  if (root.Where.Hive != nullptr) {
    if (int32_t error = root.Where.Hive->FindKey(root.Where.Path, root.Node)) return error;
    root.Generation = root.Where.Hive->Generation();
  }
  opened = &root;
  return kErrorSuccess;
}

int32_t HiveRegistry::CurrentNode(OpenedKey& opened) const {
  HiveFile* hive = opened.Where.Hive;
  // When the hive's generation has moved on, the node is searched for again by path; a key no
  // longer found is answered as deleted.
  if (hive == nullptr || opened.Generation == hive->Generation()) return kErrorSuccess;
  if (hive->FindKey(opened.Where.Path, opened.Node) != kErrorSuccess) return kErrorKeyDeleted;
  opened.Generation = hive->Generation();
  return kErrorSuccess;
}

int32_t HiveRegistry::QueryValue(HKEY key, const std::string& name, uint32_t& type, std::string& data) {
  std::lock_guard lock(mutex_);
  OpenedKey root;
  OpenedKey* opened = nullptr;
  if (int32_t error = Attach(key, root, opened)) return error;
  if ((opened->Access & kKeyQueryValue) == 0) return kErrorAccessDenied;
  if (!IsValidName(name)) return kErrorInvalidParameter;
  if (opened->Where.Hive == nullptr) return kErrorFileNotFound;
  std::string stored;
  if (int32_t error = opened->Where.Hive->GetValue(opened->Node, name, type, stored)) return error;
  // Text types are stored as UTF-16, converted by SetValue, and are handed back as ANSI; other
  // types are returned as stored.
  data = IsText(type) ? Utf16ToAnsi(stored) : std::move(stored);
  return kErrorSuccess;
}

int32_t HiveRegistry::SetValue(HKEY key, const std::string& name, uint32_t type, const std::string& data) {
  std::lock_guard lock(mutex_);
  OpenedKey root;
  OpenedKey* opened = nullptr;
  if (int32_t error = Attach(key, root, opened)) return error;
  if ((opened->Access & kKeySetValue) == 0 || !MayWrite(opened->Logical) || opened->Where.Hive == nullptr)
    return kErrorAccessDenied;
  std::string stored = data;
  if (!IsValidName(name) || (IsText(type) && !AnsiToUtf16(data, stored))) return kErrorInvalidParameter;
  HiveFile& hive = *opened->Where.Hive;
  if (int32_t error = hive.SetValue(opened->Node, name, type, stored)) return error;
  opened->Wrote = true;
  // A predefined key is never closed, so its changes are written at once.
  return opened == &root ? CommitHive(hive) : kErrorSuccess;
}

int32_t HiveRegistry::CloseKey(HKEY key) {
  std::lock_guard lock(mutex_);
  if (IsPredefined(key)) return kErrorSuccess;
  auto found = opened_.find(key);
  if (found == opened_.end()) return kErrorInvalidHandle;
  // The entry is moved out and erased before the commit, so the handle is gone even when the
  // commit fails.
  const OpenedKey closed = std::move(found->second);
  opened_.erase(found);
  if (!closed.Wrote || closed.Where.Hive == nullptr) return kErrorSuccess;
  return CommitHive(*closed.Where.Hive);
}

int32_t HiveRegistry::EnableRestorePrivilege() {
  std::lock_guard lock(mutex_);
  // Only an administrator's machine gets the privilege, yet the call succeeds either way; LoadKey
  // and UnLoadKey check it.
  restorePrivilege_ = machine_.Administrator();
  return kErrorSuccess;
}

bool HiveRegistry::FileInUse(const std::string& nativePath) const {
  for (const auto& loaded : loaded_)
    if (loaded.Hive->IsFile(nativePath)) return true;
  for (const auto& file : hiveFiles_) {
    std::string native;
    if (machine_.ToNative(file.WindowsPath, native) == kErrorSuccess && SameFile(native, nativePath)) return true;
  }
  return false;
}

int32_t HiveRegistry::LoadKey(HKEY root, const std::string& subKey, const std::string& fileName) {
  std::lock_guard lock(mutex_);
  if (!restorePrivilege_) return kErrorPrivilegeNotHeld;
  if (root != kHkeyLocalMachine && root != kHkeyUsers) return kErrorInvalidParameter;
  // Only a single component naming a new top-level key is accepted: "Temp\Sub" is never loaded.
  if (!IsKeyName(subKey) || subKey.find('\\') != std::string::npos) return kErrorInvalidParameter;
  if (NamesTopLevelKey(root, subKey)) return kErrorAlreadyExists;
  std::string native;
  if (int32_t error = machine_.ToNative(fileName, native)) return error;
  if (FileInUse(native)) return kErrorSharingViolation;
  std::unique_ptr<HiveFile> hive;
  if (int32_t error = HiveFile::Open(native, hive)) return error;
  loaded_.push_back({root, subKey, std::move(hive)});
  return kErrorSuccess;
}

int32_t HiveRegistry::UnLoadKey(HKEY root, const std::string& subKey) {
  std::lock_guard lock(mutex_);
  if (!restorePrivilege_) return kErrorPrivilegeNotHeld;
  auto loaded = loaded_.begin();
  while (loaded != loaded_.end() && !(loaded->Root == root && SameName(loaded->Name, subKey))) ++loaded;
  // A machine hive's name answers access denied, since only loaded hives can be unloaded; an
  // unknown name is not found.
  if (loaded == loaded_.end()) return NamesTopLevelKey(root, subKey) ? kErrorAccessDenied : kErrorFileNotFound;
  // Any open handle in the hive blocks the unload, so no handle is left pointing at a freed hive.
  for (const auto& [handle, opened] : opened_)
    if (opened.Where.Hive == loaded->Hive.get()) return kErrorAccessDenied;
  if (int32_t error = CommitHive(*loaded->Hive)) return error;
  loaded_.erase(loaded);
  return kErrorSuccess;
}

std::unique_ptr<IRegistry> MakeDefaultRegistry() {
  return std::make_unique<HiveRegistry>(Machine::Current());
}

}  // namespace platform
