/*
 * Implements SampleWindow: the constructor makes the message font, and Run registers a class whose
 * procedure is WindowProcedureOf<SampleWindow>, passing this as the creation parameter. Attach
 * stores the handle during WM_NCCREATE, before WM_CREATE calls the derived CreateControls, so
 * AddControl already has a parent window. WM_SIZE goes to Arrange, button clicks go to Command,
 * and WM_DESTROY ends the message loop that Run keeps.
 */
#include "samples/win32/sample_window.h"

namespace samples {

SampleWindow::SampleWindow(HINSTANCE instance, const char* className, const char* title)
    : instance_(instance), className_(className), title_(title) {
  NONCLIENTMETRICSA metrics{};
  metrics.cbSize = sizeof(metrics);
  // If the metrics cannot be read, font_ stays nullptr and the controls keep the system font.
  if (SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
    font_ = CreateFontIndirectA(&metrics.lfMessageFont);
}

SampleWindow::~SampleWindow() {
  if (font_ != nullptr) DeleteObject(font_);
}

int SampleWindow::Run(int width, int height, int show) {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = &platform::WindowProcedureOf<SampleWindow>;
  windowClass.hInstance = instance_;
  windowClass.hIcon = LoadIconA(instance_, MAKEINTRESOURCEA(1));
  windowClass.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  windowClass.lpszClassName = className_;
  // A class name that is already registered fails here, so a second Run with the same name answers
  // 1.
  if (!RegisterClassExA(&windowClass)) return 1;
  window_ = CreateWindowExA(0, className_, title_, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, width, height,
                            nullptr, nullptr, instance_, this);
  if (window_ == nullptr) return 1;
  ShowWindow(window_, show);
  UpdateWindow(window_);
  MSG message{};
  // GetMessageA answers 0 at WM_QUIT and -1 on error, and either ends the loop.
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    if (IsDialogMessageA(window_, &message)) continue;  // Tab moves between the controls
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // The wParam of WM_QUIT is the 0 given to PostQuitMessage.
  return static_cast<int>(message.wParam);
}

HWND SampleWindow::AddControl(const char* className, const char* text, DWORD style, int id) {
  HWND control = CreateWindowExA(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
  if (control != nullptr && font_ != nullptr) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
  return control;
}

void SampleWindow::ShowError(const std::string& text) const {
  MessageBoxA(window_, text.c_str(), title_, MB_OK | MB_ICONERROR);
}

void SampleWindow::Attach(HWND window) {
  window_ = window;
}

LRESULT SampleWindow::OnWindowMessage(HWND /*window*/, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CREATE:
      CreateControls();
      return 0;
    case WM_SIZE:
      // lParam holds the new client width in its low word and the height in its high word.
      Arrange(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_COMMAND:
      // Clicks and menu choices only: notifications such as an edit's EN_CHANGE carry a code.
      if (HIWORD(wParam) == BN_CLICKED) Command(LOWORD(wParam));
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window_, message, wParam, lParam);
  }
}

std::string WindowText(HWND control) {
  // One extra byte holds the terminating zero, and the string is then cut to the count actually
  // copied, so a three-letter text gets a buffer of 4 that is cut to 3.
  std::string text(static_cast<size_t>(GetWindowTextLengthA(control)) + 1, '\0');
  text.resize(static_cast<size_t>(GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

void Place(HWND control, int x, int y, int width, int height) {
  // TRUE repaints the control at its new place.
  MoveWindow(control, x, y, width, height, TRUE);
}

}  // namespace samples
