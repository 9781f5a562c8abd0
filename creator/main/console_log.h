// The wizard's log as qbcd prints it. The memo replaces a step's progress line with the next one;
// on a terminal that line is rewritten in place, elsewhere (a pipe, a file) a step's progress is
// printed at most once per interval, and its last value always, so that a captured log stays short.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "creator/main/wizard_state.h"

namespace qbcd {

class TConsoleLog {
 public:
  // Progress lines are at least this far apart when the output is no terminal.
  static constexpr uint64_t ProgressIntervalMs = 2000;

  // Terminal: Out is shown on a terminal, which understands a carriage return.
  TConsoleLog(std::ostream& Out, bool Terminal);
  // Ends the log as Finish does.
  ~TConsoleLog();
  TConsoleLog(const TConsoleLog&) = delete;
  TConsoleLog& operator=(const TConsoleLog&) = delete;

  // A write of the memo (its OnWrite), shown as UTF-8. It is not flushed here: the wizard's host flushes once the
  // log file holds the line, so that a reader of the output never sees a line the file lacks.
  void Write(TMemo::TWrite Write, const std::string& Line);
  // A line of the program's own, after everything the memo wrote, printed as it is (UTF-8).
  void Note(const std::string& Line);
  // Shows what the log still holds back: a step's last progress value, or the end of a terminal's
  // progress line. Anything printed afterwards starts on a line of its own.
  void Finish();

 private:
  void EndHeldLine();
  void Append(const std::string& Line);
  void ReplaceLast(const std::string& Line);
  void PrintLine(const std::string& Line);

  std::ostream& out_;
  bool terminal_;
  // No terminal: the latest progress value not printed yet, and when a line was last printed (the
  // platform clock's tick count, so that tests can set the time).
  std::optional<std::string> heldProgress_;
  uint64_t printedAt_ = 0;
  // A terminal: the last line is a progress line without its line break, as the memo may still
  // replace it.
  bool lineOpen_ = false;
  size_t openLineWidth_ = 0;
};

}  // namespace qbcd
