// The Win32 window driven through its own controls, as Windows (Wine in CI) delivers their
// notifications: a check mark changed by the mouse or by the keyboard runs the wizard check at once,
// and page 1's lists follow the form.
#include "creator/main/win32/wizard_window.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "creator/main/startup.h"
#include "creator/main/win32/boot_test_runner.h"
#include "creator/main/win32/screen_bitmap.h"
#include "platform/platform.h"
#include "tests/win32/win32_test_support.h"

namespace {

using qbcd::TWizardPage;
using qbcd_win32_test::TempFolder;

// Errors are collected instead of opening a modal box nobody can close.
class TestWindow : public qbcd::TWizardWindow {
 public:
  using TWizardWindow::TWizardWindow;
  void ShowMessage(const std::string& Text) override { Messages.push_back(Text); }
  std::optional<std::string> ChooseFolder(const std::string& /*StartFolder*/) override { return Chosen; }
  std::vector<std::string> Messages;
  std::optional<std::string> Chosen;
};

struct ChildQuery {
  const char* ClassName;
  const char* Text;  // nullptr: any
  bool MultiLine;    // for edits: the log (true) or the path field (false)
  int Skipped = 0;   // how many matches to pass over
  HWND Found = nullptr;
};

BOOL CALLBACK MatchChild(HWND child, LPARAM parameter) {
  auto& query = *reinterpret_cast<ChildQuery*>(parameter);
  char name[64] = {}, text[1024] = {};
  GetClassNameA(child, name, sizeof name);
  GetWindowTextA(child, text, sizeof text);
  const bool multiLine = (GetWindowLongA(child, GWL_STYLE) & ES_MULTILINE) != 0;
  if (lstrcmpiA(name, query.ClassName) != 0 || (query.Text && std::string(text) != query.Text)) return TRUE;
  if (lstrcmpiA(name, WC_EDITA) == 0 && multiLine != query.MultiLine) return TRUE;
  if (query.Skipped-- > 0) return TRUE;
  query.Found = child;
  return FALSE;
}

HWND Child(HWND window, const char* className, const char* text = nullptr, bool multiLine = false, int skipped = 0) {
  ChildQuery query{className, text, multiLine, skipped};
  EnumChildWindows(window, MatchChild, reinterpret_cast<LPARAM>(&query));
  return query.Found;
}

void WriteFile(const TempFolder& temp, const std::string& relative, const std::string& content = "x") {
  const std::string path = temp / relative;
  ASSERT_TRUE(platform::Files().ForceDirectories(path.substr(0, path.find_last_of('\\'))));
  temp.WriteFile(relative, content);
}

// A first show that cannot write the log: the error is reported, the list still shows what was read,
// page 1 stays closed, and a click on the status text tries again once the folder can be written.
TEST(WizardWindowWin32FirstShow, ThatCannotWriteTheLogKeepsThePagesConsistent) {
  qbcd::InitializeCreator();
  TempFolder temp;
  WriteFile(temp, "Creator\\plugins\\alpha.xml", "<plugin><application><name>alpha</name></application></plugin>");
  const std::string work = "C:\\QuarnyBootCD";
  // The check needs a machine without a working folder, and leaves it there: it never removes one.
  if (platform::Files().DirectoryExists(work))
    GTEST_SKIP() << "this Windows has a working folder " << work << " already";
  ASSERT_TRUE(platform::Files().WriteFile(work, "a file where the working folder belongs"));
  TestWindow window(GetModuleHandleA(nullptr), temp / "Creator\\");
  window.Show(SW_SHOWNA);
  EXPECT_EQ(window.Messages.size(), 1u);
  EXPECT_EQ(ListView_GetItemCount(Child(window.Handle(), WC_LISTVIEWA)), 1);
  EXPECT_FALSE(IsWindowEnabled(Child(window.Handle(), WC_BUTTONA, "&Next")));
  EXPECT_NE(window.Form().labelAIKStatus.find("cannot be written"), std::string::npos) << window.Form().labelAIKStatus;

  HWND status = Child(window.Handle(), WC_STATICA, window.Form().labelAIKStatus.c_str());
  ASSERT_NE(status, nullptr);
  ASSERT_TRUE(platform::Files().DeleteFile(work));
  SendMessageA(window.Handle(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(status), STN_CLICKED),
               reinterpret_cast<LPARAM>(status));
  EXPECT_TRUE(platform::Files().FileExists(window.Form().LogFileName()));
  EXPECT_EQ(window.Form().labelAIKStatus.find("cannot be written"), std::string::npos) << window.Form().labelAIKStatus;
}

constexpr const char* kLongPurpose =
    "Checks every disk of the machine for bad sectors, lists the files they touch and copies what can still be read";

class WizardWindowWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    qbcd::InitializeCreator();
    for (const char* tool :
         {"Kit\\Tools\\x86\\imagex.exe", "Kit\\Tools\\PETools\\peimg.exe", "Kit\\Tools\\PETools\\oscdimg.exe",
          "Kit\\Tools\\PETools\\x86\\winpe.wim", "Apps\\Alpha\\alpha.exe"})
      WriteFile(temp_, tool);
    WriteFile(temp_, "Creator\\plugins\\alpha.xml",
              "<plugin><application><name>alpha</name><displayname>Alpha</displayname><purpose>" +
                  std::string(kLongPurpose) +
                  "</purpose></application>"
                  "<files><required menuitem=\"Alpha\">alpha.exe</required></files><detectors>"
                  "<detector type=\"filesys\">" +
                  (temp_ / "Apps\\Alpha") + "</detector></detectors></plugin>");
    window_ = std::make_unique<TestWindow>(GetModuleHandleA(nullptr), temp_ / "Creator\\");
    window_->Show(SW_SHOWNA);
    SetWindowTextA(Child(window_->Handle(), WC_EDITA), (temp_ / "Kit\\").c_str());
    window_->Chosen = temp_ / "Drivers";
    next_ = Child(window_->Handle(), WC_BUTTONA, "&Next");
    list_ = Child(window_->Handle(), WC_LISTVIEWA);
  }
  void TearDown() override { window_.reset(); }

  TempFolder temp_;
  std::unique_ptr<TestWindow> window_;
  HWND next_ = nullptr, list_ = nullptr;
};

TEST_F(WizardWindowWin32Test, EveryChangeOfACheckMarkRunsTheWizardCheckAtOnce) {
  ASSERT_NE(next_, nullptr);
  ASSERT_NE(list_, nullptr);
  ASSERT_TRUE(IsWindowEnabled(next_)) << "the kit is complete";
  SendMessageA(next_, BM_CLICK, 0, 0);
  ASSERT_EQ(window_->Form().ActivePage, TWizardPage::wpApplications);
  ASSERT_EQ(ListView_GetItemCount(list_), 1);
  ASSERT_TRUE(IsWindowEnabled(next_));

  ListView_SetCheckState(list_, 0, FALSE);  // what a click on the box does
  EXPECT_FALSE(IsWindowEnabled(next_)) << "the check ran after the mark changed, not one click late";
  EXPECT_EQ(window_->Form().Pages[1].ImageIndex, 0);

  SetFocus(list_);
  ListView_SetItemState(list_, 0, LVIS_FOCUSED | LVIS_SELECTED, LVIS_FOCUSED | LVIS_SELECTED);
  SendMessageA(list_, WM_KEYDOWN, VK_SPACE, 0);
  SendMessageA(list_, WM_KEYUP, VK_SPACE, 0);
  EXPECT_EQ(ListView_GetCheckState(list_, 0), TRUE) << "Space toggles the focused row";
  EXPECT_TRUE(IsWindowEnabled(next_)) << "a keyboard change runs the same check";
  EXPECT_EQ(window_->Form().Pages[1].ImageIndex, 1);
  EXPECT_TRUE(window_->Messages.empty());
}

void Click(HWND button) {
  ASSERT_NE(button, nullptr);
  SendMessageA(button, BM_CLICK, 0, 0);
}

// Page 2's drivers row: a folder chosen with "..." (the second on the window, after the kit's)
// shows in its field, and Clear empties it again.
TEST_F(WizardWindowWin32Test, DriversFolderIsChosenShownAndCleared) {
  WriteFile(temp_, "Drivers\\net\\net.inf", "[Version]");
  Click(next_);
  HWND browse = Child(window_->Handle(), WC_BUTTONA, "...", false, 1);
  HWND field = Child(window_->Handle(), WC_EDITA, nullptr, false, 1);
  ASSERT_NE(field, nullptr);
  Click(browse);
  EXPECT_EQ(window_->Form().editDriversPath, temp_ / "Drivers\\");
  char shown[MAX_PATH] = {};
  GetWindowTextA(field, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), temp_ / "Drivers\\");
  EXPECT_TRUE(IsWindowVisible(field));

  Click(Child(window_->Handle(), WC_BUTTONA, "Clear"));
  GetWindowTextA(field, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), "");
  EXPECT_EQ(window_->Form().editDriversPath, "");
  EXPECT_TRUE(window_->Messages.empty());
}

// Page 2's list: a purpose longer than its column widens it and the list scrolls sideways to show
// it whole; the Machine column is there and fits its header.
TEST_F(WizardWindowWin32Test, ApplicationListShowsWholePurposesAndTheMachineColumn) {
  Click(next_);
  ASSERT_EQ(Header_GetItemCount(ListView_GetHeader(list_)), 4);
  char caption[32] = {};
  LVCOLUMNA column{};
  column.mask = LVCF_TEXT;
  column.pszText = caption;
  column.cchTextMax = sizeof caption;
  ASSERT_TRUE(ListView_GetColumn(list_, 3, &column));
  EXPECT_EQ(std::string(caption), "Machine");
  EXPECT_GE(ListView_GetColumnWidth(list_, 3), ListView_GetStringWidth(list_, "Machine"));
  EXPECT_GT(ListView_GetColumnWidth(list_, 1), ListView_GetStringWidth(list_, kLongPurpose));
  EXPECT_NE(GetWindowLongA(list_, GWL_STYLE) & WS_HSCROLL, 0) << "the columns are wider than the list";
}

// Page 3 under a run: the bar follows the form's progress, the title tells it only while the run goes
// on, and a run that failed offers neither the result's buttons nor the boot test.
TEST_F(WizardWindowWin32Test, ProgressBarFollowsTheRunAndTheResultWaitsForACd) {
  WriteFile(temp_, "Creator\\Applications.exe", "MZ");
  Click(next_);
  Click(next_);
  ASSERT_EQ(window_->Form().ActivePage, TWizardPage::wpCreateCD);
  HWND bar = Child(window_->Handle(), PROGRESS_CLASSA);
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(IsWindowVisible(bar));
  Click(next_);  // Finish: the stand-in kit tools cannot mount, so the run stops there
  ASSERT_FALSE(window_->Form().RunSucceeded());
  EXPECT_GT(window_->Form().Progress.Percent(), 0);
  EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), window_->Form().Progress.Percent());
  char title[128] = {};
  GetWindowTextA(window_->Handle(), title, sizeof title);
  EXPECT_EQ(std::string(title), qbcd::ApplicationTitle);
  for (const char* caption : {"Open folder", "Copy path", "Test in a virtual machine"}) {
    HWND button = Child(window_->Handle(), WC_BUTTONA, caption);
    ASSERT_NE(button, nullptr) << caption;
    EXPECT_FALSE(IsWindowVisible(button)) << caption << ": there is no CD";
  }
}

// The folder of this test program, where the Windows build puts its helper programs too.
std::string OwnFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, sizeof path);
  const std::string own = path;
  return own.substr(0, own.find_last_of('\\') + 1);
}

// A run that succeeds, with the kit's tools as stand-ins (kit_stand_in.exe): the whole path and its
// buttons show, and the log shows its last line from its left edge, though a line before it (the one
// that asks for a CD burning program) is wider than the log and the result's rows made the log shorter.
TEST_F(WizardWindowWin32Test, SuccessfulRunShowsTheResultAndTheLogsLastLine) {
  for (const char* tool :
       {"Kit\\Tools\\x86\\imagex.exe", "Kit\\Tools\\PETools\\peimg.exe", "Kit\\Tools\\PETools\\oscdimg.exe"})
    ASSERT_TRUE(CopyFileA((OwnFolder() + "kit_stand_in.exe").c_str(), (temp_ / tool).c_str(), FALSE)) << tool;
  SetEnvironmentVariableA("QBCD_STAND_IN_STEP_MS", "0");
  WriteFile(temp_, "Creator\\Applications.exe", "MZ");
  Click(next_);
  Click(next_);
  Click(next_);  // Finish
  std::string log;
  for (const std::string& line : window_->Form().memoAction.Lines()) log += line + "\n";
  ASSERT_TRUE(window_->Form().RunSucceeded()) << log;

  // The log: of the multi-line edits (the result's paths are some), the one with the most lines.
  HWND memo = nullptr;
  for (int skipped = 0; HWND edit = Child(window_->Handle(), WC_EDITA, nullptr, true, skipped); ++skipped)
    if (!memo || SendMessageA(edit, EM_GETLINECOUNT, 0, 0) > SendMessageA(memo, EM_GETLINECOUNT, 0, 0)) memo = edit;
  ASSERT_NE(memo, nullptr);
  const auto lastLine = SendMessageA(memo, EM_GETLINECOUNT, 0, 0) - 1;
  const auto lastLineStart = static_cast<WPARAM>(SendMessageA(memo, EM_LINEINDEX, lastLine, 0));
  const auto position = static_cast<DWORD>(SendMessageA(memo, EM_POSFROMCHAR, lastLineStart, 0));
  const int x = static_cast<short>(LOWORD(position)), y = static_cast<short>(HIWORD(position));
  RECT client{};
  GetClientRect(memo, &client);
  EXPECT_GE(x, 0) << "the log stays scrolled sideways";
  EXPECT_LT(x, 10) << "the log stays scrolled sideways";
  EXPECT_GE(y, 0) << "the last line is above the log's view";
  EXPECT_LT(y, client.bottom) << "the last line is below the log's view";

  ASSERT_FALSE(window_->Form().MadeFiles.empty());
  const std::string iso = window_->Form().MadeFiles.front().Path;
  HWND path = Child(window_->Handle(), WC_EDITA, iso.c_str(), true);
  ASSERT_NE(path, nullptr) << iso;
  EXPECT_TRUE(IsWindowVisible(path));
  for (const char* caption : {"Open folder", "Copy path"})
    EXPECT_TRUE(IsWindowVisible(Child(window_->Handle(), WC_BUTTONA, caption))) << caption;
}

// Only the given folder is on PATH while it lives; the old PATH comes back however the test ends.
struct PathOverride {
  char Saved[32767] = {};
  explicit PathOverride(const std::string& path) {
    GetEnvironmentVariableA("PATH", Saved, sizeof Saved);
    SetEnvironmentVariableA("PATH", path.c_str());
  }
  ~PathOverride() { SetEnvironmentVariableA("PATH", Saved); }
};

bool Ticked(HWND box) {
  return SendMessageA(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// Page 3's choice of what the run makes: the USB stick image's box opens only with its maker beside
// the creator and its programs on PATH, the line beside it says what is missing, and the last ticked
// box stays ticked.
TEST_F(WizardWindowWin32Test, UsbImageBoxOpensOnlyWithItsMakerAndItsPrograms) {
  const auto path = std::make_unique<PathOverride>(temp_ / "Tools");
  WriteFile(temp_, "Tools\\mkfs.fat.exe", "MZ");
  Click(next_);
  Click(next_);
  ASSERT_EQ(window_->Form().ActivePage, TWizardPage::wpCreateCD);
  HWND iso = Child(window_->Handle(), WC_BUTTONA, "CD image (ISO)");
  HWND usb = Child(window_->Handle(), WC_BUTTONA, "USB stick image");
  ASSERT_TRUE(iso && usb);
  EXPECT_TRUE(Ticked(iso) && IsWindowEnabled(iso));
  EXPECT_FALSE(Ticked(usb) || IsWindowEnabled(usb));
  EXPECT_EQ(window_->Form().labelUSBImageUnavailable,
            "No USB stick image can be made here: its maker qbcd-usbimage is not in the folder " +
                (temp_ / "Creator\\") + ".");
  EXPECT_TRUE(IsWindowVisible(Child(window_->Handle(), WC_STATICA, window_->Form().labelUSBImageUnavailable.c_str())));
  Click(iso);
  EXPECT_TRUE(Ticked(iso)) << "nothing would be made";

  WriteFile(temp_, "Creator\\qbcd-usbimage.exe", "MZ");
  Click(iso);  // any handler looks again
  EXPECT_EQ(window_->Form().labelUSBImageUnavailable,
            "No USB stick image can be made here: the programs it runs were not found: mcopy, syslinux. Install "
            "them and add their folder to PATH.");
  EXPECT_FALSE(IsWindowEnabled(usb));

  WriteFile(temp_, "Tools\\mcopy.exe", "MZ");
  WriteFile(temp_, "Tools\\syslinux.exe", "MZ");
  Click(iso);
  EXPECT_EQ(window_->Form().labelUSBImageUnavailable, "");
  ASSERT_TRUE(IsWindowEnabled(usb));
  Click(usb);
  Click(iso);
  EXPECT_TRUE(Ticked(usb));
  EXPECT_FALSE(Ticked(iso));
  EXPECT_TRUE(window_->Form().cbMakeUSBImage.Checked && !window_->Form().cbMakeISO.Checked) << "the form took both";
  EXPECT_TRUE(window_->Messages.empty());
}

// Without QEMU the boot test says where it looked and how to get it; with a program in QEMU's
// place that ends at once, it says so: it did not wait for the time limit.
TEST(WindowsBootTest, SaysWhereItLookedForQemuAndNeverWaitsForOneThatEnded) {
  if (platform::Files().FileExists("C:\\Program Files\\qemu\\qemu-system-x86_64.exe"))
    GTEST_SKIP() << "QEMU is installed in its default folder here";
  TempFolder temp;
  const auto path = std::make_unique<PathOverride>(temp.Path());
  std::vector<std::string> lines;
  qbcd::TBootTestRequest request;
  request.ImagePath = temp / "cd.iso";
  request.WorkFolder = temp.Path();
  request.TimeoutSeconds = 60;
  request.Log = [&](const std::string& line) { lines.push_back(line); };
  request.KeepGoing = [] { return true; };
  EXPECT_FALSE(qbcd::RunWindowsBootTest(request));
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(
      lines[0],
      "The CD cannot be tested: qemu-system-x86_64.exe was found neither on PATH nor in C:\\Program Files\\qemu\\.");
  EXPECT_NE(lines[1].find("https://www.qemu.org/download/#windows"), std::string::npos) << lines[1];

  char system[MAX_PATH] = {};
  GetSystemDirectoryA(system, sizeof system);
  ASSERT_TRUE(
      CopyFileA((std::string(system) + "\\hostname.exe").c_str(), (temp / "qemu-system-x86_64.exe").c_str(), FALSE));
  EXPECT_EQ(qbcd::FindQemu(), temp / "qemu-system-x86_64.exe");
  lines.clear();
  EXPECT_FALSE(qbcd::RunWindowsBootTest(request));
  EXPECT_EQ(lines, (std::vector<std::string>{"Starting " + (temp / "qemu-system-x86_64.exe") + " (BIOS)...",
                                             "BIOS: not reached; qemu ended first. The serial port stayed silent."}));

  // An image that serves UEFI machines is booted under QEMU's own UEFI firmware too, once it is there.
  request.Uefi = true;
  const std::string firmware = temp / "share\\edk2-x86_64-code.fd";
  lines.clear();
  EXPECT_FALSE(qbcd::RunWindowsBootTest(request));
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "UEFI: not tested: the UEFI firmware " + firmware +
                          " that QEMU for Windows installs is missing; install QEMU again with its firmware files.");
  ASSERT_TRUE(CreateDirectoryA((temp / "share").c_str(), nullptr));
  ASSERT_TRUE(std::ofstream(firmware) << "firmware");
  lines.clear();
  EXPECT_FALSE(qbcd::RunWindowsBootTest(request));
  EXPECT_EQ(lines, (std::vector<std::string>{"Starting " + (temp / "qemu-system-x86_64.exe") + " (BIOS)...",
                                             "BIOS: not reached; qemu ended first. The serial port stayed silent.",
                                             "Starting " + (temp / "qemu-system-x86_64.exe") + " (UEFI)...",
                                             "UEFI: not reached; qemu ended first. The serial port stayed silent."}));
}

// A choice in a drop-down list, with the notification Windows sends when the user makes it.
void Choose(HWND list, int index) {
  SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
}

TEST_F(WizardWindowWin32Test, BootFilesListOffers2023ForAnAmd64CdWhoseKitHasThem) {
  WriteFile(temp_, "Kit\\Tools\\PETools\\amd64\\winpe.wim");
  WriteFile(temp_, "Kit\\Tools\\PETools\\amd64\\boot\\efisys_EX.bin");
  HWND path = Child(window_->Handle(), WC_EDITA);
  SetWindowTextA(path, "");
  SetWindowTextA(path, (temp_ / "Kit\\").c_str());
  HWND architecture = Child(window_->Handle(), WC_COMBOBOXA, "x86");
  HWND bootFiles = Child(window_->Handle(), WC_COMBOBOXA, "2011");
  ASSERT_NE(architecture, nullptr);
  ASSERT_NE(bootFiles, nullptr);
  EXPECT_FALSE(IsWindowEnabled(bootFiles)) << "an x86 CD boots through BIOS only";

  Choose(architecture, 1);
  ASSERT_EQ(window_->Form().cbArchitecture, "amd64");
  ASSERT_TRUE(IsWindowEnabled(bootFiles));
  ASSERT_EQ(SendMessageA(bootFiles, CB_GETCOUNT, 0, 0), 2);
  Choose(bootFiles, 1);
  EXPECT_EQ(window_->Form().cbBootFiles, "2023");

  Choose(architecture, 0);
  EXPECT_EQ(window_->Form().cbBootFiles, "2011");
  char shown[16] = {};
  GetWindowTextA(bootFiles, shown, sizeof shown);
  EXPECT_STREQ(shown, "2011") << "the list shows the choice taken back";
  EXPECT_TRUE(window_->Messages.empty());
}

// The folder of this test program, where the test helpers are built.
std::string TestProgramFolder() {
  char path[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, path, MAX_PATH);
  const std::string program(path);
  return program.substr(0, program.find_last_of('\\'));
}

// A QEMU that reaches the sample boot code at once and answers the monitor's screendump: the run
// says so, and the screen is saved as a bitmap beside the image, which the window can show.
TEST(WindowsBootTest, SavesTheScreenOfAReachedBootBesideTheImage) {
  if (platform::Files().FileExists("C:\\Program Files\\qemu\\qemu-system-x86_64.exe"))
    GTEST_SKIP() << "QEMU is installed in its default folder here";
  TempFolder temp;
  ASSERT_TRUE(
      CopyFileA((TestProgramFolder() + "\\fake_qemu.exe").c_str(), (temp / "qemu-system-x86_64.exe").c_str(), FALSE));
  const auto path = std::make_unique<PathOverride>(temp.Path());
  std::vector<std::string> lines, screenshots;
  qbcd::TBootTestRequest request;
  request.ImagePath = temp / "QuarnyBootCD.iso";
  request.WorkFolder = temp.Path();
  request.TimeoutSeconds = 60;
  request.Log = [&](const std::string& line) { lines.push_back(line); };
  request.Screenshot = [&](const std::string& screenshot) { screenshots.push_back(screenshot); };
  request.KeepGoing = [] { return true; };
  EXPECT_TRUE(qbcd::RunWindowsBootTest(request));
  const std::string bitmap = temp / "QuarnyBootCD-BIOS.bmp";
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], "BIOS: reached the sample boot code in 0 s, screenshot " + bitmap);
  EXPECT_EQ(screenshots, std::vector<std::string>{bitmap});
  std::ifstream file(bitmap, std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // 54 header bytes, then the one row of 2 pixels, blue-green-red each, padded to 8 bytes.
  ASSERT_EQ(bytes.size(), 62u);
  EXPECT_EQ(bytes.substr(0, 2), "BM");
  EXPECT_EQ(bytes.substr(54), std::string("\x00\x00\xFF\xFF\x00\x00\x00\x00", 8));
}

// QEMU's pixmap becomes a bottom-up BMP; a pixmap not written to its end, or not one, is none yet.
TEST(ScreenBitmap, ConvertsOnlyACompletePixmap) {
  const std::string pixels("\x01\x02\x03\x04\x05\x06", 6);
  const auto bitmap = qbcd::BitmapOfPortablePixmap("P6\n# QEMU\n1 2\n255\n" + pixels);
  ASSERT_TRUE(bitmap);
  ASSERT_EQ(bitmap->size(), 54u + 8u);
  EXPECT_EQ(bitmap->substr(54), std::string("\x06\x05\x04\x00\x03\x02\x01\x00", 8)) << "the last row first";
  for (const std::string& incomplete :
       {"P6\n1 2\n255\n" + pixels.substr(0, 5), std::string("P6\n1 2\n"), "P3\n1 2\n255\n" + pixels,
        "P6\n1 2\n65535\n" + pixels, "P6\n0 2\n255\n" + pixels, "P6\n99999999 1\n255\n" + pixels}) {
    EXPECT_FALSE(qbcd::BitmapOfPortablePixmap(incomplete)) << incomplete;
  }
}

}  // namespace
