/*
 * Expands a path into every text its placeholders can yield, using a list of candidates. Each
 * round takes the last candidate that still holds a PathVariants name (names tried in table
 * order), removes it, and appends one copy for each of that name's values. Inserted values that
 * contain placeholders themselves are marked as literal ranges and are never searched again.
 * FindPlaceholder reports the first hit as a 1-based position.
 */
#include "creator/paths/path_variants.h"

#include <utility>

#include "creator/paths/placeholders.h"
#include "platform/platform.h"
#include "platform/winerror.h"

namespace qbcd {
namespace {

// A result under construction: its text and the ranges that came from inserted values that hold
// placeholders themselves. Those ranges are never expanded again, so a value that names its own
// placeholder cannot make the expansion run for ever.
struct Candidate {
  std::string Text;
  std::vector<std::pair<size_t, size_t>> Literal;  // [begin, end)

  bool IsLiteral(size_t begin, size_t end) const {
    for (const auto& [from, to] : Literal)
      if (begin < to && end > from) return true;
    return false;
  }
};

// Position (0-based) of the first occurrence of Name outside literal ranges, or npos.
size_t FindOutsideLiterals(const Candidate& candidate, const std::string& name) {
  // The search restarts at at + 1, not after the match, so overlapping occurrences are checked
  // too.
  for (size_t at = candidate.Text.find(name); at != std::string::npos; at = candidate.Text.find(name, at + 1))
    if (!candidate.IsLiteral(at, at + name.size())) return at;
  return std::string::npos;
}

size_t FindFirstPlaceholder(const Candidate& candidate) {
  for (const auto& entry : PathVariants().Entries()) {
    if (entry.Name.empty()) continue;
    const size_t at = FindOutsideLiterals(candidate, entry.Name);
    if (at != std::string::npos) return at;
  }
  return std::string::npos;
}

bool HoldsPlaceholder(const std::string& value) {
  Candidate probe{value, {}};
  return FindFirstPlaceholder(probe) != std::string::npos;
}

Candidate Substitute(const Candidate& source, size_t at, size_t length, const std::string& value) {
  Candidate result{source.Text, {}};
  result.Text.replace(at, length, value);
  // Ranges after the replaced span move by the change in length. For example, replacing the
  // 14-character "<$FIXEDDRIVES>" with "C:" moves them by -12.
  const long shift = static_cast<long>(value.size()) - static_cast<long>(length);
  for (const auto& [from, to] : source.Literal) {
    if (to <= at)
      result.Literal.emplace_back(from, to);
    else
      result.Literal.emplace_back(from + static_cast<size_t>(shift), to + static_cast<size_t>(shift));
  }
  if (HoldsPlaceholder(value)) result.Literal.emplace_back(at, at + value.size());
  return result;
}

// Expands the last candidate that still holds a placeholder; false when none does.
bool ExpandOne(std::vector<Candidate>& candidates) {
  for (size_t i = candidates.size(); i-- > 0;) {
    const size_t at = FindFirstPlaceholder(candidates[i]);
    if (at == std::string::npos) continue;
    const Candidate current = candidates[i];
    // The placeholder runs to the next '>' after its start, or to the end of the text. If that
    // text is not a table name, false is returned and SolvePathVariants stops expanding all
    // candidates.
    const size_t close = current.Text.find('>', at);
    const size_t length = (close == std::string::npos ? current.Text.size() : close + 1) - at;
    const auto* entry = PathVariants().Find(current.Text.substr(at, length));
    if (entry == nullptr) return false;
    candidates.erase(candidates.begin() + static_cast<std::ptrdiff_t>(i));
    // When the candidate starts with "<regexpr>", its values are escaped so that backslashes, dots
    // and parentheses match literally.
    const bool regExpr = current.Text.rfind("<regexpr>", 0) == 0;
    for (const auto& value : entry->Values)
      candidates.push_back(Substitute(current, at, length, regExpr ? EscapeRegExpr(value) : value));
    return true;
  }
  return false;
}

}  // namespace

void AddFixedDrives() {
  auto& entry = PathVariants().FindOrAdd("<$FIXEDDRIVES>");
  const uint32_t mask = platform::Shell().LogicalDrives();
  // Only letters C to W are probed. Bit (letter - 'A') of the mask marks a present drive, for
  // example bit 2 for C.
  for (char letter = 'C'; letter <= 'W'; ++letter) {
    if ((mask & (1u << (letter - 'A'))) == 0) continue;
    if (platform::Shell().DriveType(std::string{letter, ':', '\\'}) == platform::kDriveFixed)
      TPathVariants::AddValue(entry, std::string{letter, ':'});
  }
}

int FindPlaceholder(const std::string& text) {
  const size_t at = FindFirstPlaceholder(Candidate{text, {}});
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

void SolvePathVariants(const std::string& path, std::vector<std::string>& results) {
  std::vector<Candidate> candidates;
  // Entries already in Results become candidates too, so they are expanded along with Path before
  // the list is replaced by every final candidate.
  for (const auto& existing : results) candidates.push_back({existing, {}});
  candidates.push_back({path, {}});
  while (ExpandOne(candidates)) {
  }
  results.clear();
  for (auto& candidate : candidates) results.push_back(std::move(candidate.Text));
}

}  // namespace qbcd
