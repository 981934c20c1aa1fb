// StopRequest: asks a going run to stop at the next record.
//
// Whoever wants the run to end early (a signal handler, the window being closed)
// calls Request with the cause; the run checks Requested() between records, stores
// what is done, and reports the cause in its summary. Request is async-signal-safe
// (one lock-free atomic), and the first cause given wins.
#pragma once

#include <atomic>

namespace quorvane {

enum class StopCause : int {
  kNone = 0,
  kInterrupted = 1,    // SIGINT, SIGTERM or SIGHUP
  kClosedByUser = 2,   // the window was closed during the run
};

class StopRequest {
 public:
  void Request(StopCause cause) noexcept {
    int none = static_cast<int>(StopCause::kNone);
    cause_.compare_exchange_strong(none, static_cast<int>(cause));
  }
  bool Requested() const noexcept { return cause_.load() != static_cast<int>(StopCause::kNone); }
  StopCause Cause() const noexcept { return static_cast<StopCause>(cause_.load()); }

 private:
  static_assert(std::atomic<int>::is_always_lock_free);
  std::atomic<int> cause_{static_cast<int>(StopCause::kNone)};
};

}  // namespace quorvane
