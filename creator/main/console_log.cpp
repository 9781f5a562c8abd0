#include "creator/main/console_log.h"

#include "base/ansi_text.h"
#include "platform/platform.h"

namespace qbcd {
namespace {

// The memo's own mark of a progress line: only such a line is ever replaced by the next.
bool IsProgressLine(const std::string& Line) {
  return Line.find('%') != std::string::npos;
}

}  // namespace

TConsoleLog::TConsoleLog(std::ostream& Out, bool Terminal) : out_(Out), terminal_(Terminal) {}

TConsoleLog::~TConsoleLog() {
  Finish();
}

// The memo holds Windows text; the console shows UTF-8.
void TConsoleLog::Write(TMemo::TWrite Write, const std::string& Line) {
  const std::string shown = platform::Utf8FromAnsi(Line);
  if (Write == TMemo::TWrite::wReplaceLast)
    ReplaceLast(shown);
  else
    Append(shown);
}

void TConsoleLog::Note(const std::string& Line) {
  EndHeldLine();
  PrintLine(Line);
  out_.flush();
}

void TConsoleLog::Finish() {
  EndHeldLine();
  out_.flush();
}

void TConsoleLog::EndHeldLine() {
  if (heldProgress_) PrintLine(*heldProgress_);
  if (lineOpen_) out_ << "\n";
  lineOpen_ = false;
}

void TConsoleLog::Append(const std::string& Line) {
  EndHeldLine();
  if (terminal_ && IsProgressLine(Line)) {
    out_ << Line;
    lineOpen_ = true;
    openLineWidth_ = Line.size();
  } else {
    PrintLine(Line);
  }
}

// What comes here is a step's next progress value.
void TConsoleLog::ReplaceLast(const std::string& Line) {
  if (terminal_) {
    // Spaces cover what is left of a longer value before it.
    out_ << "\r" << Line << std::string(openLineWidth_ > Line.size() ? openLineWidth_ - Line.size() : 0, ' ');
    lineOpen_ = true;
    openLineWidth_ = Line.size();
  } else if (platform::Clock().TickCount() - printedAt_ >= ProgressIntervalMs) {
    PrintLine(Line);
  } else {
    heldProgress_ = Line;
  }
}

void TConsoleLog::PrintLine(const std::string& Line) {
  out_ << Line << "\n";
  heldProgress_.reset();
  printedAt_ = platform::Clock().TickCount();
}

}  // namespace qbcd
