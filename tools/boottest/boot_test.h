// Boots a finished CD image or USB disk image in qemu, once per firmware it serves, and reports for
// each whether the boot reached its goal: the menu program's ready line or the sample kit's boot code
// line on the first serial port. A Linux tool beside the kit's stand-ins, not part of the portable core.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "creator/kit/architecture.h"

namespace boottest {

enum class EImageKind { Cd, UsbDisk };
enum class EFirmware { Bios, Uefi, UefiSecureBoot };
enum class EOutcome { MenuReached, SampleBootCodeReached, RefusedBySecureBoot, NotReached };

// The first serial port's lines that end a boot as reached.
inline constexpr char kMenuReadyPrefix[] = "QuarnyBootCD menu ready: ";
inline constexpr char kSampleReachedPrefix[] = "QuarnyBootCD sample boot code reached (";

struct TBootTestOptions {
  std::string ImagePath;
  EImageKind Kind = EImageKind::Cd;
  qbcd::TAIKArchitecture Architecture = qbcd::TAIKArchitecture::archAMD64;
  int TimeoutSeconds = 300;
  // Adds a UEFI run with Secure Boot enabled and Microsoft's keys enrolled (amd64 only).
  bool SecureBoot = false;
  // Progress lines while the runs go on ("Booting ... with UEFI"); may be empty.
  std::function<void(const std::string&)> Log;
  // Where qemu-system-* is looked for, as in $PATH; empty: $PATH itself.
  std::string ProgramSearchPath;
  // Where the OVMF firmware files are (Debian's package ovmf).
  std::string OvmfFolder = "/usr/share/OVMF";
  // Where the screenshots go; empty: beside the image.
  std::string ScreenshotFolder;
};

struct TFirmwareResult {
  EFirmware Firmware = EFirmware::Bios;
  EOutcome Outcome = EOutcome::NotReached;
  // From the menu's ready line: its entry count, the firmware it reports and the CD's build id.
  int MenuEntries = 0;
  std::string ReportedFirmware;
  std::string BuildId;
  // From the start of qemu to the goal line, Secure Boot's refusal, qemu's end or the time limit.
  double Seconds = 0;
  // The serial port's last lines (escape sequences removed), and what qemu itself said when it ended
  // on its own (an image it could not open, say).
  std::vector<std::string> LastSerialLines;
  std::string QemuMessage;
  // A BIOS writes nothing to the serial port of its own: its last boot attempts, from its log
  // (SeaBIOS's debug console), say where the boot stopped.
  std::vector<std::string> LastFirmwareLogLines;
  // The PNG of the screen at the end of the run; empty when qemu could not take it.
  std::string ScreenshotPath;

  bool ReachedGoal() const { return Outcome == EOutcome::MenuReached || Outcome == EOutcome::SampleBootCodeReached; }
};

struct TBootTestResult {
  // Empty when the runs took place; else why none could (qemu or OVMF missing, with the packages).
  std::string MissingTools;
  std::vector<TFirmwareResult> Firmwares;

  // 0: every firmware reached its goal; 1: one did not; 2: qemu or OVMF is missing.
  int ExitCode() const;
};

// Runs qemu for each firmware the options call for, one after another. Never throws for what a user
// can meet (missing image, missing tools): those end in the result.
TBootTestResult RunBootTest(const TBootTestOptions& options);

// An ISO 9660 image (a CD) or anything else (a USB disk image); nullopt when the file cannot be read.
std::optional<EImageKind> ImageKindOf(const std::string& path);
// The firmwares a CD serves as an architecture: amd64 when its boot catalog has a UEFI entry, else
// x86; nullopt for what is no readable El Torito CD.
std::optional<qbcd::TAIKArchitecture> CdArchitectureOf(const std::string& path);

// "BIOS", "UEFI", "UEFI with Secure Boot".
std::string FirmwareName(EFirmware firmware);
// The report's line for one firmware, e.g. "UEFI: reached the sample boot code in 23 s"; a run that
// did not reach its goal adds the screenshot and, on the lines after it, the last serial lines.
std::string Describe(const TFirmwareResult& result);

}  // namespace boottest
