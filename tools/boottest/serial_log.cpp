#include "tools/boottest/serial_log.h"

#include <cctype>
#include <string_view>

#include "tools/boottest/boot_test.h"

namespace boottest {
namespace {

// The complete lines of Text, each without its line end; a last line without "\n" is left out, as
// its writer may not be done with it.
std::vector<std::string_view> CompleteLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string_view::npos; end = text.find('\n', start)) {
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::optional<TGoalLine> ParseMenuLine(std::string_view rest) {
  size_t digits = 0;
  while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits])) != 0) ++digits;
  constexpr std::string_view kEntries = " entries, ";
  if (digits == 0 || digits > 6 || rest.substr(digits, kEntries.size()) != kEntries) return std::nullopt;
  std::string_view tail = rest.substr(digits + kEntries.size());
  size_t comma = tail.find(", ");
  if (comma == std::string_view::npos) return std::nullopt;
  return TGoalLine{true, std::stoi(std::string(rest.substr(0, digits))), std::string(tail.substr(0, comma)),
                   std::string(tail.substr(comma + 2))};
}

std::optional<TGoalLine> ParseSampleLine(std::string_view rest) {
  size_t close = rest.find(')');
  if (close == std::string_view::npos) return std::nullopt;
  return TGoalLine{false, 0, std::string(rest.substr(0, close)), ""};
}

// A UEFI console draws with escape sequences (ESC [ ... letter) and may put them before a line's
// text; they and the other control characters carry nothing a reader of the report needs.
std::string WithoutControls(std::string_view line) {
  std::string text;
  for (size_t i = 0; i < line.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == 0x1B) {
      if (i + 1 < line.size() && line[i + 1] == '[') {
        i += 2;
        while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i])) == 0) ++i;
      }
      continue;
    }
    if (c >= 0x20 && c != 0x7F) text += static_cast<char>(c);
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::optional<TGoalLine> FindGoalLine(const std::string& text) {
  for (std::string_view line : CompleteLines(text)) {
    if (size_t at = line.find(kMenuReadyPrefix); at != std::string_view::npos) {
      if (auto goal = ParseMenuLine(line.substr(at + std::string_view(kMenuReadyPrefix).size()))) return goal;
    }
    if (size_t at = line.find(kSampleReachedPrefix); at != std::string_view::npos) {
      if (auto goal = ParseSampleLine(line.substr(at + std::string_view(kSampleReachedPrefix).size()))) return goal;
    }
  }
  return std::nullopt;
}

bool ShowsSecureBootRefusal(const std::string& text) {
  for (std::string_view line : CompleteLines(text)) {
    if (line.find("failed to load") != std::string_view::npos && line.find("Access Denied") != std::string_view::npos)
      return true;
  }
  return false;
}

std::vector<std::string> LastLines(const std::string& text, size_t count) {
  std::vector<std::string> lines;
  std::string_view rest(text);
  // A UEFI console also ends lines with a lone "\r" to redraw them; each redraw counts as a line.
  size_t start = 0;
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i < rest.size() && rest[i] != '\n' && rest[i] != '\r') continue;
    std::string line = WithoutControls(rest.substr(start, i - start));
    if (!line.empty()) lines.push_back(std::move(line));
    start = i + 1;
  }
  if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
  return lines;
}

}  // namespace boottest
