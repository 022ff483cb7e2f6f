#pragma once
// A failure as a value: what a step gives back instead of ending the run
// from inside a layer. The run looks at what comes up and ends in one place.

#include <optional>
#include <utility>

#include "system/errors.h"

/// Why a step failed: the error number its report shows and the call site;
/// or, with `broke`, a German break noted between two steps (no report).
struct Failure {
  int error = 0;
  FailSite site = FailSite::kOutOfMemory;
  bool broke = false;
};

/// The failure a noted break gives back: the run ends with "break".
inline Failure BreakFailure() { return Failure{0, FailSite::kOutOfMemory, true}; }

/// The value a step gives, or why it could not.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}   // NOLINT(google-explicit-constructor)
  Result(Failure failure) : failure_(failure) {}  // NOLINT(google-explicit-constructor)

  bool Ok() const { return value_.has_value(); }
  /// Only when Ok().
  T& Value() { return *value_; }
  const T& Value() const { return *value_; }
  /// Only when not Ok().
  const Failure& Error() const { return failure_; }

 private:
  std::optional<T> value_;
  Failure failure_;
};

/// A step that gives nothing back but may fail.
class [[nodiscard]] Status {
 public:
  Status() = default;
  Status(Failure failure) : failure_(failure) {}  // NOLINT(google-explicit-constructor)

  bool Ok() const { return !failure_.has_value(); }
  /// Only when not Ok().
  const Failure& Error() const { return *failure_; }

 private:
  std::optional<Failure> failure_;
};
