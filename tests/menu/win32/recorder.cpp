// A stand-in for Windows PE's wpeinit.exe and drvload.exe in the menu's Wine test: each start
// appends "<its file name> start <its arguments>" to X:\calls.txt, waits a second, so that a caller
// that does not wait shows, and appends "<its file name> end".
#include <windows.h>

#include <string>

namespace {

void Record(const std::string& line) {
  HANDLE file = CreateFileA("X:\\calls.txt", FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                            0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::string text = line + "\r\n";
  DWORD written = 0;
  WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
  CloseHandle(file);
}

// The command line without the program's own name, quoted or not.
std::string Arguments() {
  std::string line = GetCommandLineA();
  size_t end = line.empty() ? 0 : (line[0] == '"' ? line.find('"', 1) : line.find(' '));
  if (end == std::string::npos) return "";
  size_t start = line.find_first_not_of(' ', end + 1);
  return start == std::string::npos ? "" : line.substr(start);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  char path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string self(path, length);
  std::string name = self.substr(self.find_last_of('\\') + 1);
  Record(name + " start " + Arguments());
  Sleep(1000);
  Record(name + " end");
  return 0;
}
