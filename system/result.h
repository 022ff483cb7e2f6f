#pragma once
// A step's outcome as a value: what it gives back instead of ending the run
// from inside a layer. The run looks at what comes up and ends in one place.

#include <optional>
#include <utility>

#include "host/file_system.h"
#include "system/errors.h"

struct BoardFile;  // system/diagnostic.h

/// Why a step failed, with everything its report and its line on standard
/// error say: the error number, the call site, the board file the step was
/// busy with (null for a step on none), the host's refusal behind it (none
/// when a rule of the run's own refused), and for a lock given up, how long
/// the run waited for it.
struct Failure {
  int error = 0;
  FailSite site{};
  const BoardFile* file = nullptr;
  host::Refusal refusal = {};
  int lock_waited_ms = -1;  // >= 0: another process held the lock this long
};

/// The failure of a host call on `file` that `refusal` refused: reported at
/// `site` with the error number a refusal of `op` has.
inline Failure HostFailure(const BoardFile* file, FailSite site, FileOp op, host::Refusal refusal) {
  return {ErrorNumberFor(refusal.fault, op), site, file, refusal};
}

/// A German break, noted between two steps or in a wait: the run ends with
/// the edition's break text and no report.
struct Break {};

/// How a step that gives nothing back ended: normally, with a failure, or
/// with a break.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Failure failure) : failure_(failure) {}  // NOLINT(google-explicit-constructor)
  Status(Break /*noted*/) : broke_(true) {}       // NOLINT(google-explicit-constructor)

  bool Ok() const { return !broke_ && !failure_.has_value(); }
  bool Broke() const { return broke_; }
  /// Only when it failed: neither Ok() nor Broke().
  const Failure& Error() const { return *failure_; }

 private:
  std::optional<Failure> failure_;
  bool broke_ = false;
};

/// The value a step gives, or what ended it instead: a failure or a break.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Failure failure) : ended_(failure) {}   // NOLINT(google-explicit-constructor)
  Result(Break noted) : ended_(noted) {}         // NOLINT(google-explicit-constructor)
  /// What ended an earlier step (never an Ok() status), passed on up.
  Result(Status ended) : ended_(ended) {}  // NOLINT(google-explicit-constructor)

  bool Ok() const { return value_.has_value(); }
  /// Only when Ok().
  T& Value() { return *value_; }
  const T& Value() const { return *value_; }
  /// What ended the step, only when not Ok(): a failure or a break.
  const Status& Ended() const { return ended_; }

 private:
  std::optional<T> value_;
  Status ended_;
};
