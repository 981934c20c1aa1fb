// StopRequest: asks a going run to stop at the next record.
//
// Whoever wants the run to end early (a signal handler, the window being closed)
// calls Request with the cause; the run checks Requested() between records, stores
// what is done, and reports the cause in its summary. Request is async-signal-safe
// (one lock-free atomic), and the first cause given wins.
#pragma once

#include <atomic>
#include <stdexcept>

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

// Thrown by the run where it checks the request (between records); it ends the run
// like an error would, but nothing failed: what is done is stored.
class RunStopRequested : public std::runtime_error {
 public:
  explicit RunStopRequested(StopCause cause)
      : std::runtime_error(cause == StopCause::kClosedByUser ? "stopped by the user" : "interrupted"),
        cause_(cause) {}
  StopCause Cause() const noexcept { return cause_; }

 private:
  StopCause cause_;
};

}  // namespace quorvane
