/* The least a run can do: the same file operations as `callink TASK`, with
 * nothing around them. Reads the first 108 bytes of the last-user file,
 * opens and locks the info file, reads its tail for end marks and writes one
 * 202-byte record over them. Host paths come as arguments, so no name
 * lookup is done. Built static, it is the floor the benchmark measures the
 * programs against. */
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kCallerBytes = 108, kTailWindow = 128, kRecordSize = 202, kEndMark = 0x1A };

static int LockWhole(int fd) {
  struct flock lock;
  memset(&lock, 0, sizeof lock);
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_SETLKW, &lock);
}

/* Where the record goes: the end of the file, or the start of the run of
 * end marks that reaches it. */
static off_t WritePosition(int fd) {
  struct stat status;
  if (fstat(fd, &status) != 0) return -1;
  const off_t size = status.st_size;
  const off_t start = size > kTailWindow ? size - kTailWindow : 0;
  unsigned char tail[kTailWindow];
  const ssize_t got = pread(fd, tail, (size_t)(size - start), start);
  if (got < 0) return -1;
  ssize_t marks = 0;
  while (marks < got && tail[got - 1 - marks] == kEndMark) ++marks;
  return size - marks;
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  unsigned char caller[kCallerBytes] = {0};
  const int last_user = open(argv[1], O_RDONLY);
  if (last_user < 0 || read(last_user, caller, sizeof caller) < 0) return 1;
  close(last_user);

  const int info = open(argv[2], O_RDWR | O_CREAT, 0644);
  if (info < 0 || LockWhole(info) != 0) return 1;
  const off_t at = WritePosition(info);
  if (at < 0) return 1;

  unsigned char record[kRecordSize];
  memset(record, ' ', sizeof record);
  memcpy(record, caller, sizeof caller);
  const int written = pwrite(info, record, sizeof record, at) == kRecordSize;
  return close(info) == 0 && written ? 0 : 1;
}
