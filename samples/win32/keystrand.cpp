// Keystrand: makes strong passwords for accounts reset from the rescue CD: a length, optional
// digits and symbols, and Copy puts the result on the clipboard.
#define _CRT_RAND_S  // rand_s: the system's cryptographic random numbers
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "samples/win32/sample_window.h"

namespace {

// Control ids that WM_COMMAND carries back to Command; the label gets 0 because it sends no
// commands.
constexpr int kPasswordId = 10;
constexpr int kLengthId = 11;
constexpr int kDigitsId = 12;
constexpr int kSymbolsId = 13;
constexpr int kGenerateId = 14;
constexpr int kCopyId = 15;
constexpr int kMargin = 8;
constexpr int kRowHeight = 26;
constexpr int kLabelWidth = 60;
constexpr int kButtonWidth = 90;
constexpr int kMinimumLength = 4;
constexpr int kMaximumLength = 128;
constexpr int kDefaultLength = 16;

// The base alphabet has 49 letters; digits bring it to 57, and symbols add 12 more, giving 69 with
// both.
std::string Alphabet(bool digits, bool symbols) {
  std::string alphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ";  // without l, I, O: easy to misread
  if (digits) alphabet += "23456789";
  if (symbols) alphabet += "!#$%&*+-=?@_";
  return alphabet;
}

// Each character drawn without bias: values beyond the last whole multiple of the alphabet's size
// are drawn again.
std::string MakePassword(size_t length, const std::string& alphabet) {
  // With 57 characters, UINT_MAX % 57 is 24, so limit is 4294967271, exactly 75350303 times 57;
  // values 0 to 4294967270 spread evenly over the alphabet, and the top 24 values are drawn again.
  const unsigned int limit = UINT_MAX - UINT_MAX % static_cast<unsigned int>(alphabet.size());
  std::string password;
  while (password.size() < length) {
    unsigned int value = 0;
    // rand_s answers non-zero when it fails; the empty string then tells Generate that no password
    // was made, since no accepted length is 0.
    if (rand_s(&value) != 0) return "";
    if (value < limit) password += alphabet[value % alphabet.size()];
  }
  return password;
}

bool CopyToClipboard(HWND owner, const std::string& text) {
  if (!OpenClipboard(owner)) return false;
  // EmptyClipboard clears what was there and makes owner the clipboard's owner before new data is
  // set.
  EmptyClipboard();
  // CF_TEXT needs the terminating zero inside the block, hence the size plus one.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  bool copied = false;
  if (memory != nullptr) {
    std::memcpy(GlobalLock(memory), text.c_str(), text.size() + 1);
    GlobalUnlock(memory);
    copied = SetClipboardData(CF_TEXT, memory) != nullptr;
    // Once SetClipboardData succeeds the system owns the block, so it is freed here only on
    // failure.
    if (!copied) GlobalFree(memory);
  }
  CloseClipboard();
  return copied;
}

class KeystrandWindow final : public samples::SampleWindow {
 public:
  explicit KeystrandWindow(HINSTANCE instance) : SampleWindow(instance, "KeystrandWindow", "Keystrand") {}

 private:
  void CreateControls() override {
    password_ = AddControl("EDIT", "", WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, kPasswordId);
    lengthLabel_ = AddControl("STATIC", "&Length:", SS_LEFT, 0);
    length_ = AddControl("EDIT", std::to_string(kDefaultLength).c_str(), WS_BORDER | WS_TABSTOP | ES_NUMBER, kLengthId);
    digits_ = AddControl("BUTTON", "&Digits", WS_TABSTOP | BS_AUTOCHECKBOX, kDigitsId);
    symbols_ = AddControl("BUTTON", "&Symbols", WS_TABSTOP | BS_AUTOCHECKBOX, kSymbolsId);
    generate_ = AddControl("BUTTON", "&Generate", WS_TABSTOP | BS_DEFPUSHBUTTON, kGenerateId);
    copy_ = AddControl("BUTTON", "&Copy", WS_TABSTOP, kCopyId);
    // Digits starts checked, so the first password draws from the 57-character alphabet.
    SendMessageA(digits_, BM_SETCHECK, BST_CHECKED, 0);
    // Generate runs here so the window opens with a password of the default length already shown.
    Generate();
  }

  void Command(int id) override {
    if (id == kGenerateId) Generate();
    // Copy reads the read-only field, so it copies the password on screen, not a fresh one.
    if (id == kCopyId && !CopyToClipboard(Window(), samples::WindowText(password_)))
      ShowError("The clipboard is in use; try Copy again.");
  }

  void Arrange(int width, int) override {
    samples::Place(password_, kMargin, kMargin, width - 2 * kMargin, kRowHeight);
    // With kMargin 8 and kRowHeight 26 the second row starts at 42 and the buttons at 76;
    // Generate's left edge is width - 196 and Copy's is width - 98, which leaves 8 pixels between
    // them.
    const int row = 2 * kMargin + kRowHeight;
    samples::Place(lengthLabel_, kMargin, row + 4, kLabelWidth, kRowHeight - 4);
    samples::Place(length_, kMargin + kLabelWidth, row, 50, kRowHeight);
    samples::Place(digits_, kMargin + kLabelWidth + 60, row, 80, kRowHeight);
    samples::Place(symbols_, kMargin + kLabelWidth + 150, row, 90, kRowHeight);
    const int buttons = row + kRowHeight + kMargin;
    samples::Place(generate_, width - 2 * (kMargin + kButtonWidth), buttons, kButtonWidth, kRowHeight);
    samples::Place(copy_, width - kMargin - kButtonWidth, buttons, kButtonWidth, kRowHeight);
  }

  void Generate() {
    // atoi answers 0 for an empty or non-numeric field, and the range test then rejects it like
    // any length outside 4 to 128.
    const int length = std::atoi(samples::WindowText(length_).c_str());
    if (length < kMinimumLength || length > kMaximumLength)
      return ShowError("The length must lie between " + std::to_string(kMinimumLength) + " and " +
                       std::to_string(kMaximumLength) + ".");
    const bool digits = SendMessageA(digits_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    const bool symbols = SendMessageA(symbols_, BM_GETCHECK, 0, 0) == BST_CHECKED;
    const std::string password = MakePassword(static_cast<size_t>(length), Alphabet(digits, symbols));
    if (password.empty()) return ShowError("Windows gave no random numbers; no password was made.");
    // The new password replaces the shown one only after every check has passed, so an error
    // leaves the old password in place.
    SetWindowTextA(password_, password.c_str());
  }

  HWND password_ = nullptr;
  HWND lengthLabel_ = nullptr;
  HWND length_ = nullptr;
  HWND digits_ = nullptr;
  HWND symbols_ = nullptr;
  HWND generate_ = nullptr;
  HWND copy_ = nullptr;
};

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int show) {
  KeystrandWindow window(instance);
  return window.Run(420, 160, show);
}
