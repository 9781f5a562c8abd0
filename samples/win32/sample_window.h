// The frame every sample program shares: a resizable top-level window with the dialog font, child
// controls created by id, and the message loop. A program derives from it and fills in the window.
#pragma once

// clang-format off
#include <windows.h>  // first: the other Windows headers build on its types
// clang-format on

#include <string>

#include "platform/win32/window_procedure.h"

namespace samples {

class SampleWindow {
 public:
  SampleWindow(HINSTANCE instance, const char* className, const char* title);
  virtual ~SampleWindow();
  SampleWindow(const SampleWindow&) = delete;
  SampleWindow& operator=(const SampleWindow&) = delete;

  // Creates and shows the window, then runs the message loop until it closes; answers the exit code.
  int Run(int width, int height, int show);

 protected:
  // Builds the child controls once the window exists.
  virtual void CreateControls() = 0;
  // A button click or menu choice.
  virtual void Command(int id) = 0;
  // Lays the controls out in a client area of the given size.
  virtual void Arrange(int width, int height) = 0;

  HWND Window() const { return window_; }
  HINSTANCE Instance() const { return instance_; }
  // A child control of a system class ("BUTTON", "EDIT"...) with the dialog font.
  HWND AddControl(const char* className, const char* text, DWORD style, int id);
  void ShowError(const std::string& text) const;

 private:
  friend LRESULT CALLBACK platform::WindowProcedureOf<SampleWindow>(HWND, UINT, WPARAM, LPARAM);
  void Attach(HWND window);
  LRESULT OnWindowMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  HINSTANCE instance_;
  const char* className_;
  const char* title_;
  HWND window_ = nullptr;
  HFONT font_ = nullptr;
};

// The whole text of a control.
std::string WindowText(HWND control);
// Places a control at x, y with the given size.
void Place(HWND control, int x, int y, int width, int height);

}  // namespace samples
