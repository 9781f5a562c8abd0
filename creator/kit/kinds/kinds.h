// The kinds of kit the creator knows, one file each; kit_kind.cpp lists them in KitKinds().
#pragma once

#include "creator/kit/kit_kind.h"

namespace qbcd {

extern const TKitKindDescription WindowsAikKind;
extern const TKitKindDescription DeploymentKitKind;

}  // namespace qbcd
