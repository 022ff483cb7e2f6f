/* Peak resident set of one run, as the program itself used it: the child is
 * traced, stopped just before it exits, and its VmHWM read from
 * /proc/<pid>/status. (The rusage of wait4 would also count the memory the
 * child had before exec, which is the parent's.) Beside it, the page faults
 * the program took from its exec to its exit, from /proc/<pid>/stat: on a
 * virtual machine each costs microseconds, more than a system call.
 * Standard input and output go to /dev/null; with -t ROWSxCOLS both are a
 * pseudo-terminal that reports that size (up to 65535 x 65535), and what the
 * program draws on it is read and dropped.
 *
 * Usage: peak_rss [-t ROWSxCOLS] PROGRAM ARGS...   prints the peak in kB and
 * the page faults, on one line. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

static void Die(const char* what) {
  perror(what);
  exit(1);
}

static void StartTraced(char** argv) {
  const int null_in = open("/dev/null", O_RDONLY);
  const int null_out = open("/dev/null", O_WRONLY);
  if (null_in < 0 || null_out < 0) _exit(127);
  dup2(null_in, 0);
  dup2(null_out, 1);
  ptrace(PTRACE_TRACEME, 0, NULL, NULL);
  execv(argv[0], argv);
  _exit(127);
}

static void StartTracedOnTerminal(char** argv) {
  ptrace(PTRACE_TRACEME, 0, NULL, NULL);
  execv(argv[0], argv);
  _exit(127);
}

/* /proc/<pid>/<name>, open for reading. */
static FILE* OpenProcFile(pid_t pid, const char* name) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/%s", (int)pid, name);
  FILE* file = fopen(path, "r");
  if (!file) Die(path);
  return file;
}

static long HighWaterKb(pid_t pid) {
  FILE* status = OpenProcFile(pid, "status");
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, status))
    if (strncmp(line, "VmHWM:", 6) == 0) kb = strtol(line + 6, NULL, 10);
  fclose(status);
  return kb;
}

/* Minor and major page faults of the process so far: fields 10 and 12 of
 * /proc/<pid>/stat, counted after the command name, which is in brackets and
 * may hold spaces. */
static long FaultsSoFar(pid_t pid) {
  FILE* stat = OpenProcFile(pid, "stat");
  char line[1024];
  const char* fields = fgets(line, sizeof line, stat) ? strrchr(line, ')') : NULL;
  fclose(stat);
  long minor = -1, major = -1;
  if (!fields || sscanf(fields, ") %*c %*d %*d %*d %*d %*d %*u %ld %*u %ld", &minor, &major) != 2)
    Die("stat");
  return minor + major;
}

/* Reads and drops what the program drew, so that it never blocks on a full
 * terminal; waits up to 10 ms for it. */
static void DrainTerminal(int master) {
  char buffer[65536];
  struct pollfd in = {master, POLLIN, 0};
  if (poll(&in, 1, 10) <= 0) return;
  while (read(master, buffer, sizeof buffer) > 0) {
  }
}

/* The next stop or end of the traced child; with a terminal (master >= 0)
 * its output is drained meanwhile. */
static void WaitForChild(pid_t pid, int* status, int master) {
  for (;;) {
    const pid_t got = waitpid(pid, status, master >= 0 ? WNOHANG : 0);
    if (got == pid) return;
    if (got < 0 && errno != EINTR) Die("waitpid");
    if (master >= 0) DrainTerminal(master);
  }
}

/* Lets the traced child run to its end, handing on the signals meant for it;
 * returns VmHWM as it stood at the exit, the page faults so far in *faults
 * and the exit status in *status. */
static long TraceToExit(pid_t pid, int* status, int master, long* faults) {
  long peak = -1;
  long pending_signal = 0;
  for (;;) {
    if (ptrace(PTRACE_CONT, pid, NULL, (void*)pending_signal) != 0) Die("ptrace");
    WaitForChild(pid, status, master);
    if (WIFEXITED(*status) || WIFSIGNALED(*status)) return peak;
    pending_signal = 0;
    if (*status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      peak = HighWaterKb(pid);
      *faults = FaultsSoFar(pid);
    } else {
      pending_signal = WSTOPSIG(*status);
    }
  }
}

int main(int argc, char** argv) {
  int first = 1;
  unsigned rows = 0, cols = 0;
  if (argc > 3 && strcmp(argv[1], "-t") == 0) {
    if (sscanf(argv[2], "%ux%u", &rows, &cols) != 2 || rows == 0 || cols == 0 || rows > 65535 ||
        cols > 65535) {
      fprintf(stderr, "peak_rss: -t wants ROWSxCOLS, each 1 to 65535\n");
      return 2;
    }
    first = 3;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: peak_rss [-t ROWSxCOLS] PROGRAM ARGS...\n");
    return 2;
  }
  int master = -1;
  pid_t pid;
  if (rows > 0) {
    struct winsize size = {.ws_row = (unsigned short)rows, .ws_col = (unsigned short)cols};
    pid = forkpty(&master, NULL, NULL, &size);
    if (pid == 0) StartTracedOnTerminal(argv + first);
    if (master >= 0) fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  } else {
    pid = fork();
    if (pid == 0) StartTraced(argv + first);
  }
  if (pid < 0) Die("fork");
  int status;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) Die("exec stop");
  ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(long)PTRACE_O_TRACEEXIT);
  // The child stops here just after its exec: what it faulted before is
  // the fork's, not the program's.
  const long faults_before = FaultsSoFar(pid);
  long faults = -1;
  const long peak = TraceToExit(pid, &status, master, &faults);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || peak < 0) {
    fprintf(stderr, "peak_rss: %s did not end normally\n", argv[first]);
    return 1;
  }
  printf("%ld %ld\n", peak, faults - faults_before);
  return 0;
}
