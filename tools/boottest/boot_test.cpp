/*
 * Boot-tests an image in qemu. RunBootTest picks the firmwares for the architecture and checks
 * that qemu and the OVMF files exist. For each firmware, RunFirmware tries KVM and falls back to
 * emulation (tcg). RunFirmwareWith builds the command line from FirmwareArguments and
 * MediaArguments in a fresh TWorkFolder and hands it to RunQemu with a Done test. It then turns
 * the outcome into a TFirmwareResult through SetOutcome and saves the screen as a PNG. An
 * exception in one firmware's run becomes that firmware's result, so the other firmwares still
 * run. ImageKindOf and CdArchitectureOf read ISO 9660 and El Torito structures, and Describe
 * writes the report lines.
 */
#include "tools/boottest/boot_test.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "tools/boottest/png_image.h"
#include "tools/boottest/qemu_run.h"
#include "tools/boottest/serial_log.h"

namespace boottest {
namespace {

namespace fs = std::filesystem;

// At most this many lines of the serial port, and of qemu's own output, are kept in a result.
constexpr size_t kReportedSerialLines = 12;
constexpr size_t kReportedFirmwareLogLines = 6;
// SeaBIOS's last word when no device booted; it then waits a minute and resets the machine.
constexpr char kBiosGaveUp[] = "No bootable device.";
constexpr char kQemuPackage[] = "qemu-system-x86";
constexpr char kOvmfPackage[] = "ovmf";

struct TFirmwareFiles {
  std::string Code;
  std::string Variables;
};

// Both files come from OvmfFolder; for example, folder "/usr/share/OVMF" with secureBoot gives
// ".../OVMF_CODE_4M.ms.fd" and ".../OVMF_VARS_4M.ms.fd", and without it the "_4M.fd" pair.
TFirmwareFiles OvmfFiles(const TBootTestOptions& options, bool secureBoot) {
  const char* suffix = secureBoot ? "_4M.ms.fd" : "_4M.fd";
  return {options.OvmfFolder + "/OVMF_CODE" + suffix, options.OvmfFolder + "/OVMF_VARS" + suffix};
}

// Walks the colon-separated list in order, as a shell does with PATH: an empty entry means the
// current folder, and the first executable regular file wins. For example, "/usr/bin::/opt" tries
// /usr/bin/name, ./name and /opt/name. Returns "" when nothing is found.
std::string FindProgram(const std::string& name, const TBootTestOptions& options) {
  std::string searchPath = options.ProgramSearchPath;
  if (searchPath.empty()) {
    const char* path = getenv("PATH");
    searchPath = path != nullptr ? path : "";
  }
  std::istringstream folders(searchPath);
  for (std::string folder; std::getline(folders, folder, ':');) {
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0 && fs::is_regular_file(candidate)) return candidate;
  }
  return "";
}

std::string QemuProgramName(qbcd::TAIKArchitecture architecture) {
  return architecture == qbcd::TAIKArchitecture::archX86 ? "qemu-system-i386" : "qemu-system-x86_64";
}

// The order here is the order of the runs and of the results; UEFI with Secure Boot comes last and
// only when asked for.
std::vector<EFirmware> FirmwaresToRun(const TBootTestOptions& options) {
  if (options.Architecture == qbcd::TAIKArchitecture::archX86) return {EFirmware::Bios};
  std::vector<EFirmware> firmwares{EFirmware::Bios, EFirmware::Uefi};
  if (options.SecureBoot) firmwares.push_back(EFirmware::UefiSecureBoot);
  return firmwares;
}

// Empty when every program and firmware file the runs need is there; else what to install.
std::string MissingTools(const TBootTestOptions& options, const std::vector<EFirmware>& firmwares) {
  // Only the first missing item is reported, and qemu is checked before any firmware file; the
  // BIOS runs need no file here.
  std::string qemu = QemuProgramName(options.Architecture);
  if (FindProgram(qemu, options).empty()) {
    return qemu + " is missing: install the package " + kQemuPackage + ".";
  }
  for (EFirmware firmware : firmwares) {
    if (firmware == EFirmware::Bios) continue;
    TFirmwareFiles files = OvmfFiles(options, firmware == EFirmware::UefiSecureBoot);
    for (const std::string& file : {files.Code, files.Variables}) {
      if (!fs::is_regular_file(file))
        return "The UEFI firmware " + file + " is missing: install the package " + kOvmfPackage + ".";
    }
  }
  return "";
}

constexpr const char* kKvm = "kvm";
constexpr const char* kEmulation = "tcg";

// KVM counts as usable when /dev/kvm opens for reading and writing; the descriptor is closed again
// at once.
bool KvmUsable() {
  int device = open("/dev/kvm", O_RDWR | O_CLOEXEC);
  if (device < 0) return false;
  close(device);
  return true;
}

// A USB image is attached as usb-storage on an xHCI controller with bootindex 0. A CD is attached
// as a read-only IDE cdrom at index 2, and only the BIOS run adds "-boot d". The path passes
// through QemuOptionValue before it goes inside the comma-separated option.
std::vector<std::string> MediaArguments(const TBootTestOptions& options, EFirmware firmware) {
  std::string image = QemuOptionValue(options.ImagePath);
  if (options.Kind == EImageKind::UsbDisk) {
    // snapshot: whatever the booted system writes stays out of the user's image.
    return {"-drive",  "if=none,id=stick,format=raw,snapshot=on,file=" + image,
            "-device", "qemu-xhci",
            "-device", "usb-storage,drive=stick,bootindex=0"};
  }
  std::vector<std::string> media{"-drive", "if=ide,index=2,media=cdrom,readonly=on,format=raw,file=" + image};
  if (firmware == EFirmware::Bios) media.insert(media.end(), {"-boot", "d"});
  return media;
}

// A 32-bit BIOS run gets 128 MB on the default machine; every other run gets 256 MB on q35. Secure
// Boot adds smm=on and a secure flash. The code flash is read-only, while the variables flash is
// the writable copy for this run, so the firmware's writes never reach OvmfFolder.
std::vector<std::string> FirmwareArguments(const TBootTestOptions& options, EFirmware firmware,
                                           const std::string& variablesCopy) {
  if (firmware == EFirmware::Bios) {
    if (options.Architecture == qbcd::TAIKArchitecture::archX86) return {"-m", "128"};
    return {"-m", "256", "-machine", "q35"};
  }
  bool secure = firmware == EFirmware::UefiSecureBoot;
  std::vector<std::string> arguments{"-m", "256", "-machine", secure ? "q35,smm=on" : "q35"};
  if (secure) arguments.insert(arguments.end(), {"-global", "driver=cfi.pflash01,property=secure,value=on"});
  arguments.insert(
      arguments.end(),
      {"-drive", "if=pflash,format=raw,readonly=on,file=" + QemuOptionValue(OvmfFiles(options, secure).Code), "-drive",
       "if=pflash,format=raw,file=" + QemuOptionValue(variablesCopy)});
  return arguments;
}

// For example, image /x/boot.iso and UEFI with Secure Boot give /x/boot-UEFI-with-Secure-Boot.png;
// a ScreenshotFolder that is set replaces /x.
std::string ScreenshotPath(const TBootTestOptions& options, EFirmware firmware) {
  fs::path image(options.ImagePath);
  fs::path folder = options.ScreenshotFolder.empty() ? image.parent_path() : fs::path(options.ScreenshotFolder);
  std::string name = FirmwareName(firmware);
  for (char& c : name) {
    if (c == ' ') c = '-';
  }
  return (folder / (image.stem().string() + "-" + name + ".png")).string();
}

// A work folder of its own for each run: serial file, QMP socket, firmware variables, raw screen.
class TWorkFolder {
 public:
  // mkdtemp replaces the six X characters in place and creates the folder; pattern.data() is
  // writable, which lets the buffer be changed where it lies.
  TWorkFolder() {
    std::string pattern = (fs::temp_directory_path() / "qbcd-boottest.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("No temporary folder for qemu can be made.");
    path_ = pattern;
  }
  // Errors are ignored so that the destructor never throws, even while an exception is already
  // unwinding the stack.
  ~TWorkFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // Copying is deleted, since two copies would each remove the same folder.
  TWorkFolder(const TWorkFolder&) = delete;
  TWorkFolder& operator=(const TWorkFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// A damaged dump or a failed write is only logged; ScreenshotPath stays empty, so Describe reports
// "no screenshot".
void SaveScreenshot(const std::string& ppm, TFirmwareResult& result, const std::string& png,
                    const TBootTestOptions& options) {
  try {
    WritePng(ReadPpm(ppm), png);
    result.ScreenshotPath = png;
  } catch (const EImageError& error) {
    if (options.Log) options.Log(error.what());
  }
}

// Of SeaBIOS's log, which tells every device it found and every handler it entered, the lines a
// user needs: which devices it tried to boot from and how each attempt failed.
std::vector<std::string> BootAttempts(const std::string& firmwareLog) {
  std::vector<std::string> attempts = LastLines(firmwareLog, std::numeric_limits<size_t>::max());
  std::erase_if(attempts,
                [](const std::string& line) { return !line.starts_with("Boot") && !line.starts_with(kBiosGaveUp); });
  if (attempts.size() > kReportedFirmwareLogLines)
    attempts.erase(attempts.begin(), attempts.end() - static_cast<std::ptrdiff_t>(kReportedFirmwareLogLines));
  return attempts;
}

// The outcome stays NotReached unless the serial output shows a goal line, or, on the Secure Boot
// run only, a refusal; a goal line wins over a refusal. Qemu's last lines are joined with single
// spaces only when qemu ended by itself.
void SetOutcome(const TQemuOutcome& run, TFirmwareResult& result) {
  result.Seconds = run.Seconds;
  result.LastSerialLines = LastLines(run.Serial, kReportedSerialLines);
  result.LastFirmwareLogLines = BootAttempts(run.FirmwareLog);
  if (std::optional<TGoalLine> goal = FindGoalLine(run.Serial)) {
    result.Outcome = goal->Menu ? EOutcome::MenuReached : EOutcome::SampleBootCodeReached;
    result.MenuEntries = goal->Entries;
    result.ReportedFirmware = goal->Firmware;
    result.BuildId = goal->BuildId;
  } else if (result.Firmware == EFirmware::UefiSecureBoot && ShowsSecureBootRefusal(run.Serial)) {
    result.Outcome = EOutcome::RefusedBySecureBoot;
  }
  if (run.EndedOnItsOwn) {
    std::vector<std::string> said = LastLines(run.QemuOutput, kReportedSerialLines);
    for (const std::string& line : said) result.QemuMessage += (result.QemuMessage.empty() ? "" : " ") + line;
  }
}

// A run with KVM tells nothing about the image when KVM stopped the machine or qemu ended before the
// goal: the KVM of some hosts (nested virtual machines) cannot run a firmware or lacks what it needs
// (System Management Mode for Secure Boot), where emulation can.
bool KvmFailed(const TQemuOutcome& run, const TFirmwareResult& result) {
  return run.AcceleratorFailed || (run.EndedOnItsOwn && !result.ReachedGoal());
}

// Nothing when the run with KVM failed.
std::optional<TFirmwareResult> RunFirmwareWith(const char* accelerator, const TBootTestOptions& options,
                                               EFirmware firmware, const std::string& qemu) {
  // work is destroyed on return, so screen.ppm must be converted before then, which SaveScreenshot
  // does.
  TWorkFolder work;
  std::string variables = work.Path() + "/OVMF_VARS.fd";
  if (firmware != EFirmware::Bios) {
    // copy_file fails if the target already exists; each run gets a new folder, so the target is
    // always new. The BIOS run makes no copy, and FirmwareArguments ignores the path.
    fs::copy_file(OvmfFiles(options, firmware == EFirmware::UefiSecureBoot).Variables, variables);
  }
  TQemuRequest request;
  request.Command = {qemu, "-accel", accelerator};
  // The firmware arguments come before the media arguments.
  for (auto part : {FirmwareArguments(options, firmware, variables), MediaArguments(options, firmware)})
    request.Command.insert(request.Command.end(), part.begin(), part.end());
  request.WorkFolder = work.Path();
  request.TimeoutSeconds = options.TimeoutSeconds;
  bool secure = firmware == EFirmware::UefiSecureBoot;
  // Only the BIOS run collects the firmware log (SeaBIOS's); the UEFI runs are judged by the
  // serial port alone.
  request.WithFirmwareLog = firmware == EFirmware::Bios;
  // secure is captured by value, so the refusal counts as an end only on the Secure Boot run; any
  // run whose log shows the BIOS gave up also counts as finished.
  request.Done = [secure](const std::string& serial, const std::string& firmwareLog) {
    return FindGoalLine(serial) || (secure && ShowsSecureBootRefusal(serial)) ||
           firmwareLog.find(kBiosGaveUp) != std::string::npos;
  };
  request.ScreenPpmPath = work.Path() + "/screen.ppm";
  TFirmwareResult result;
  result.Firmware = firmware;
  TQemuOutcome run = RunQemu(request);
  SetOutcome(run, result);
  // Compares pointers, which works because the callers pass kKvm or kEmulation themselves.
  // Returning nothing also skips the screenshot, which the emulated retry takes instead.
  if (accelerator == kKvm && KvmFailed(run, result)) return std::nullopt;
  if (run.ScreenSaved) SaveScreenshot(request.ScreenPpmPath, result, ScreenshotPath(options, firmware), options);
  return result;
}

// KVM where the host offers it; emulation where it does not, or where its KVM cannot run the firmware.
TFirmwareResult RunFirmware(const TBootTestOptions& options, EFirmware firmware, const std::string& qemu) {
  // After a failed KVM run, the result comes entirely from the emulated run. That run always
  // yields a value, since RunFirmwareWith returns nothing only for kKvm.
  if (KvmUsable()) {
    if (std::optional<TFirmwareResult> result = RunFirmwareWith(kKvm, options, firmware, qemu)) return *result;
    if (options.Log) options.Log("KVM could not run the firmware; booting again without it, which is slower...");
  }
  return *RunFirmwareWith(kEmulation, options, firmware, qemu);
}

// Rounds to whole seconds; for example, 22.6 becomes "23 s".
std::string Seconds(double seconds) {
  return std::to_string(std::lround(seconds)) + " s";
}

}  // namespace

// Missing tools take precedence over failed runs, and an empty run list counts as a failure, so a
// result with nothing run never exits with 0.
int TBootTestResult::ExitCode() const {
  if (!MissingTools.empty()) return 2;
  for (const TFirmwareResult& firmware : Firmwares) {
    if (!firmware.ReachedGoal()) return 1;
  }
  return Firmwares.empty() ? 1 : 0;
}

// Reads 5 bytes at 16 × 2048 + 1 = 32769. A file too short for that fails the read and is taken
// for a USB disk; nullopt comes only when the file cannot be opened.
std::optional<EImageKind> ImageKindOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  // The first volume descriptor of ISO 9660 lies in sector 16: type byte, then "CD001".
  char identifier[5] = {};
  in.seekg(16 * 2048 + 1);
  in.read(identifier, sizeof(identifier));
  if (in && std::string(identifier, sizeof(identifier)) == "CD001") return EImageKind::Cd;
  return EImageKind::UsbDisk;
}

// Compares the 23-byte identifier at offset 7 of sector 17. The catalog sector is the
// little-endian 32-bit value at 0x47, built from its highest byte down; for example, bytes 13 00
// 00 00 give sector 0x13 = 19, read at 19 × 2048.
std::optional<qbcd::TAIKArchitecture> CdArchitectureOf(const std::string& path) {
  constexpr std::streamoff kSector = 2048;
  std::ifstream in(path, std::ios::binary);
  // Sector 17 holds the El Torito boot record, which names the boot catalog's sector.
  char record[0x4B] = {};
  in.seekg(17 * kSector);
  in.read(record, sizeof(record));
  if (!in || std::string(record + 7, 23) != "EL TORITO SPECIFICATION") return std::nullopt;
  uint32_t catalogSector = 0;
  for (int i = 3; i >= 0; --i) catalogSector = (catalogSector << 8) | static_cast<unsigned char>(record[0x47 + i]);
  char catalog[kSector] = {};
  in.seekg(static_cast<std::streamoff>(catalogSector) * kSector);
  in.read(catalog, sizeof(catalog));
  if (!in) return std::nullopt;
  // The validation entry's platform, then every section header's (0x90, 0x91) after the default entry.
  bool uefi = static_cast<unsigned char>(catalog[1]) == 0xEF;
  // Starts at 64, past the 32-byte validation entry and the 32-byte default entry, and steps one
  // entry at a time; one UEFI platform anywhere makes the CD amd64.
  for (int entry = 64; entry < kSector; entry += 32) {
    const auto header = static_cast<unsigned char>(catalog[entry]);
    if (header == 0x90 || header == 0x91) uefi |= static_cast<unsigned char>(catalog[entry + 1]) == 0xEF;
  }
  return uefi ? qbcd::TAIKArchitecture::archAMD64 : qbcd::TAIKArchitecture::archX86;
}

std::string FirmwareName(EFirmware firmware) {
  switch (firmware) {
    case EFirmware::Bios:
      return "BIOS";
    case EFirmware::Uefi:
      return "UEFI";
    case EFirmware::UefiSecureBoot:
      return "UEFI with Secure Boot";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

// A reached goal returns at once, without the screenshot or serial lines; refusals and misses go
// on to add them, and only a miss adds qemu's message.
std::string Describe(const TFirmwareResult& result) {
  std::string line = FirmwareName(result.Firmware) + ": ";
  switch (result.Outcome) {
    case EOutcome::MenuReached:
      return line + "reached the menu program with " + std::to_string(result.MenuEntries) + " entries in " +
             Seconds(result.Seconds);
    case EOutcome::SampleBootCodeReached:
      return line + "reached the sample boot code in " + Seconds(result.Seconds);
    case EOutcome::RefusedBySecureBoot:
      line += "refused by Secure Boot after " + Seconds(result.Seconds);
      break;
    case EOutcome::NotReached:
      line += "not reached in " + Seconds(result.Seconds);
      if (!result.QemuMessage.empty()) line += " (qemu ended: " + result.QemuMessage + ")";
      break;
  }
  line += result.ScreenshotPath.empty() ? ", no screenshot" : ", screenshot " + result.ScreenshotPath;
  line += result.LastSerialLines.empty() ? ", nothing on the serial port" : "; last serial lines:";
  for (const std::string& serial : result.LastSerialLines) line += "\n  " + serial;
  if (!result.LastFirmwareLogLines.empty()) line += "\n  the firmware's boot attempts:";
  for (const std::string& log : result.LastFirmwareLogLines) line += "\n  " + log;
  return line;
}

// Missing tools end the test before any run, leaving Firmwares empty. The runs follow the order of
// FirmwaresToRun, and an exception in one run (no temporary folder, a failed copy) becomes a
// NotReached result that carries the message.
TBootTestResult RunBootTest(const TBootTestOptions& options) {
  TBootTestResult result;
  std::vector<EFirmware> firmwares = FirmwaresToRun(options);
  result.MissingTools = MissingTools(options, firmwares);
  if (!result.MissingTools.empty()) return result;
  std::string qemu = FindProgram(QemuProgramName(options.Architecture), options);
  for (EFirmware firmware : firmwares) {
    if (options.Log) options.Log("Booting " + options.ImagePath + " with " + FirmwareName(firmware) + "...");
    try {
      result.Firmwares.push_back(RunFirmware(options, firmware, qemu));
    } catch (const std::exception& error) {
      TFirmwareResult failed;
      failed.Firmware = firmware;
      failed.QemuMessage = error.what();
      result.Firmwares.push_back(failed);
    }
  }
  return result;
}

}  // namespace boottest
