/*
 * Holds this thread's memory gate and cancellation flag, and lets a scope swap in its own pair
 * while it lives, restoring the previous pair so that scopes can nest.
 */
#include "core/picture_work.h"

namespace picture_work_detail {
thread_local TPictureMemoryGate* gate = nullptr;
thread_local const std::atomic<bool>* cancelled = nullptr;
}  // namespace picture_work_detail

TPictureWorkScope::TPictureWorkScope(TPictureMemoryGate* gate, const std::atomic<bool>* cancelled) noexcept
    : savedGate_(picture_work_detail::gate), savedCancelled_(picture_work_detail::cancelled) {
  picture_work_detail::gate = gate;
  picture_work_detail::cancelled = cancelled;
}

// Restoring the saved pair undoes only this scope, so nested scopes must end in reverse order.
TPictureWorkScope::~TPictureWorkScope() {
  picture_work_detail::gate = savedGate_;
  picture_work_detail::cancelled = savedCancelled_;
}
