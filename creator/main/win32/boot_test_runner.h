// "Test in a virtual machine" on Windows: boots a finished CD or USB stick image in QEMU for Windows under its
// BIOS and, for an image that serves UEFI machines, under the UEFI firmware QEMU brings, the serial
// port to a file, and watches for the line the menu program or the sample boot code writes there.
// Each run saves QEMU's screen, asked for on its monitor, as a bitmap beside the image
// (QuarnyBootCD-BIOS.bmp). The window's messages keep running meanwhile, so it never hangs.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qbcd {

struct TBootTestRequest {
  std::string ImagePath;
  // The image is a USB stick's disk, booted as the first hard disk; else a CD.
  bool UsbDisk = false;
  // The image boots UEFI machines too (amd64): it is also tested under UEFI.
  bool Uefi = false;
  // The folder for the serial port's file.
  std::string WorkFolder;
  unsigned TimeoutSeconds = 300;
  std::function<void(const std::string&)> Log;
  // Told the path of each screenshot saved; may be empty.
  std::function<void(const std::string&)> Screenshot;
  // Lets the window handle its pending messages; false stops the test (the window is closing).
  std::function<bool()> KeepGoing;
};

// Where qemu-system-x86_64.exe is looked for, in this order; "" stands for the folders on PATH.
std::vector<std::string> QemuSearchPlaces();
// The program found at the first of those places, or "".
std::string FindQemu();

// Logs one line per firmware: reached what, in how many seconds, or not reached with the last
// serial lines; or how to get QEMU (or its UEFI firmware) when it is not found. True when the image
// reached its goal under every firmware.
bool RunWindowsBootTest(const TBootTestRequest& Request);

}  // namespace qbcd
