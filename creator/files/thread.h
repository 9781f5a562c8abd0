// A small thread class for work that can run beside the user interface: created suspended, a virtual
// body, and calls handed to the main thread, which runs them when it checks its queue.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/exception.h"

namespace qbcd {

// Raised for a misuse of TThread (resuming twice, waiting for a thread from itself).
class EThread : public platform::Exception {
  using Exception::Exception;
};

// True on the thread that started the program.
bool IsMainThread();

// Runs Method on the main thread and waits until it has run there; on the main thread it runs at
// once. An exception of Method passes to the caller.
void Synchronize(const std::function<void()>& method);

// Main thread: runs every call waiting to be synchronised, in the order they were handed over;
// true when any ran. An event loop calls it when woken (SetWakeMainThread) or when idle.
bool CheckSynchronize();

// Called on the handing thread whenever a call is queued, so that an event loop can wake up and
// call CheckSynchronize. Empty by default.
void SetWakeMainThread(std::function<void()> wake);

class TThread {
 public:
  TThread() = default;
  // Waits for a running body, which must not touch a derived object any more: a derived class whose
  // body reads its own members calls WaitFor in its own destructor.
  virtual ~TThread();
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts the body on a thread of its own; a thread runs once.
  void Resume();
  void Terminate() { terminated_ = true; }
  bool Terminated() const { return terminated_; }
  bool Finished() const { return finished_; }
  // Blocks until the body has returned (at once when it never started); on the main thread it keeps
  // running synchronised calls meanwhile, so a body waiting for the main thread cannot dead-lock it.
  void WaitFor();
  // What escaped the body, if anything: a thread's exception never ends the program.
  std::exception_ptr FatalException() const { return fatalException_; }

 protected:
  virtual void Execute() = 0;

 private:
  void Run();

  std::thread thread_;
  std::mutex joinMutex_;
  std::atomic<bool> terminated_ = false;
  std::atomic<bool> finished_ = false;
  std::exception_ptr fatalException_;
};

}  // namespace qbcd
