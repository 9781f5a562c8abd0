// Writing the USB stick image onto a whole removable disk (qbcd --usb-device): the checks that keep
// qbcd off a disk the user still needs, the question asked before anything is written, and the
// write itself with its read-back.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "creator/main/console_log.h"
#include "platform/block_devices.h"

namespace qbcd {

// The device may not be written; the message names it and says what is wrong.
class EUsbDeviceRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A device that passed the checks.
struct TUsbDevice {
  std::string Path;  // as the user gave it
  platform::BlockDeviceFacts Facts;
};

// "15.6 GB" from a gigabyte on, "200 MiB" below.
std::string SizeText(uint64_t Bytes);
// The device as the user is shown it: "/dev/sdb (SanDisk Cruzer, 15.6 GB)".
std::string ShownDevice(const TUsbDevice& Device);

// Checks the device Path names: there, a whole disk, removable or on a USB bus, with a medium, none
// of its partitions mounted nor used by another device, and (when ImageSize is not 0) large enough
// for the image. Throws EUsbDeviceRefused.
TUsbDevice CheckUsbDevice(platform::IBlockDevices& Devices, const std::string& Path, uint64_t ImageSize);

// Refused (EUsbDeviceRefused) when the device cannot be opened for writing (no right to, or held by
// someone else), so that this is known before a build that would be in vain. Nothing is written.
void RefuseUnwritableDevice(platform::IBlockDevices& Devices, const TUsbDevice& Device);
// Refused (EUsbDeviceRefused) when nobody can answer the question and --yes was not given.
void RefuseUnattendedWrite(const std::string& Path, bool Yes, bool Terminal);
// The question asked before the image named ImageName is written.
std::string WriteQuestion(const TUsbDevice& Device, const std::string& ImageName, uint64_t ImageSize);
// "y" or "yes" in any letter case; anything else, an empty line included, keeps the disk as it is.
bool IsYes(const std::string& Answer);

// Writes the native file Image onto the device in large blocks with its progress on Log, brings it
// onto the medium, reads it back and compares. The cause when it failed.
std::optional<std::string> WriteUsbDevice(platform::IBlockDevices& Devices, const TUsbDevice& Device,
                                          const std::string& Image, TConsoleLog& Log);

}  // namespace qbcd
