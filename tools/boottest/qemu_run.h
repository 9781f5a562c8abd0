// One qemu process of the boot test: started with its serial port to a file and its QMP socket in a
// work folder, watched until the serial output satisfies a condition, qemu ends on its own or the
// time limit passes; then the screen is saved and qemu stopped.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace boottest {

struct TQemuRequest {
  // Program path first, then its arguments, without the serial port, QMP socket and display, which
  // the run adds.
  std::vector<std::string> Command;
  std::string WorkFolder;
  int TimeoutSeconds = 300;
  // Adds a debug console at port 0x402, where SeaBIOS writes its log, to the file FirmwareLog.
  bool WithFirmwareLog = false;
  // Called with the serial output and the firmware log so far; true ends the run.
  std::function<bool(const std::string& serial, const std::string& firmwareLog)> Done;
  // Where the screen goes as PPM; empty for no screenshot.
  std::string ScreenPpmPath;
};

struct TQemuOutcome {
  std::string Serial;
  std::string FirmwareLog;
  double Seconds = 0;
  bool DoneReached = false;
  // qemu ended before the condition held or the time ran out; its own output then.
  bool EndedOnItsOwn = false;
  std::string QemuOutput;
  bool ScreenSaved = false;
  // KVM stopped the machine with an internal error: the host's KVM cannot run this firmware (as in some
  // nested virtual machines), and only a run without it can tell anything about the image.
  bool AcceleratorFailed = false;
};

// Runs qemu as requested. Throws std::runtime_error when qemu cannot be started at all.
TQemuOutcome RunQemu(const TQemuRequest& request);

// A path as one value of a qemu option list, where "," separates the options.
std::string QemuOptionValue(const std::string& path);

}  // namespace boottest
