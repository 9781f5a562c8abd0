// The one way the core reaches the operating system: the current implementation of each service.
// The build chooses posix/ or win32/ as the default; tests may put another in place for a scope.
#pragma once

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "platform/shell.h"

namespace platform {

IFiles& Files();
IShell& Shell();
IProcesses& Processes();
IClock& Clock();
IRegistry& Registry();

// Puts a replacement in place for its lifetime (fault injection in tests); restores the previous
// one when it ends. The replacement is not owned.
template <typename Service>
class ScopedOverride {
 public:
  explicit ScopedOverride(Service& replacement);
  ~ScopedOverride();
  ScopedOverride(const ScopedOverride&) = delete;
  ScopedOverride& operator=(const ScopedOverride&) = delete;

 private:
  Service* previous_;
};

// Forgets the defaults so that the next access builds them again (after a test changed the
// environment the implementation reads, e.g. the simulated machine).
void ResetServices();

}  // namespace platform
