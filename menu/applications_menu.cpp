/*
 * Runs a boot menu form through an IMenuHost. On creation it runs wpeinit, then drvload once per
 * .inf file under the drivers folder, and loads the menu entries; on showing it reports a ready
 * line. ArrangeBar takes measured widths for every entry plus More and Reboot, and sets how many
 * entries stay on the bar; Buttons and MoreItems then split the entries at that count. Until
 * ArrangeBar runs, every loaded entry counts as on the bar. An entry button's tag is its index.
 */
#include "menu/applications_menu.h"

#include <algorithm>
#include <cstddef>
#include <numeric>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "base/text_rules.h"

namespace menu {
namespace {

TMenuButton MoreButton() {
  return TMenuButton{kMoreCaption, "", kMoreTag};
}

TMenuButton RebootButton() {
  return TMenuButton{kRebootCaption, "", kRebootTag};
}

}  // namespace

TformApplications::TformApplications(IMenuHost& host, std::string programFolder)
    : FHost(host), FProgramFolder(std::move(programFolder)) {}

void TformApplications::FormCreate() {
  PrepareSystem();
  LoadMenu();
}

namespace {

// Case-insensitive ".inf" suffix; the path must be longer than the suffix, so a bare ".inf" is
// refused.
bool IsDriverFile(const std::string& path) {
  constexpr std::string_view kExtension = ".inf";
  return path.size() > kExtension.size() &&
         text_rules::SameTextAscii(std::string_view(path).substr(path.size() - kExtension.size()), kExtension);
}

// Wraps the path in double quotes so that a path with spaces stays one argument.
std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

}  // namespace

// Each line goes to both the startup log file and the serial port, ending in CR LF.
void TformApplications::Report(const std::string& line) {
  FHost.AppendToFile(kStartupLogPath, line + "\r\n");
  FHost.WriteSerial(line + "\r\n");
}

void TformApplications::Step(const std::string& text) {
  Report(std::string(kStepLinePrefix) + text);
}

// Reports, as one step line, whether the tool could not start, ended with its exit code, or ran
// past TimeoutSeconds; no outcome stops the preparation.
void TformApplications::RunTool(const std::string& name, const std::string& path, const std::string& arguments,
                                int timeoutSeconds) {
  TProgramRun run = FHost.RunAndWait(path, arguments, timeoutSeconds);
  switch (run.End) {
    case TProgramRun::EEnd::NotStarted:
      Step(name + " could not be started");
      break;
    case TProgramRun::EEnd::Ended:
      Step(name + " ended with exit code " + std::to_string(run.ExitCode));
      break;
    case TProgramRun::EEnd::TimedOut:
      Step(name + " did not end within " + std::to_string(timeoutSeconds) + " s, going on");
      break;
  }
}

void TformApplications::PrepareSystem() {
  if (FHost.FileExists(kWpeinitPath)) {
    RunTool("wpeinit", kWpeinitPath, "", kWpeinitTimeoutSeconds);
  } else {
    Step(std::string("wpeinit skipped, ") + kWpeinitPath + " is missing");
  }
  // Only .inf files are kept, sorted ASCII case-insensitively, so drivers load in a fixed order
  // whatever order the listing gives.
  std::vector<std::string> drivers = FHost.FilesBelow(kDriversFolder);
  std::erase_if(drivers, [](const std::string& path) { return !IsDriverFile(path); });
  std::sort(drivers.begin(), drivers.end(),
            [](const std::string& a, const std::string& b) { return text_rules::CompareTextAscii(a, b) < 0; });
  if (drivers.empty()) {
    Step(std::string("drvload skipped, no .inf file under ") + kDriversFolder);
  } else if (!FHost.FileExists(kDrvloadPath)) {
    Step("drvload skipped, " + std::string(kDrvloadPath) + " is missing (" + std::to_string(drivers.size()) +
         " .inf files not loaded)");
  } else {
    for (const std::string& driver : drivers)
      RunTool("drvload " + driver, kDrvloadPath, Quoted(driver), kDrvloadTimeoutSeconds);
  }
}

void TformApplications::FormShow() {
  Report(ReadyLine());
}

// A firmware type of 1 or 2 from the host decides; any other value, or none, falls back to whether
// UEFI variables can be read.
std::string TformApplications::FirmwareName() {
  std::optional<uint32_t> type = FHost.PeFirmwareType();
  if (type == 1u) return "BIOS";
  if (type == 2u) return "UEFI";
  return FHost.UefiVariablesAvailable() ? "UEFI" : "BIOS";
}

// The file's first line without blanks or line end; "unknown" when there is none.
std::string TformApplications::BuildId() {
  std::optional<std::string> text = FHost.ReadFile(FProgramFolder + kBuildIdFileName);
  std::vector<std::string> lines = text ? text_rules::SplitLines(*text) : std::vector<std::string>{};
  std::string id = lines.empty() ? "" : text_rules::TrimControls(lines.front());
  return id.empty() ? "unknown" : id;
}

// Counts every loaded entry, not only those on the bar.
std::string TformApplications::ReadyLine() {
  return kReadyLinePrefix + std::to_string(FEntries.size()) + " entries, " + FirmwareName() + ", " + BuildId();
}

// Clears the entries and the bar count together, so Buttons afterwards returns the Reboot button
// alone.
void TformApplications::FormDestroy() {
  FEntries.clear();
  FEntriesOnBar = 0;
}

// Sets the bar count to every entry, undoing any earlier ArrangeBar until it runs again.
void TformApplications::LoadMenu() {
  FEntries = menufile::LoadMenu(
      FProgramFolder, [this](const std::string& path) { return FHost.ReadFile(path); },
      [this](const std::string& path) { return FHost.FileExists(path); });
  FEntriesOnBar = FEntries.size();
}

TMenuButton TformApplications::EntryButton(size_t index) const {
  return TMenuButton{FEntries[index].Title, FEntries[index].Path, static_cast<int>(index)};
}

std::vector<TMenuButton> TformApplications::EveryButton() const {
  std::vector<TMenuButton> buttons;
  buttons.reserve(FEntries.size() + 2);
  for (size_t i = 0; i < FEntries.size(); ++i) buttons.push_back(EntryButton(i));
  buttons.push_back(MoreButton());
  buttons.push_back(RebootButton());
  return buttons;
}

// Widths arrive in EveryButton order: the entries, then More, then Reboot; any other count throws
// before layout. The resulting count changes what Buttons and MoreItems return.
std::vector<int> TformApplications::ArrangeBar(const std::vector<int>& naturalWidths, int barWidth) {
  if (naturalWidths.size() != FEntries.size() + 2) {
    throw std::invalid_argument("The menu's buttons were measured " + std::to_string(naturalWidths.size()) +
                                " times for " + std::to_string(FEntries.size() + 2) + " buttons.");
  }
  TNaturalWidths natural{std::vector<int>(naturalWidths.begin(), naturalWidths.end() - 2),
                         naturalWidths[naturalWidths.size() - 2], naturalWidths.back()};
  TBarLayout layout = LayOutBar(natural, barWidth);
  FEntriesOnBar = layout.EntriesOnBar;
  return layout.Widths;
}

std::vector<TMenuButton> TformApplications::Buttons() const {
  std::vector<TMenuButton> buttons;
  buttons.reserve(FEntriesOnBar + 2);
  for (size_t i = 0; i < FEntriesOnBar; ++i) buttons.push_back(EntryButton(i));
  // More appears only when at least one entry is off the bar.
  if (FEntriesOnBar < FEntries.size()) buttons.push_back(MoreButton());
  buttons.push_back(RebootButton());
  return buttons;
}

std::vector<TMenuButton> TformApplications::MoreItems() const {
  std::vector<TMenuButton> items;
  for (size_t i = FEntriesOnBar; i < FEntries.size(); ++i) items.push_back(EntryButton(i));
  return items;
}

// Tags outside the entry range are ignored, so such a tag opens nothing.
void TformApplications::ApplicationButtonClick(int tag) {
  if (tag < 0 || static_cast<size_t>(tag) >= FEntries.size()) return;
  FHost.OpenProgram(FEntries[static_cast<size_t>(tag)].Path);
}

void TformApplications::MoreButtonClick() {
  std::vector<TMenuButton> items = MoreItems();
  if (items.empty()) return;
  // The host's choice is a tag, checked again by ApplicationButtonClick.
  if (std::optional<int> chosen = FHost.ChooseFromMenu(items)) ApplicationButtonClick(*chosen);
}

void TformApplications::ToolButton1Click() {
  FHost.ShowMessage(kRebootMessage, kApplicationTitle);
  FHost.CloseMainForm();
}

namespace {

int Sum(const std::vector<int>& widths) {
  return std::accumulate(widths.begin(), widths.end(), 0);
}

// The largest common cap for Widths whose capped sum stays within Room; at least one pixel, so
// that every button keeps a place to click.
int LargestCap(std::vector<int> widths, int room) {
  // Sorted ascending, each width either fits under an even share of the room still left or sets
  // the cap. For {30,50,200} in 180: 60 ≥ 30, then 75 ≥ 50, then 100 < 200, so the cap is 100 and
  // the sum stays 180. A negative room still yields 1.
  std::sort(widths.begin(), widths.end());
  int used = 0;
  for (size_t i = 0; i < widths.size(); ++i) {
    int remaining = static_cast<int>(widths.size() - i);
    int cap = (room - used) / remaining;
    if (cap < widths[i]) return std::max(cap, 1);
    used += widths[i];
  }
  return widths.empty() ? 0 : widths.back();
}

// The width the last button keeps: its own, unless the bar itself is narrower.
int WholeWidthOnBar(int width, int barWidth) {
  // At least 1, even for a bar of zero or negative width.
  return std::clamp(width, 1, std::max(barWidth, 1));
}

// How many of the first Widths fit side by side in Room when none is narrowed below a readable width.
size_t ReadableCount(const std::vector<int>& widths, int room) {
  // Each button counts at most kMinimumReadableWidth, the width it may be narrowed to; counting
  // stops at the first one that does not fit.
  size_t count = 0;
  for (int width : widths) {
    room -= std::min(width, kMinimumReadableWidth);
    if (room < 0) break;
    ++count;
  }
  return count;
}

}  // namespace

// The room first leaves Reboot its whole width. If some entry does not fit readably, the count is
// redone with room also kept for More, and More is appended after the entries that still fit; the
// rest go to its menu.
TBarLayout LayOutBar(const TNaturalWidths& natural, int barWidth) {
  const std::vector<int>& entries = natural.Entries;
  int room = barWidth - WholeWidthOnBar(natural.Reboot, barWidth);
  size_t onBar = ReadableCount(entries, room);
  std::vector<int> widths(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(onBar));
  if (onBar < entries.size()) {
    onBar = ReadableCount(entries, room - std::min(natural.More, kMinimumReadableWidth));
    widths.resize(onBar);
    widths.push_back(natural.More);
  }
  widths.push_back(natural.Reboot);
  // The chosen widths are then narrowed to the bar by FitButtonWidths.
  return TBarLayout{onBar, FitButtonWidths(widths, barWidth)};
}

std::vector<int> FitButtonWidths(const std::vector<int>& naturalWidths, int barWidth) {
  // Widths that already fit are returned unchanged. Otherwise the last button keeps its width, up
  // to the bar's, and the others share a common cap. For example, bar 240 with {30,50,200,60}: 60
  // is kept, the cap for {30,50,200} in 180 is 100, giving {30,50,100,60}.
  if (naturalWidths.empty() || Sum(naturalWidths) <= barWidth) return naturalWidths;
  std::vector<int> fitted = naturalWidths;
  int& last = fitted.back();
  last = WholeWidthOnBar(last, barWidth);
  std::vector<int> others(fitted.begin(), fitted.end() - 1);
  int cap = LargestCap(others, barWidth - last);
  for (size_t i = 0; i + 1 < fitted.size(); ++i) fitted[i] = std::min(fitted[i], cap);
  return fitted;
}

std::string NarrowedHint(const TMenuButton& button) {
  return button.Hint.empty() ? button.Caption : button.Caption + " (" + button.Hint + ")";
}

}  // namespace menu
