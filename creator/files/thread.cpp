#include "creator/files/thread.h"

#include <condition_variable>
#include <deque>

namespace qbcd {
namespace {

// Static initialisation runs on the thread that starts the program.
const std::thread::id kMainThread = std::this_thread::get_id();

struct PendingCall {
  const std::function<void()>& method;
  std::exception_ptr error;
  bool done = false;
};

// Calls handed to the main thread. One condition serves both directions: a caller waits for its call
// to be done, the main thread waits for calls or for a thread to finish.
struct MainThreadQueue {
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<PendingCall*> calls;
  std::function<void()> wake;
};

MainThreadQueue& TheQueue() {
  static MainThreadQueue queue;
  return queue;
}

void RunCall(PendingCall& call) {
  try {
    call.method();
  } catch (...) {
    call.error = std::current_exception();
  }
}

// A thread's finish must reach a main thread waiting on the queue's condition.
void SignalQueue() {
  auto& queue = TheQueue();
  { std::lock_guard lock(queue.mutex); }
  queue.changed.notify_all();
}

}  // namespace

bool IsMainThread() {
  return std::this_thread::get_id() == kMainThread;
}

void Synchronize(const std::function<void()>& method) {
  if (IsMainThread()) {
    method();
    return;
  }
  auto& queue = TheQueue();
  PendingCall call{method, nullptr, false};
  std::function<void()> wake;
  {
    std::lock_guard lock(queue.mutex);
    queue.calls.push_back(&call);
    wake = queue.wake;
  }
  queue.changed.notify_all();
  if (wake) wake();
  std::unique_lock lock(queue.mutex);
  queue.changed.wait(lock, [&] { return call.done; });
  if (call.error) std::rethrow_exception(call.error);
}

bool CheckSynchronize() {
  if (!IsMainThread()) return false;
  auto& queue = TheQueue();
  std::deque<PendingCall*> calls;
  {
    std::lock_guard lock(queue.mutex);
    calls.swap(queue.calls);
  }
  for (PendingCall* call : calls) RunCall(*call);
  {
    std::lock_guard lock(queue.mutex);
    for (PendingCall* call : calls) call->done = true;
  }
  queue.changed.notify_all();
  return !calls.empty();
}

void SetWakeMainThread(std::function<void()> wake) {
  auto& queue = TheQueue();
  std::lock_guard lock(queue.mutex);
  queue.wake = std::move(wake);
}

TThread::~TThread() {
  Terminate();
  WaitFor();
}

void TThread::Resume() {
  std::lock_guard lock(joinMutex_);
  if (thread_.joinable() || finished_) throw EThread("Cannot resume a thread that has already run");
  thread_ = std::thread([this] { Run(); });
}

void TThread::Run() {
  try {
    Execute();
  } catch (...) {
    fatalException_ = std::current_exception();
  }
  finished_ = true;
  SignalQueue();
}

void TThread::WaitFor() {
  std::lock_guard joinLock(joinMutex_);
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) throw EThread("A thread cannot wait for itself");
  if (IsMainThread()) {
    auto& queue = TheQueue();
    while (!finished_) {
      CheckSynchronize();
      std::unique_lock lock(queue.mutex);
      queue.changed.wait(lock, [&] { return finished_ || !queue.calls.empty(); });
    }
  }
  thread_.join();
}

}  // namespace qbcd
