#pragma once
// The error numbers the programs raise, the call sites a report names, and
// the number each refusal of the host is reported with.

#include <array>
#include <cstdint>
#include <string_view>

#include "host/file_system.h"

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

/// Each call site a report can name, with what its step does in words: for
/// the line on standard error and for the manual's list.
struct SiteStep {
  FailSite site;
  std::string_view words;
};
inline constexpr std::array<SiteStep, 14> kSiteSteps = {{
    {FailSite::kSetColours, "setting the screen colours"},
    {FailSite::kPlaceCursor, "placing the cursor"},
    {FailSite::kResolveLastUser, "finding the last-user file"},
    {FailSite::kOpenLastUser, "opening the last-user file"},
    {FailSite::kCreateLastUser, "creating the missing last-user file"},
    {FailSite::kReadLastUser, "reading the last-user file"},
    {FailSite::kResolveInfo, "finding the info file"},
    {FailSite::kOpenInfo, "opening the info file"},
    {FailSite::kCreateInfo, "creating the missing info file"},
    {FailSite::kLockInfo, "locking the info file"},
    {FailSite::kReadInfo, "reading the end of the info file"},
    {FailSite::kWriteInfo, "writing the record to the info file"},
    {FailSite::kCloseFiles, "writing out and closing the info file"},
    {FailSite::kOutOfMemory, "taking memory for the run"},
}};

/// The error numbers the programs raise.
namespace errors {
inline constexpr int kIllegalFunctionCall = 5;
inline constexpr int kOutOfMemory = 7;
inline constexpr int kDeviceIoError = 57;
inline constexpr int kDiskFull = 61;
inline constexpr int kBadFileName = 64;
inline constexpr int kTooManyFiles = 67;
inline constexpr int kDeviceUnavailable = 68;
inline constexpr int kPermissionDenied = 70;
inline constexpr int kAdvancedFeature = 73;
inline constexpr int kPathFileAccess = 75;
inline constexpr int kPathNotFound = 76;

/// Every error number a run can report.
inline constexpr std::array<int, 11> kReported = {
    kIllegalFunctionCall, kOutOfMemory,    kDeviceIoError,     kDiskFull,
    kBadFileName,         kTooManyFiles,   kDeviceUnavailable, kPermissionDenied,
    kAdvancedFeature,     kPathFileAccess, kPathNotFound};

/// With CALLINK_FAIL_STATUS=1, the status of a run that wrote its record
/// but warned on standard error (a last-user file created empty, MAX or
/// MCMAIL unset). No report has this number.
inline constexpr int kWarnedStatus = 80;
}  // namespace errors

enum class FileOp { kOpen, kCreate, kRead, kWrite };

/// The error number a refusal of `op` is reported with.
int ErrorNumberFor(host::Fault fault, FileOp op);
