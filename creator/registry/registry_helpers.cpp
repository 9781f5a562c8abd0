/*
 * Implements the one-call registry helpers. Each helper builds a TMyRegistry through
 * OpenedRegistry, which sets its view and root and opens the key: read-only for reads, creating it
 * for writes. The helper then does one read or write by data kind, and the key is closed when the
 * object goes out of scope. A full path is split into a root name, a key and a value name, and
 * root names are looked up in a fixed table of long and short forms. Only RegKeyExists catches
 * exceptions; the other helpers let a raise from the registry object pass to their caller.
 */
#include "creator/registry/registry_helpers.h"

#include <utility>

namespace {

// Each root has a long and a short name. Look-up is an exact, case-sensitive match, and the first
// hit wins.
constexpr std::pair<const char*, platform::HKEY> kRootNames[] = {
    {"HKEY_CLASSES_ROOT", platform::kHkeyClassesRoot},
    {"HKCR", platform::kHkeyClassesRoot},
    {"HKEY_CURRENT_USER", platform::kHkeyCurrentUser},
    {"HKCU", platform::kHkeyCurrentUser},
    {"HKEY_LOCAL_MACHINE", platform::kHkeyLocalMachine},
    {"HKLM", platform::kHkeyLocalMachine},
    {"HKEY_USERS", platform::kHkeyUsers},
    {"HKUS", platform::kHkeyUsers},
    {"HKEY_PERFORMANCE_DATA", platform::kHkeyPerformanceData},
    {"HKPD", platform::kHkeyPerformanceData},
    {"HKEY_CURRENT_CONFIG", platform::kHkeyCurrentConfig},
    {"HKCC", platform::kHkeyCurrentConfig},
    {"HKEY_DYN_DATA", platform::kHkeyDynData},
    {"HKDD", platform::kHkeyDynData},
};

// A registry object with its view and root set and Key opened (created with CanCreate); it closes
// the key and is freed on every path.
class OpenedRegistry {
 public:
  OpenedRegistry(platform::HKEY Root, const std::string& Key, uint8_t Bits, bool CanCreate) {
    // A Bits other than 32 or 64 raises from SetBits and leaves the constructor before any key is
    // opened.
    registry_.SetBits(Bits);
    registry_.SetRootKey(Root);
    // Reads go through OpenKeyReadOnly's sequence of masks; writes create the key and its missing
    // parents.
    opened_ = CanCreate ? registry_.OpenKey(Key, true) : registry_.OpenKeyReadOnly(Key);
  }
  bool Opened() const { return opened_; }
  TMyRegistry& operator*() { return registry_; }
  TMyRegistry* operator->() { return &registry_; }

 private:
  TMyRegistry registry_;
  bool opened_;
};

}  // namespace

bool RegReadString(platform::HKEY Root, const std::string& Key, const std::string& Name, std::string& Value,
                   uint8_t Bits) {
  OpenedRegistry registry(Root, Key, Bits, false);
  if (!registry.Opened()) return false;
  // GetDataKind answers 0 for a value that cannot be queried. That falls to default and leaves
  // Value as it was.
  switch (registry->GetDataKind(Name)) {
    case rdkString:
    case rdkExpandString:
      Value = registry->ReadStringEx(Name);
      return true;
    case rdkMultiString:
      Value = registry->ReadMultiString(Name);
      return true;
    default:
      return false;
  }
}

bool RegWriteString(platform::HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value,
                    uint8_t Bits) {
  return RegWriteStringEx(Root, Key, Name, Value, rdkString, Bits);
}

bool RegWriteStringEx(platform::HKEY Root, const std::string& Key, const std::string& Name, const std::string& Value,
                      TRegDataKind Kind, uint8_t Bits) {
  OpenedRegistry registry(Root, Key, Bits, true);
  if (!registry.Opened()) return false;
  // Kind is checked only after the key has been opened or created.
  switch (Kind) {
    case rdkString:
    case rdkExpandString:
      registry->WriteStringEx(Name, Value, Kind);
      return true;
    case rdkMultiString:
      registry->WriteMultiString(Name, Value);
      return true;
    default:
      return false;
  }
}

bool RegWriteDWORD(platform::HKEY Root, const std::string& Key, const std::string& Name, int32_t Value, uint8_t Bits) {
  OpenedRegistry registry(Root, Key, Bits, true);
  if (!registry.Opened()) return false;
  // WriteInteger stores the four bytes least significant first, as REG_DWORD.
  registry->WriteInteger(Name, Value);
  return true;
}

bool RegKeyExists(platform::HKEY Root, const std::string& Key, int View) {
  try {
    TMyRegistry registry;
    // Views 0 and 1 choose the view; any other value leaves the object's own default view.
    if (View == 0) registry.SetBits(32);
    if (View == 1) registry.SetBits(64);
    registry.SetRootKey(Root);
    return registry.KeyExists(Key);
  } catch (...) {
    return false;
  }
}

bool SplitRegPath(const std::string& FullPath, platform::HKEY& Root, std::string& Key, std::string& Name) {
  // Example: for "HKLM\SOFTWARE\App\Dir", first is 4 and Root is HKLM. Last is the backslash
  // before "Dir", so Name is "Dir" and Key is "\SOFTWARE\App\", keeping both backslashes so that
  // OpenKey takes it from the root.
  const size_t first = FullPath.find('\\');
  if (first == std::string::npos) return false;
  // Root is written even for an unknown name, so this false answer leaves Root 0 and Key and Name
  // untouched.
  Root = RegRootFromName(FullPath.substr(0, first));
  if (Root == 0) return false;
  // With a single backslash, as in "HKCU\Name", first equals last and Key is just "\".
  const size_t last = FullPath.rfind('\\');
  Name = FullPath.substr(last + 1);
  Key = FullPath.substr(first, last - first + 1);
  return true;
}

platform::HKEY RegRootFromName(const std::string& Name) {
  for (const auto& [rootName, root] : kRootNames)
    if (Name == rootName) return root;
  return 0;
}
