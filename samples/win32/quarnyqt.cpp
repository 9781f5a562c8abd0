// QuarnyQt: a quick look at the machine a rescue CD booted on: Windows version, computer name,
// memory and every drive with its type and free space, refreshed on request.
#include <cstdio>
#include <string>

#include "samples/win32/sample_window.h"

namespace {

constexpr int kReportId = 10;
constexpr int kRefreshId = 11;
constexpr int kMargin = 8;
constexpr int kButtonWidth = 90;
constexpr int kButtonHeight = 26;
constexpr unsigned long long kMebibyte = 1024ull * 1024ull;

// Both numbers are always passed, and a format with a single %llu ignores the second; a line over
// 255 characters is cut by snprintf.
std::string Format(const char* format, unsigned long long a, unsigned long long b = 0) {
  char line[256];
  std::snprintf(line, sizeof line, format, a, b);
  return line;
}

// DRIVE_UNKNOWN and DRIVE_NO_ROOT_DIR both fall to the default.
std::string DriveTypeName(UINT type) {
  switch (type) {
    case DRIVE_REMOVABLE:
      return "removable";
    case DRIVE_FIXED:
      return "fixed";
    case DRIVE_REMOTE:
      return "network";
    case DRIVE_CDROM:
      return "CD/DVD";
    case DRIVE_RAMDISK:
      return "RAM disk";
    default:
      return "unknown";
  }
}

std::string SystemLines() {
  std::string lines;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof(version);
  // The DWORD fields widen to unsigned long long through Format's parameters, matching the %llu
  // conversions.
  if (GetVersionExA(&version))
    lines += Format("Windows version: %llu.%llu", version.dwMajorVersion, version.dwMinorVersion) + " build " +
             std::to_string(version.dwBuildNumber) + "\r\n";
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  // size carries the buffer length in, with room for the terminator, and brings the name's length
  // back out.
  DWORD size = sizeof(name);
  if (GetComputerNameA(name, &size)) lines += std::string("Computer name: ") + name + "\r\n";
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof(memory);
  // Sizes are shown in whole MiB, rounded down: 8589934592 bytes give 8192.
  if (GlobalMemoryStatusEx(&memory))
    lines +=
        Format("Memory: %llu MiB free of %llu MiB", memory.ullAvailPhys / kMebibyte, memory.ullTotalPhys / kMebibyte) +
        "\r\n";
  return lines;
}

std::string DriveLine(char letter) {
  // The root takes the form of a letter followed by a colon and a backslash, which is the form
  // GetDriveTypeA and GetDiskFreeSpaceExA take.
  const std::string root = std::string(1, letter) + ":\\";
  std::string line = root + "  " + DriveTypeName(GetDriveTypeA(root.c_str()));
  ULARGE_INTEGER available{}, total{};
  // No error box for an empty CD or card drive: it is reported as without space.
  const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS);
  if (GetDiskFreeSpaceExA(root.c_str(), &available, &total, nullptr))
    line += Format(", %llu MiB free of %llu MiB", available.QuadPart / kMebibyte, total.QuadPart / kMebibyte);
  // The previous mode is put back, so the setting lasts only for this drive's query.
  SetErrorMode(previousMode);
  return line + "\r\n";
}

std::string DriveLines() {
  std::string lines = "\r\nDrives:\r\n";
  const DWORD mask = GetLogicalDrives();
  // Bit 0 of the mask is A and bit 2 is C, so a mask of 5 lists A: and C:.
  for (int drive = 0; drive < 26; ++drive)
    if (mask & (1u << drive)) lines += DriveLine(static_cast<char>('A' + drive));
  return lines;
}

class QuarnyQtWindow final : public samples::SampleWindow {
 public:
  explicit QuarnyQtWindow(HINSTANCE instance) : SampleWindow(instance, "QuarnyQtWindow", "QuarnyQt") {}

 private:
  void CreateControls() override {
    // A multiline edit breaks lines only at a carriage return followed by a line feed, which is
    // why every report line ends that way.
    report_ = AddControl("EDIT", "", WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, kReportId);
    refresh_ = AddControl("BUTTON", "&Refresh", WS_TABSTOP | BS_DEFPUSHBUTTON, kRefreshId);
    Refresh();
  }

  void Command(int id) override {
    if (id == kRefreshId) Refresh();
  }

  void Arrange(int width, int height) override {
    // The report fills all but the bottom 50 pixels, which hold three margins of 8 and the
    // 26-pixel button row.
    samples::Place(report_, kMargin, kMargin, width - 2 * kMargin, height - 3 * kMargin - kButtonHeight);
    samples::Place(refresh_, width - kMargin - kButtonWidth, height - kMargin - kButtonHeight, kButtonWidth,
                   kButtonHeight);
  }

  // Everything is gathered afresh on each refresh, so a drive added since the last one shows up.
  void Refresh() { SetWindowTextA(report_, (SystemLines() + DriveLines()).c_str()); }

  HWND report_ = nullptr;
  HWND refresh_ = nullptr;
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  QuarnyQtWindow window(instance);
  return window.Run(480, 360, show);
}
