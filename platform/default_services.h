// Factories of the default services; posix/ and win32/ each define them, the build links one.
#pragma once

#include <memory>

#include "platform/platform.h"

namespace platform {

std::unique_ptr<IFiles> MakeDefaultFiles();
std::unique_ptr<IShell> MakeDefaultShell();
std::unique_ptr<IProcesses> MakeDefaultProcesses();
std::unique_ptr<IClock> MakeDefaultClock();
std::unique_ptr<IRegistry> MakeDefaultRegistry();
// Drops state the defaults share (the POSIX machine description), so it is read again.
void ResetDefaultServices();

}  // namespace platform
