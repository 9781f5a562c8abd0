#include "platform/block_devices.h"

#include <stdexcept>

namespace platform {

// Windows names its disks and locks their volumes differently; the stick image is written there
// with a tool made for it.
std::unique_ptr<IBlockDevices> SystemBlockDevices(const BlockDeviceRoots&) {
  throw std::runtime_error(
      "writing a USB stick is not supported on Windows; write the --usb-image file with Rufus (DD image mode) or "
      "balenaEtcher");
}

bool StandardInputIsTerminal() {
  return false;
}

std::string AskOnTerminal(const std::string&) {
  return "";
}

}  // namespace platform
