// Windows error codes for the failures of native calls on the simulated machine.
#pragma once

#include <cstdint>

namespace platform {

// The Windows code that stands for an errno value; kErrorInvalidParameter for the rest.
int32_t WindowsErrorOf(int errnoValue);

}  // namespace platform
