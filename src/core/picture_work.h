#pragma once
// Work on pictures done on behalf of someone else (a batch's worker
// threads) can be watched per thread: the memory its pictures are about to
// take passes a gate first, which may wait until there is room, and long
// loops (decoding, rendering, encoding) look between row bands whether the
// work is to be abandoned. A thread with no scope installed (the GUI
// thread, the viewer's loader) pays one thread-local read for either and
// is never stopped.

#include <atomic>
#include <cstddef>

#include "core/exceptions.h"

// Raised out of a piece of work that was abandoned (Stop, or an output
// given up to make room); the caller drops what the work made.
class EWorkCancelled : public Exception {
 public:
  EWorkCancelled() : Exception("The work was cancelled") {}
};

class TPictureMemoryGate {
 public:
  virtual ~TPictureMemoryGate() = default;
  // A bitmap of this thread is about to hold a picture of bytes, of which
  // newBytes are memory it does not have yet (0 when the memory it keeps
  // serves). Called before anything is taken or changed; may block until
  // the memory may be taken, and may raise (EWorkCancelled), which leaves
  // the bitmap as it was.
  virtual void Admit(std::size_t bytes, std::size_t newBytes) = 0;
};

// Installs a gate and a cancellation flag for this thread while it lives
// (either may be null); the scope it replaces comes back afterwards.
class TPictureWorkScope {
 public:
  TPictureWorkScope(TPictureMemoryGate* gate, const std::atomic<bool>* cancelled) noexcept;
  ~TPictureWorkScope();
  TPictureWorkScope(const TPictureWorkScope&) = delete;
  TPictureWorkScope& operator=(const TPictureWorkScope&) = delete;

 private:
  TPictureMemoryGate* savedGate_;
  const std::atomic<bool>* savedCancelled_;
};

namespace picture_work_detail {
extern thread_local TPictureMemoryGate* gate;
extern thread_local const std::atomic<bool>* cancelled;
}  // namespace picture_work_detail

// Passes this thread's gate, if any (see TPictureMemoryGate::Admit).
inline void AdmitPictureMemory(std::size_t bytes, std::size_t newBytes) {
  if (picture_work_detail::gate != nullptr && bytes > 0) picture_work_detail::gate->Admit(bytes, newBytes);
}

// Whether this thread's work is to be abandoned.
inline bool WorkCancelled() noexcept {
  const std::atomic<bool>* flag = picture_work_detail::cancelled;
  return flag != nullptr && flag->load(std::memory_order_relaxed);
}

// Raises EWorkCancelled when this thread's work is to be abandoned.
inline void CheckWorkCancelled() {
  if (WorkCancelled()) throw EWorkCancelled();
}
