#include "system/errors.h"

namespace {

int WriteErrorNumber(host::Fault fault) {
  switch (fault) {
    case host::Fault::kNoSpace:
    case host::Fault::kTooLarge:
    case host::Fault::kShortWrite: return errors::kDiskFull;
    case host::Fault::kLocked:
    case host::Fault::kWriteProtected: return errors::kPermissionDenied;
    default: return errors::kPathFileAccess;
  }
}

}  // namespace

int ErrorNumberFor(host::Fault fault, FileOp op) {
  if (op == FileOp::kWrite) return WriteErrorNumber(fault);
  switch (fault) {
    case host::Fault::kNone: return 0;
    case host::Fault::kPathMissing: return errors::kPathNotFound;
    case host::Fault::kWriteProtected:
    case host::Fault::kLocked:
    case host::Fault::kNotReady: return errors::kPermissionDenied;
    case host::Fault::kNoLocks: return errors::kAdvancedFeature;
    case host::Fault::kNoSpace:
      return op == FileOp::kCreate ? errors::kTooManyFiles : errors::kDiskFull;
    case host::Fault::kTooLarge:
    case host::Fault::kShortWrite: return errors::kDiskFull;
    case host::Fault::kNoMemory: return errors::kOutOfMemory;
    case host::Fault::kIo: return errors::kDeviceIoError;
    case host::Fault::kNoDevice: return errors::kDeviceUnavailable;
    case host::Fault::kNameTooLong: return errors::kBadFileName;
    case host::Fault::kFileMissing:
    case host::Fault::kAccessDenied:
    case host::Fault::kNoHandles:
    case host::Fault::kForeignLink:
    case host::Fault::kForeignHardLink:
    case host::Fault::kOther: return errors::kPathFileAccess;
  }
  return errors::kPathFileAccess;
}
