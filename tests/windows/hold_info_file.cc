// Holds a file as another run would, through the Windows host's own seam:
//   hold_info_file PATH share|lock MILLISECONDS
// "share" opens it read-write denying writes to others (the info file's
// share mode) without the lock; "lock" opens it sharing everything and
// takes the run's lock. Says "held" on standard output once it holds the
// file, then holds it for the time given and lets go.

#include <cstdlib>
#include <cstring>
#include <string>

#include "host/clock.h"
#include "host/file_system.h"
#include "host/standard_handles.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const std::string path = argv[1];
  const bool share = std::strcmp(argv[2], "share") == 0;
  host::FileSystem& files = host::Files();
  if (files.CreateHostFile(path).fault != host::Fault::kNone) return 3;
  const host::Opened opened =
      files.OpenHostFile(path, host::Access::kReadWrite, host::FileKind::kPlain, false,
                         share ? host::Sharing::kDenyWrite : host::Sharing::kDenyNone);
  if (opened.fault != host::Fault::kNone) return 4;
  if (!share && files.LockWholeFile(opened.handle).fault != host::Fault::kNone) return 5;
  host::WriteStdout("held\n");
  host::SleepMilliseconds(static_cast<int>(std::strtol(argv[3], nullptr, 10)));
  files.CloseHandle(opened.handle);
  return 0;
}
