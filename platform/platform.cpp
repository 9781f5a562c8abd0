/*
 * Keeps one current implementation per service interface and builds the platform's default the
 * first time the service is asked for. Each interface has its own static slot. The slot's current
 * pointer is what callers receive, and that is either the owned default or a replacement installed
 * by ScopedOverride. ResetServices drops every owned default so the next access rebuilds it. The
 * file also gives IFiles fallback members: the stubs fail, and ListFolder is built from two
 * FindFiles calls.
 */
#include "platform/platform.h"

#include <memory>
#include <unordered_set>

#include "platform/default_services.h"
#include "platform/winerror.h"

namespace platform {
namespace {

// owned is set only by Current from the default factory; current may instead point at a
// replacement that the slot does not own.
template <typename Service>
struct Slot {
  std::unique_ptr<Service> owned;
  Service* current = nullptr;
};

template <typename Service>
Slot<Service>& SlotOf() {
  // A function-local static, one per Service type, created on first use and shared by Current,
  // Reset and ScopedOverride.
  static Slot<Service> slot;
  return slot;
}

template <typename Service>
Service& Current(std::unique_ptr<Service> (*make)()) {
  auto& slot = SlotOf<Service>();
  // The default is built only when nothing is current, so an override in place keeps the default
  // from being built at all.
  if (slot.current == nullptr) {
    slot.owned = make();
    slot.current = slot.owned.get();
  }
  return *slot.current;
}

template <typename Service>
void Reset() {
  auto& slot = SlotOf<Service>();
  slot.current = nullptr;
  slot.owned.reset();
}

}  // namespace

IFiles& Files() {
  return Current<IFiles>(&MakeDefaultFiles);
}
IShell& Shell() {
  return Current<IShell>(&MakeDefaultShell);
}
IProcesses& Processes() {
  return Current<IProcesses>(&MakeDefaultProcesses);
}
IClock& Clock() {
  return Current<IClock>(&MakeDefaultClock);
}
IRegistry& Registry() {
  return Current<IRegistry>(&MakeDefaultRegistry);
}

void ResetServices() {
  Reset<IRegistry>();
  Reset<IFiles>();
  Reset<IShell>();
  Reset<IProcesses>();
  Reset<IClock>();
  ResetDefaultServices();
}

bool IFiles::AppendFile(const std::string& /*path*/, const std::string& /*bytes*/) {
  return false;
}

bool IFiles::CreateNewFile(const std::string& /*path*/, int32_t& error) {
  error = kErrorCallNotImplemented;
  return false;
}

bool IFiles::WriteFileAt(const std::string& /*path*/, uint64_t /*offset*/, const std::string& /*bytes*/) {
  return false;
}

std::optional<std::string> IFiles::ReadFileAt(const std::string& /*path*/, uint64_t /*offset*/, size_t /*count*/) {
  return std::nullopt;
}

// The first FindFiles collects the names the pattern matches. The second lists every entry of the
// pattern's folder. For example, "C:\dir\*.txt" is cut after the last "\" and becomes
// "C:\dir\*.*", and a pattern with no separator becomes "*.*". The second call's code is the one
// returned.
int32_t IFiles::ListFolder(const std::string& pattern, std::vector<ListedEntry>& entries) {
  entries.clear();
  std::vector<FindData> found;
  FindFiles(pattern, found);
  std::unordered_set<std::string> matching;
  for (const FindData& entry : found) matching.insert(entry.Name);
  const size_t cut = pattern.find_last_of("\\/:");
  const int32_t error = FindFiles(pattern.substr(0, cut == std::string::npos ? 0 : cut + 1) + "*.*", found);
  for (FindData& entry : found) {
    const bool matches = matching.count(entry.Name) != 0;
    entries.push_back({std::move(entry), matches});
  }
  return error;
}

std::unique_ptr<IFolderLock> IFiles::LockFolder(const std::string& /*folder*/, int32_t& error) {
  error = kErrorCallNotImplemented;
  return nullptr;
}

template <typename Service>
ScopedOverride<Service>::ScopedOverride(Service& replacement) : previous_(SlotOf<Service>().current) {
  SlotOf<Service>().current = &replacement;
}

template <typename Service>
ScopedOverride<Service>::~ScopedOverride() {
  SlotOf<Service>().current = previous_;
}

// The members are defined here rather than in the header, so each service type gets an explicit
// instantiation.
template class ScopedOverride<IFiles>;
template class ScopedOverride<IShell>;
template class ScopedOverride<IProcesses>;
template class ScopedOverride<IClock>;
template class ScopedOverride<IRegistry>;

}  // namespace platform
