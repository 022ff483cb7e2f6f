#pragma once
// The one failure path: the report, closing every open file, the key prompt
// and the end of the program; and the German edition's break watch.

#include <cstdint>
#include <string>
#include <string_view>

#include "run/edition.h"

struct Console;

/// Where a failure was raised. The value is the offset the report shows,
/// fixed for each call site.
enum class FailSite : uint16_t {
  kSetColours = 0x0112,
  kPlaceCursor = 0x0131,
  kResolveLastUser = 0x0208,
  kOpenLastUser = 0x0226,
  kCreateLastUser = 0x0244,
  kReadLastUser = 0x0262,
  kResolveInfo = 0x0305,
  kOpenInfo = 0x0323,
  kCreateInfo = 0x0341,
  kLockInfo = 0x035F,
  kReadInfo = 0x037D,
  kWriteInfo = 0x040A,
  kCloseFiles = 0x0428,
  kOutOfMemory = 0x0500,
};

/// The error numbers the programs raise.
namespace errors {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kOutOfStringSpace = 14;
inline constexpr int kDeviceFault = 25;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kAdvancedFeature = 73;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;
inline constexpr int kUnprintable = 255;
}  // namespace errors

/// Ties the failure path to the run: the edition and the console it reports
/// through. Called once by the run before its first step.
void InstallFailurePath(const Edition& edition, Console& console);

/// With `on`, a run that ends with a failure report exits with the error
/// number of its first report instead of 0; start-up failures keep theirs.
void SetFailStatus(bool on);

/// Tells the report which line of the run the steps are in (German edition:
/// 0 before the caller summary's clear screen, 1 from there on).
void SetReportLine(int line);

/// Ends the run with the failure report for `error_number`. Does not return.
[[noreturn]] void Fail(int error_number, FailSite site);

/// Ends the run normally: files closed, terminal given back, status 0.
[[noreturn]] void EndRun();

/// The run's final close: writes out and closes every open file; a file
/// that cannot be written out ends the run with its failure report.
void CloseAllFiles();

/// A failure before the run could start (terminal or signals could not be
/// set up): the message alone, no prompt, status 0.
[[noreturn]] void FailStartup(const Edition& edition, uint16_t message);

/// No memory for the program's working storage at all: the lowest-level
/// start-up failure, the one that ends with status 255.
[[noreturn]] void FailLowestLevel(const Edition& edition);

/// German edition: acts on a noted break, hold or printer toggle. Called
/// between the steps of the run; does nothing in the base edition.
void BreakCheck();

/// The report's bytes, from the opening line end to the closing one.
std::string ReportText(const Edition& edition, int error_number, int line, uint16_t segment,
                       uint16_t offset);

/// How the process ends; tests replace it to stay alive. The default exits.
using ExitHook = void (*)(int status);
void SetExitHook(ExitHook hook);

/// What the host stands in for the DOS break keys; set from signal handlers
/// by the host layer and read by BreakCheck.
struct BreakKeys {
  bool (*take_break)();
  bool (*take_hold)();
  bool (*take_printer_toggle)();
};
void SetBreakKeys(BreakKeys keys);
