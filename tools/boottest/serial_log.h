// What a boot wrote to the first serial port, read while it grows: the goal lines the boot test
// waits for, Secure Boot's refusal, and the last lines for a report, without the terminal escape
// sequences a UEFI console mixes in.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace boottest {

// A goal line: the menu's ready line (with its entry count, firmware and build id) or the sample
// boot code's line (with its firmware).
struct TGoalLine {
  bool Menu = false;
  int Entries = 0;
  std::string Firmware;
  std::string BuildId;
};

// The first complete goal line in Text, if any; a line still being written does not count.
std::optional<TGoalLine> FindGoalLine(const std::string& text);

// True when the firmware refused to start a boot loader because Secure Boot denied it.
bool ShowsSecureBootRefusal(const std::string& text);

// The last Count non-empty lines of Text, terminal escape sequences and other control characters
// removed.
std::vector<std::string> LastLines(const std::string& text, size_t count);

}  // namespace boottest
