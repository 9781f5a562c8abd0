/*
 * Implements the project's string rules as small pure functions over string_view: trims that
 * differ only in which bytes they drop, ASCII and Latin-1 case folds, case-insensitive search and
 * replace, line splitting and Windows path splitting. TrimView and ReplaceEvery take the byte test
 * or the search as a parameter, so each public function only picks its rule. Each returns a new
 * string, except TrimControlsView, whose view points into the caller's text.
 */
#include "base/text_rules.h"

#include <algorithm>

namespace text_rules {
namespace {

bool IsControl(char c) {
  // The cast keeps bytes of 0x80 and above from reading as negative and counting as controls.
  return static_cast<unsigned char>(c) <= ' ';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

template <typename Trimmed>
std::string_view TrimView(std::string_view text, Trimmed trimmed) {
  // Both loops stop when first meets last, so text made only of trimmed bytes gives an empty view.
  size_t first = 0, last = text.size();
  while (first < last && trimmed(text[first])) ++first;
  while (last > first && trimmed(text[last - 1])) --last;
  return text.substr(first, last - first);
}

size_t AfterLastDelimiter(std::string_view path) {
  const size_t cut = path.find_last_of("\\:");
  // Returns 0 when there is no delimiter, so the whole path counts as the name.
  return cut == std::string_view::npos ? 0 : cut + 1;
}

}  // namespace

std::string_view TrimControlsView(std::string_view text) {
  return TrimView(text, IsControl);
}
std::string TrimControls(std::string_view text) {
  return std::string(TrimControlsView(text));
}
std::string TrimControlsRight(std::string_view text) {
  size_t last = text.size();
  while (last > 0 && IsControl(text[last - 1])) --last;
  return std::string(text.substr(0, last));
}
std::string TrimBlanks(std::string_view text) {
  return std::string(TrimView(text, IsBlank));
}

char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
std::string UpperAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = UpperAscii(c);
  return result;
}
std::string LowerAscii(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = LowerAscii(c);
  return result;
}
bool SameTextAscii(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}
int CompareTextAscii(std::string_view a, std::string_view b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    // Letters fold to upper case and bytes compare unsigned. "a_" sorts after "aB", because '_'
    // (0x5F) is above 'B' (0x42).
    const auto left = static_cast<unsigned char>(UpperAscii(a[i]));
    const auto right = static_cast<unsigned char>(UpperAscii(b[i]));
    if (left != right) return left < right ? -1 : 1;
  }
  // On equal prefixes, the shorter text sorts first.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
size_t FindTextAscii(std::string_view text, std::string_view what, size_t start) {
  // A start equal to the size is allowed and finds only an empty What.
  if (start > text.size()) return std::string_view::npos;
  const auto hit = std::search(text.begin() + static_cast<std::ptrdiff_t>(start), text.end(), what.begin(), what.end(),
                               [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
  // An empty What matches at Start, even when Start is the end. A non-empty What reaches the end
  // only when nothing matched.
  return hit == text.end() && !what.empty() ? std::string_view::npos : static_cast<size_t>(hit - text.begin());
}
template <typename Find>
std::string ReplaceEvery(std::string_view text, std::string_view pattern, std::string_view replacement, Find find) {
  // Without this check an empty pattern would loop forever, because each search would return Done
  // again.
  if (pattern.empty()) return std::string(text);
  std::string result;
  size_t done = 0;
  for (size_t at = find(text, pattern, 0); at != std::string_view::npos; at = find(text, pattern, done)) {
    result.append(text.substr(done, at - done)).append(replacement);
    // The search resumes after the replaced match, so replacement text is never searched. For
    // example, ReplaceAll("aaa", "aa", "a") gives "aa".
    done = at + pattern.size();
  }
  return result.append(text.substr(done));
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement) {
  return ReplaceEvery(text, pattern, replacement,
                      [](std::string_view in, std::string_view what, size_t start) { return in.find(what, start); });
}
std::string ReplaceAllTextAscii(std::string_view text, std::string_view pattern, std::string_view replacement) {
  return ReplaceEvery(text, pattern, replacement, FindTextAscii);
}

unsigned char UpperAnsi(char c) {
  const auto byte = static_cast<unsigned char>(c);
  const bool asciiLower = byte >= 'a' && byte <= 'z';
  // 0xE0 to 0xFE fold down by 0x20 (0xE9 becomes 0xC9). 0xF7 and 0xFF stay as they are.
  const bool latinLower = byte >= 0xE0 && byte <= 0xFE && byte != 0xF7;
  return asciiLower || latinLower ? static_cast<unsigned char>(byte - 0x20) : byte;
}
bool SameTextAnsi(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperAnsi(x) == UpperAnsi(y); });
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t stop = text.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, stop - start));
    // CR LF ends one line, and a lone CR or LF ends one. "a\r\n\nb" gives "a", "", "b". A final
    // break leaves Start at the end, so no empty line follows it.
    start = stop + (text[stop] == '\r' && stop + 1 < text.size() && text[stop + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::string ExtractFilePath(std::string_view path) {
  // "C:\a\b.txt" splits into "C:\a\" and "b.txt", and "C:x" splits into "C:" and "x".
  return std::string(path.substr(0, AfterLastDelimiter(path)));
}
std::string ExtractFileName(std::string_view path) {
  return std::string(path.substr(AfterLastDelimiter(path)));
}
std::string ExcludeTrailingBackslash(std::string_view path) {
  size_t end = path.size();
  while (end > 1 && path[end - 1] == '\\' && path[end - 2] != ':') --end;
  return std::string(path.substr(0, end));
}

}  // namespace text_rules
