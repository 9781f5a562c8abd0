/*
 * Tests TThread's hand-off of calls to the main thread, and TFileFinder running as such a thread.
 * Each test builds a BodyThread or a finder on the main thread and starts it with Resume. It then
 * either blocks in WaitFor or pumps CheckSynchronize until Finished, and checks which thread ran
 * each callback and what escaped from it. SetWakeMainThread is process-wide, so the test that sets
 * the hook clears it again.
 */
#include "creator/files/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>

#include "creator/files/file_finder.h"
#include "platform/platform.h"
#include "tests/support/temp_machine.h"

namespace qbcd {
namespace {

using Names = std::vector<std::string>;

// Runs any callable as the thread body, so each test can write its body inline.
class BodyThread : public TThread {
 public:
  explicit BodyThread(std::function<void()> body) : body_(std::move(body)) {}
  // Waiting here keeps the body, which captures test locals by reference, from running past their
  // scope.
  ~BodyThread() override { WaitFor(); }

 protected:
  void Execute() override { body_(); }

 private:
  std::function<void()> body_;
};

TEST(ThreadTest, SynchronisedCallRunsOnTheMainThreadAndPassesItsExceptionBack) {
  std::atomic<bool> ranOnMain = false;
  std::string caught;
  BodyThread thread([&] {
    EXPECT_FALSE(IsMainThread());
    try {
      // The exception thrown on the main thread is expected to come back out of Synchronize, here
      // on the worker.
      Synchronize([&] {
        ranOnMain = IsMainThread();
        throw std::runtime_error("from main");
      });
    } catch (const std::runtime_error& error) {
      caught = error.what();
    }
  });
  thread.Resume();
  // No CheckSynchronize is pumped in this test, so WaitFor itself has to run the queued call on
  // the main thread.
  thread.WaitFor();
  EXPECT_TRUE(ranOnMain);
  EXPECT_EQ(caught, "from main");
  EXPECT_TRUE(thread.Finished());
}

TEST(ThreadTest, AnEventLoopWokenByTheHookRunsTheQueuedCalls) {
  std::atomic<int> wakes = 0;
  // The hook is counted once per Synchronize, so two queued calls give wakes == 2.
  SetWakeMainThread([&] { ++wakes; });
  int calls = 0;
  BodyThread thread([&] {
    Synchronize([&] { ++calls; });
    Synchronize([&] { ++calls; });
  });
  thread.Resume();
  while (!thread.Finished()) CheckSynchronize();
  // Cleared so later tests never call a hook that captures this test's locals.
  SetWakeMainThread(nullptr);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(wakes, 2);
}

TEST(ThreadTest, EscapingExceptionIsKeptAndTheThreadRunsOnlyOnce) {
  BodyThread thread([] { throw std::runtime_error("body failed"); });
  thread.Resume();
  thread.WaitFor();
  ASSERT_TRUE(thread.FatalException());
  EXPECT_THROW(std::rethrow_exception(thread.FatalException()), std::runtime_error);
  // A finished thread cannot be started again: a second Resume throws EThread.
  EXPECT_THROW(thread.Resume(), EThread);
}

TEST(ThreadTest, AThreadNeverResumedEndsWithoutRunningItsBody) {
  bool ran = false;
  {
    BodyThread thread([&] { ran = true; });
    // WaitFor on a thread that was never resumed returns at once and leaves it unfinished.
    thread.WaitFor();
    EXPECT_FALSE(thread.Finished());
  }
  EXPECT_FALSE(ran);
}

TEST(FileFinderThreadTest, ThreadFormDeliversEveryEventOnTheMainThread) {
  qbcd_test::TempMachine machine;
  machine.WriteFile("C:\\A\\x.exe");
  machine.WriteFile("C:\\A\\B\\y.exe");
  platform::Files();  // the services are built before a second thread can reach them
  TFileFinder finder;
  finder.Masks = "C:\\A\\*.exe";
  finder.FullPaths = false;
  // With FullPaths off and RelativePaths on, names are reported relative to the mask's folder, so
  // the nested file comes back as B\y.exe.
  finder.RelativePaths = true;
  bool allOnMain = true;
  Names files, texts;
  bool finished = false;
  finder.OnDebug = [&](const std::string& text) {
    allOnMain = allOnMain && IsMainThread();
    texts.push_back(text);
  };
  finder.OnFileFound = [&](const std::string& name, const platform::FindData&) {
    allOnMain = allOnMain && IsMainThread();
    files.push_back(name);
  };
  finder.OnFinished = [&](int64_t, int64_t, TDateTime) {
    allOnMain = allOnMain && IsMainThread();
    finished = true;
  };
  finder.Resume();
  finder.WaitFor();
  EXPECT_TRUE(allOnMain);
  EXPECT_TRUE(finished);
  EXPECT_EQ(files, (Names{"x.exe", "B\\y.exe"}));
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), "TFileFinder.Execute.1");
  EXPECT_FALSE(finder.Synchronized);
}

TEST(FileFinderThreadTest, FreeingASuspendedFinderNeverSearches) {
  bool traced = false;
  {
    TFileFinder finder;
    finder.Masks = "C:\\*.*";
    // Destroying a finder that was never resumed must not search, so this trace hook is never
    // called.
    finder.OnDebug = [&](const std::string&) { traced = true; };
  }
  EXPECT_FALSE(traced);
}

}  // namespace
}  // namespace qbcd
