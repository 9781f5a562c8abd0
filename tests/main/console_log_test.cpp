// The wizard's log as qbcd prints it: the form's memo rule decides which lines are progress, a set
// clock decides when the interval between two progress lines has passed.
#include "creator/main/console_log.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "tests/main/wizard_support.h"
#include "tests/support/case_names.h"

namespace qbcd_test {
namespace {

// Taken from TConsoleLog itself, so every case below is written in fractions and multiples of the
// interval and keeps its meaning if the interval changes.
constexpr uint64_t kInterval = qbcd::TConsoleLog::ProgressIntervalMs;

// Only TickCount matters to the log here: it returns Ticks, which Printed moves before each event,
// while Now always answers the same local time.
class SetClock : public platform::IClock {
 public:
  platform::LocalTime Now() override { return {2024, 3, 5, 7, 8, 9, 0}; }
  uint64_t TickCount() override { return Ticks; }

  // Printed reads this as the run's start and sets it to start plus each event's At, so the log
  // sees event times as offsets from a nonzero tick count.
  uint64_t Ticks = 1000;
};

struct Event {
  uint64_t At;  // milliseconds after the first event
  const char* Line;
  bool Note = false;  // a line of qbcd's own, not of the memo
};

struct ConsoleCase {
  const char* name;
  std::vector<Event> Events;
  const char* Printed;  // after the log was finished
};

class ConsoleLogTest : public ::testing::TestWithParam<ConsoleCase> {
 protected:
  // Creates and shows the form, then routes every memo write, with its kind, into a TConsoleLog
  // over a string stream; memo lines go through AddLogLine so the memo's own progress rule decides
  // what the log is told, while notes go straight to the log. The inner block destroys the log
  // before the stream is read, so whatever the log prints when finished, such as a held last
  // value, is in the result.
  std::string Printed(bool terminal) {
    form_.FormCreate();
    form_.FormShow();
    std::ostringstream out;
    {
      qbcd::TConsoleLog log(out, terminal);
      form_.memoAction.OnWrite = [&log](qbcd::TMemo::TWrite write, const std::string& line) { log.Write(write, line); };
      const uint64_t start = clock_.Ticks;
      for (const Event& event : GetParam().Events) {
        clock_.Ticks = start + event.At;
        if (event.Note)
          log.Note(event.Line);
        else
          form_.AddLogLine(event.Line);
      }
      // Cleared while the log still exists, so no later memo write can reach the log the block is
      // about to destroy.
      form_.memoAction.OnWrite = nullptr;
    }
    return out.str();
  }

  WizardMachine machine_;
  RecordingHost host_;
  SetClock clock_;
  // Declared before form_, so the form is built while clock_ answers for the platform clock, and
  // destroyed before the override ends.
  platform::ScopedOverride<platform::IClock> clockOverride_{clock_};
  qbcd::TformQBCD form_{host_, kCreatorFolder};
};

class CapturedLogTest : public ConsoleLogTest {};

// Captured output (a pipe, a file): a step's progress at most once per interval, and its last value.
TEST_P(CapturedLogTest, PrintsProgressOncePerIntervalAndTheLastValue) {
  EXPECT_EQ(Printed(false), GetParam().Printed);
}

// Worked example, IntervalCountsFromTheLastLinePrinted: "copy 0%" is printed at interval - 1;
// "copy 50%" comes one millisecond later and is held, though a full interval has passed since the
// start; "copy 99%" at 2 * interval - 1 is exactly one interval after the last printed line. In
// QuickStepShowsItsFirstAndLastValue, 40% and 80% fall within the interval and are held; "done"
// prints the held 80% before itself, and 40% never appears.
INSTANTIATE_TEST_SUITE_P(
    Steps, CapturedLogTest,
    ::testing::Values(
        ConsoleCase{"QuickStepShowsItsFirstAndLastValue",
                    {{0, "start"},
                     {0, "copy 0%"},
                     {kInterval / 4, "copy 40%"},
                     {kInterval / 2, "copy 80%"},
                     {kInterval / 2, "done"}},
                    "start\ncopy 0%\ncopy 80%\ndone\n"},
        ConsoleCase{"ValueAfterTheIntervalIsShown",
                    {{0, "start"},
                     {0, "copy 0%"},
                     {kInterval / 2, "copy 10%"},
                     {kInterval, "copy 50%"},
                     {kInterval * 3 / 2, "copy 60%"},
                     {kInterval * 7 / 4, "copy 100%"},
                     {kInterval * 2, "done"}},
                    "start\ncopy 0%\ncopy 50%\ncopy 100%\ndone\n"},
        ConsoleCase{"IntervalCountsFromTheLastLinePrinted",
                    {{0, "start"},
                     {kInterval - 1, "copy 0%"},
                     {kInterval, "copy 50%"},
                     {kInterval * 2 - 1, "copy 99%"},
                     {kInterval * 2 - 1, "done"}},
                    "start\ncopy 0%\ncopy 99%\ndone\n"},
        ConsoleCase{"ValueShownOnceIsNotRepeated",
                    {{0, "start"}, {0, "copy 0%"}, {kInterval, "copy 100%"}, {kInterval + 1, "done"}},
                    "start\ncopy 0%\ncopy 100%\ndone\n"},
        ConsoleCase{"LastValueIsShownWhenTheLogEnds",
                    {{0, "start"}, {0, "copy 0%"}, {1, "copy 100%"}},
                    "start\ncopy 0%\ncopy 100%\n"},
        ConsoleCase{"OwnLineComesAfterTheLastValue",
                    {{0, "start"}, {0, "copy 0%"}, {1, "copy 100%"}, {2, "copied", true}},
                    "start\ncopy 0%\ncopy 100%\ncopied\n"},
        // The memo replaces a progress line only behind another line; neither is held back.
        ConsoleCase{"PlainLinesAreNeverHeld", {{0, "a 1%"}, {1, "a 2%"}, {2, "b"}, {3, "c"}}, "a 1%\na 2%\nb\nc\n"}),
    qbcd_test::CaseName());

class TerminalLogTest : public ConsoleLogTest {};

// A terminal: a step's progress is one line, rewritten after a carriage return.
TEST_P(TerminalLogTest, RewritesAStepsProgressLineInPlace) {
  EXPECT_EQ(Printed(true), GetParam().Printed);
}

// Worked example, ShorterValueCoversALongerOne: "copying big.bin 10%" has 19 characters and "copy
// 20%" has 8, so the rewrite after the carriage return is padded with 11 spaces to blank the rest
// of the longer value.
INSTANTIATE_TEST_SUITE_P(
    Steps, TerminalLogTest,
    ::testing::Values(ConsoleCase{"EveryValueInPlace",
                                  {{0, "start"}, {0, "copy 5%"}, {1, "copy 50%"}, {2, "copy 100%"}, {3, "done"}},
                                  "start\ncopy 5%\rcopy 50%\rcopy 100%\ndone\n"},
                      ConsoleCase{"ShorterValueCoversALongerOne",
                                  {{0, "start"}, {0, "copying big.bin 10%"}, {1, "copy 20%"}},
                                  "start\ncopying big.bin 10%\rcopy 20%           \n"},
                      ConsoleCase{"OwnLineStartsOnALineOfItsOwn",
                                  {{0, "start"}, {0, "copy 5%"}, {1, "copy 100%"}, {2, "copied", true}},
                                  "start\ncopy 5%\rcopy 100%\ncopied\n"},
                      ConsoleCase{"NextStepsProgressGetsItsOwnLine",
                                  {{0, "start"}, {0, "copy 100%"}, {1, "next"}, {2, "write 1%"}, {3, "write 100%"}},
                                  "start\ncopy 100%\nnext\nwrite 1%\rwrite 100%\n"}),
    qbcd_test::CaseName());

}  // namespace
}  // namespace qbcd_test
