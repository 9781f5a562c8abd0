// The registry hives of the sample kit's Windows PE image: real hive files holding the keys and
// values the build pipeline opens or writes, so that a build on the sample kit goes all the way.
#pragma once

#include <string>

namespace sample_kit {

// Writes Windows\System32\config\SYSTEM, SOFTWARE, DEFAULT and Users\Default\NTUSER.DAT below the
// native folder ImageRoot. Throws platform::Exception when a hive cannot be written.
void WriteSampleHives(const std::string& imageRoot);

}  // namespace sample_kit
