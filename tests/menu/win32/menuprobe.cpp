// Reports the menu window to the Wine test, one fact per line on standard output:
//   menuprobe buttons  -> "window L T R B", then "button L T R B caption" per tool bar button
//   menuprobe message  -> "message TEXT" and "ok L T R B" of the open message box "Applications"
//   menuprobe popup    -> "popup L T R B" of the open pop-up menu
// Rectangles are in screen pixels. The tool bar lives in another process, so its answers are
// fetched through memory allocated in that process. A pop-up menu's items cannot be read from
// another process under Wine, so the test learns them by choosing.
// clang-format off
#include <windows.h>  // first: the other Windows headers build on its types
#include <commctrl.h>
// clang-format on

#include <cstdio>
#include <string>

namespace {

constexpr char kTitle[] = "Applications";

// A buffer inside the tool bar's process.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, SIZE_T size) : size_(size) {
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, processId);
    if (process_ != nullptr) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (address_ != nullptr) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_ != nullptr) CloseHandle(process_);
  }
  RemoteBuffer(const RemoteBuffer&) = delete;
  RemoteBuffer& operator=(const RemoteBuffer&) = delete;

  bool Valid() const { return address_ != nullptr; }
  LPARAM Address() const { return reinterpret_cast<LPARAM>(address_); }
  template <typename T>
  T Read() const {
    T value{};
    ReadProcessMemory(process_, address_, &value, sizeof(T) < size_ ? sizeof(T) : size_, nullptr);
    return value;
  }

 private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  SIZE_T size_;
};

void PrintRect(const char* label, RECT rect, const std::string& text = "") {
  std::printf("%s %ld %ld %ld %ld%s%s\n", label, rect.left, rect.top, rect.right, rect.bottom, text.empty() ? "" : " ",
              text.c_str());
}

std::string ButtonCaption(HWND toolbar, int command, RemoteBuffer& buffer) {
  if (SendMessageA(toolbar, TB_GETBUTTONTEXTA, command, buffer.Address()) < 0) return "";
  struct Text {
    char chars[256];
  };
  Text text = buffer.Read<Text>();
  text.chars[255] = '\0';
  return text.chars;
}

int ReportButtons() {
  HWND form = FindWindowA("TformApplications", kTitle);
  HWND toolbar = form != nullptr ? FindWindowExA(form, nullptr, TOOLBARCLASSNAMEA, nullptr) : nullptr;
  if (toolbar == nullptr) {
    std::puts("error no menu window");
    return 1;
  }
  RECT window{};
  GetWindowRect(form, &window);
  PrintRect("window", window);
  RemoteBuffer buffer(toolbar, 512);
  if (!buffer.Valid()) {
    std::puts("error no access to the menu process");
    return 1;
  }
  int count = static_cast<int>(SendMessageA(toolbar, TB_BUTTONCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    SendMessageA(toolbar, TB_GETBUTTON, i, buffer.Address());
    int command = buffer.Read<TBBUTTON>().idCommand;
    SendMessageA(toolbar, TB_GETITEMRECT, i, buffer.Address());
    RECT item = buffer.Read<RECT>();
    MapWindowPoints(toolbar, nullptr, reinterpret_cast<POINT*>(&item), 2);
    PrintRect("button", item, ButtonCaption(toolbar, command, buffer));
  }
  return 0;
}

int ReportMessageBox() {
  HWND box = FindWindowA("#32770", kTitle);
  if (box == nullptr) {
    std::puts("error no message box");
    return 1;
  }
  char text[512] = {};
  GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
  std::printf("message %s\n", text);
  RECT ok{};
  GetWindowRect(GetDlgItem(box, IDOK), &ok);
  PrintRect("ok", ok);
  return 0;
}

int ReportPopupMenu() {
  // Only a visible window of the menus' class is an open pop-up menu.
  for (HWND popup = FindWindowExA(nullptr, nullptr, "#32768", nullptr); popup != nullptr;
       popup = FindWindowExA(nullptr, popup, "#32768", nullptr)) {
    if (!IsWindowVisible(popup)) continue;
    RECT rect{};
    GetWindowRect(popup, &rect);
    PrintRect("popup", rect);
    return 0;
  }
  std::puts("error no pop-up menu");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::string what = argc > 1 ? argv[1] : "";
  if (what == "buttons") return ReportButtons();
  if (what == "message") return ReportMessageBox();
  if (what == "popup") return ReportPopupMenu();
  std::puts("usage: menuprobe buttons|message|popup");
  return 2;
}
