/*
 * Boots a finished image in QEMU once under BIOS and, when the request asks for it, once more
 * under UEFI, and reports for each firmware whether the guest's serial output showed the menu or
 * sample marker. FindQemu picks the program from PATH or the install folder. BootOnce starts QEMU
 * with its serial port going to a file in WorkFolder and its monitor on a pipe to its standard
 * input. It then reads that file every 100 ms until a marker appears, QEMU ends, the timeout
 * passes or KeepGoing says stop. On success or timeout SaveScreenshot asks the monitor for a
 * screendump, waits for the pixmap to be complete, and writes it as a BMP beside the image.
 */
#include "creator/main/win32/boot_test_runner.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>

#include "base/text_rules.h"
#include "creator/files/file_names.h"
#include "creator/main/win32/screen_bitmap.h"
#include "platform/platform.h"
#include "platform/processes.h"
// clang-format off
#include "platform/win32/windows_api.h"
// clang-format on

namespace qbcd {
namespace {

constexpr const char* kQemuProgram = "qemu-system-x86_64.exe";
// Ends with a backslash so that appending kQemuProgram gives the full program path.
constexpr const char* kQemuInstallFolder = "C:\\Program Files\\qemu\\";
// The UEFI firmware QEMU for Windows installs beside its programs: the code, and the template of
// its variable store (one for both x86 flavours), which each run gets a fresh copy of.
constexpr const char* kUefiCode = "share\\edk2-x86_64-code.fd";
constexpr const char* kUefiVariables = "share\\edk2-i386-vars.fd";
// Looked for anywhere in the serial file; the rest of its line, after the colon, is shown as
// details of what the menu reached.
constexpr const char* kMenuReadyLine = "QuarnyBootCD menu ready:";
constexpr const char* kSampleReachedLine = "QuarnyBootCD sample boot code reached";
constexpr size_t kShownSerialLines = 5;
// Both the serial file's polling and the screenshot's polling sleep this long per round, so the
// screenshot gets 30 × 100 ms = 3 s.
constexpr DWORD kPollMilliseconds = 100;
// How long QEMU may take to write its screen once asked: 30 polls.
constexpr int kScreenshotPolls = 30;

// SearchPathA with a null path searches the system's standard order, PATH included. It returns 0
// when nothing is found, and the needed size, MAX_PATH or more, when the buffer is too short; both
// give "".
std::string FoundOnPath(const char* program) {
  char found[MAX_PATH] = {};
  const DWORD length = SearchPathA(nullptr, program, nullptr, MAX_PATH, found, nullptr);
  return length > 0 && length < MAX_PATH ? std::string(found, length) : std::string();
}

// A file that is not there yet, or not opened, inserts nothing and yields "", which the callers
// treat as "no output yet".
std::string FileText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// The last serial lines, for a boot that did not reach its goal to say where it stopped.
std::vector<std::string> LastLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  // CRLF lines lose their CR, and blank lines are dropped, so only lines with text count toward
  // the five kept.
  for (std::string line; std::getline(stream, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.size() > kShownSerialLines) lines.erase(lines.begin(), lines.end() - kShownSerialLines);
  return lines;
}

// The menu marker is checked before the sample marker, so a log with both reports the menu
// program; "" means neither was seen yet.
std::string ReachedWhat(const std::string& serial) {
  if (const size_t at = serial.find(kMenuReadyLine); at != std::string::npos) {
    const size_t begin = at + std::strlen(kMenuReadyLine);
    // With no newline after the marker, find gives npos and substr takes the rest of the text, so
    // a line still being written is read as far as it goes.
    std::string details = serial.substr(begin, serial.find('\n', begin) - begin);
    if (!details.empty() && details.back() == '\r') details.pop_back();
    const size_t first = details.find_first_not_of(' ');
    // With "…ready:   abc" the leading spaces are skipped and the result is "the menu program
    // (abc)"; nothing after the colon gives just "the menu program".
    return first == std::string::npos ? "the menu program" : "the menu program (" + details.substr(first) + ")";
  }
  if (serial.find(kSampleReachedLine) != std::string::npos) return "the sample boot code";
  return "";
}

// Owns QEMU's process: on any return from BootOnce, success included, the destructor kills QEMU
// and waits until it has ended, so the next boot can reuse the same work files.
struct TProcess {
  PROCESS_INFORMATION Info{};
  ~TProcess() {
    // A failed CreateProcess leaves Info zeroed (BootOnce resets it), so nothing is terminated or
    // closed.
    if (Info.hProcess == nullptr) return;
    TerminateProcess(Info.hProcess, 1);
    WaitForSingleObject(Info.hProcess, INFINITE);
    CloseHandle(Info.hProcess);
    CloseHandle(Info.hThread);
  }
};

// QEMU's monitor on its standard input, where the screen is asked for; its output goes nowhere.
class TMonitor {
 public:
  TMonitor() {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    // Only the read end is inherited; clearing the inherit flag on our write end keeps QEMU from
    // holding a copy of it.
    if (CreatePipe(&childEnd_, &ourEnd_, &inherited, 0)) SetHandleInformation(ourEnd_, HANDLE_FLAG_INHERIT, 0);
    // Output and errors go to NUL, so nothing has to read what the monitor prints.
    nowhere_ =
        CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
  }
  ~TMonitor() {
    for (HANDLE handle : {childEnd_, ourEnd_, nowhere_})
      if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  TMonitor(const TMonitor&) = delete;
  TMonitor& operator=(const TMonitor&) = delete;

  // Takes effect only because CreateProcessA is called with handle inheritance on.
  void Attach(STARTUPINFOA& Startup) const {
    Startup.dwFlags |= STARTF_USESTDHANDLES;
    Startup.hStdInput = childEnd_;
    Startup.hStdOutput = Startup.hStdError = nowhere_;
  }
  // False when the pipe was never created or the write was short, and the caller then takes no
  // screenshot.
  bool Send(const std::string& Command) const {
    DWORD written = 0;
    return ourEnd_ != nullptr &&
           WriteFile(ourEnd_, Command.data(), static_cast<DWORD>(Command.size()), &written, nullptr) &&
           written == Command.size();
  }

 private:
  HANDLE childEnd_ = nullptr;
  HANDLE ourEnd_ = nullptr;
  HANDLE nowhere_ = INVALID_HANDLE_VALUE;
};

// A file name as the monitor reads one in double quotes, where the backslash escapes.
std::string MonitorQuoted(const std::string& path) {
  std::string quoted = "\"";
  // Backslashes and quotes gain a backslash: C:\a"b becomes "C:\\a\"b".
  for (const char c : path) quoted += c == '\\' || c == '"' ? std::string{'\\', c} : std::string(1, c);
  return quoted + "\"";
}

// Where a firmware's screenshot of the image goes: beside it, QuarnyBootCD-BIOS.bmp.
std::string ScreenshotPath(const std::string& image, const std::string& firmware) {
  const std::string name = text_rules::ExtractFileName(image);
  // The name's last extension is cut off; with no dot, rfind gives npos and the whole name is
  // kept.
  const size_t dot = name.rfind('.');
  // For C:\out\QuarnyBootCD.iso and "UEFI" this gives C:\out\QuarnyBootCD-UEFI.bmp.
  return text_rules::ExtractFilePath(image) + name.substr(0, dot) + "-" + firmware + ".bmp";
}

// Asks QEMU for its screen and saves it as a bitmap; the bitmap's path, or "" when none came.
std::string SaveScreenshot(const TBootTestRequest& Request, const TMonitor& monitor, const std::string& firmware) {
  const std::string screen = IncludeTrailingBackslash(Request.WorkFolder) + "boot-test-screen.ppm";
  // An earlier dump is removed first, so the poll below cannot take a stale complete file for the
  // new one.
  platform::Files().DeleteFile(screen);
  if (!monitor.Send("screendump " + MonitorQuoted(screen) + "\n")) return "";
  std::optional<std::string> bitmap;
  // The file is read again each round until BitmapOfPortablePixmap accepts it as complete, for at
  // most 30 rounds.
  for (int poll = 0; poll < kScreenshotPolls && !(bitmap = BitmapOfPortablePixmap(FileText(screen))); ++poll)
    Sleep(kPollMilliseconds);
  platform::Files().DeleteFile(screen);
  const std::string path = ScreenshotPath(Request.ImagePath, firmware);
  // No bitmap in time, or a failed write, gives "", and Screenshot is then not told anything.
  if (!bitmap || !(std::ofstream(path, std::ios::binary | std::ios::trunc) << *bitmap)) return "";
  if (Request.Screenshot) Request.Screenshot(path);
  return path;
}

// QEMU's option values separate their fields with commas; a comma in a path is doubled.
std::string QemuValue(const std::string& path) {
  std::string value;
  // For example, C:\a,b.iso becomes C:\a,,b.iso, so QEMU does not read the part after the comma as
  // a new field.
  for (const char c : path) value += c == ',' ? std::string(",,") : std::string(1, c);
  return value;
}

std::string DriveOptions(const TBootTestRequest& Request) {
  // A CD image boots from the CD drive (d); a USB stick image is attached as a raw hard disk and
  // booted from it (c).
  if (!Request.UsbDisk) return "-boot d -cdrom " + platform::QuoteArgument(Request.ImagePath);
  return "-boot c -drive " + platform::QuoteArgument("format=raw,file=" + QemuValue(Request.ImagePath));
}

struct TFirmware {
  std::string Name;     // "BIOS", "UEFI"
  std::string Options;  // what QEMU needs for it beyond the image
};

// The UEFI run's firmware, from QEMU's own folder; nullopt, with a line saying what is missing.
std::optional<TFirmware> UefiFirmware(const TBootTestRequest& Request, const std::string& qemu) {
  // The firmware is looked for relative to the QEMU program found, not relative to PATH.
  const std::string folder = IncludeTrailingBackslash(text_rules::ExtractFilePath(qemu));
  const std::string code = folder + kUefiCode;
  if (!platform::Files().FileExists(code)) {
    Request.Log("UEFI: not tested: the UEFI firmware " + code +
                " that QEMU for Windows installs is missing; install QEMU again with its firmware files.");
    return std::nullopt;
  }
  // The code is mapped read-only; the variables need their own writable flash drive.
  std::string options =
      "-machine q35 -drive " + platform::QuoteArgument("if=pflash,format=raw,readonly=on,file=" + QemuValue(code));
  const std::string variables = IncludeTrailingBackslash(Request.WorkFolder) + "boot-test-uefi-vars.fd";
  // FALSE lets the copy overwrite the last run's variables, so each run starts from the template;
  // when the copy fails the run goes on without a variable store.
  if (CopyFileA((folder + kUefiVariables).c_str(), variables.c_str(), FALSE))
    options += " -drive " + platform::QuoteArgument("if=pflash,format=raw,file=" + QemuValue(variables));
  return TFirmware{"UEFI", options};
}

// One boot of the image under Firmware, logged as RunWindowsBootTest says.
bool BootOnce(const TBootTestRequest& Request, const std::string& qemu, const TFirmware& Firmware) {
  const std::string serial = IncludeTrailingBackslash(Request.WorkFolder) + "boot-test-serial.txt";
  platform::Files().DeleteFile(serial);
  // -no-reboot makes a guest reset end QEMU, which the loop reports as "qemu ended first".
  std::string command = platform::QuoteArgument(qemu) + " -m 512 -display none -no-reboot " + Firmware.Options +
                        (Firmware.Options.empty() ? "" : " ") + DriveOptions(Request) + " -serial " +
                        platform::QuoteArgument("file:" + serial) + " -monitor stdio";
  Request.Log("Starting " + qemu + " (" + Firmware.Name + ")...");
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  const TMonitor monitor;
  monitor.Attach(startup);
  TProcess process;
  // Handle inheritance must be on for the monitor's pipe and NUL handles to reach QEMU;
  // CREATE_NO_WINDOW keeps a console from appearing.
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                      &process.Info)) {
    process.Info = {};
    Request.Log(Firmware.Name + ": " + qemu + " could not be started (error " + std::to_string(GetLastError()) + ").");
    return false;
  }
  const DWORD started = GetTickCount();
  bool ended = false;
  // The unsigned subtraction stays right across a wrap of GetTickCount; with the default 300 s the
  // limit is 300000 ms.
  while (!ended && GetTickCount() - started < Request.TimeoutSeconds * 1000) {
    // The serial file is checked before each wait, so a marker written just before QEMU ended is
    // still found on the next round.
    const std::string reached = ReachedWhat(FileText(serial));
    const std::string seconds = std::to_string((GetTickCount() - started) / 1000);
    if (!reached.empty()) {
      const std::string screenshot = SaveScreenshot(Request, monitor, Firmware.Name);
      Request.Log(Firmware.Name + ": reached " + reached + " in " + seconds + " s" +
                  (screenshot.empty() ? "" : ", screenshot " + screenshot));
      return true;
    }
    // The wait doubles as the poll's sleep and ends early when QEMU exits.
    ended = WaitForSingleObject(process.Info.hProcess, kPollMilliseconds) == WAIT_OBJECT_0;
    // A stop requested from the window ends the boot without a log line, and TProcess then kills
    // QEMU.
    if (!Request.KeepGoing()) return false;
  }
  // A QEMU that has ended has no monitor left to ask for its screen.
  const std::string screenshot = ended ? "" : SaveScreenshot(Request, monitor, Firmware.Name);
  const std::vector<std::string> lines = LastLines(FileText(serial));
  const std::string why = ended ? "qemu ended first" : "not within " + std::to_string(Request.TimeoutSeconds) + " s";
  Request.Log(Firmware.Name + ": not reached; " + why + (screenshot.empty() ? "" : ", screenshot " + screenshot) +
              (lines.empty() ? ". The serial port stayed silent." : ". The last serial lines:"));
  for (const std::string& line : lines) Request.Log("  " + line);
  return false;
}

}  // namespace

std::vector<std::string> QemuSearchPlaces() {
  // The empty entry comes first, so a QEMU on PATH wins over the one in the install folder.
  return {"", std::string(kQemuInstallFolder) + kQemuProgram};
}

std::string FindQemu() {
  for (const std::string& place : QemuSearchPlaces()) {
    const std::string program = place.empty() ? FoundOnPath(kQemuProgram) : place;
    if (!program.empty() && platform::Files().FileExists(program)) return program;
  }
  return "";
}

bool RunWindowsBootTest(const TBootTestRequest& Request) {
  const std::string qemu = FindQemu();
  if (qemu.empty()) {
    Request.Log(std::string("The CD cannot be tested: ") + kQemuProgram + " was found neither on PATH nor in " +
                kQemuInstallFolder + ".");
    Request.Log("Install QEMU for Windows from https://www.qemu.org/download/#windows into " +
                std::string(kQemuInstallFolder) + " (or add its folder to PATH), then click the button again.");
    return false;
  }
  // The BIOS boot runs for every image; its result is kept while UEFI is tried.
  bool reached = BootOnce(Request, qemu, TFirmware{"BIOS", ""});
  if (!Request.Uefi || !Request.KeepGoing()) return reached;
  const std::optional<TFirmware> uefi = UefiFirmware(Request, qemu);
  // BootOnce runs before reached is looked at, so UEFI is tested even when BIOS failed; missing
  // UEFI firmware counts as not reached.
  return (uefi && BootOnce(Request, qemu, *uefi)) && reached;
}

}  // namespace qbcd
