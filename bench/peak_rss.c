/* Peak resident set of one run, as the program itself used it: the child is
 * traced, stopped just before it exits, and its VmHWM read from
 * /proc/<pid>/status. (The rusage of wait4 would also count the memory the
 * child had before exec, which is the parent's.)
 * Standard input and output go to /dev/null.
 *
 * Usage: peak_rss PROGRAM ARGS...   prints the peak in kB. */
#define _GNU_SOURCE
#include <fcntl.h>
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

static long HighWaterKb(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* status = fopen(path, "r");
  if (!status) Die(path);
  char line[256];
  long kb = -1;
  while (fgets(line, sizeof line, status))
    if (strncmp(line, "VmHWM:", 6) == 0) kb = strtol(line + 6, NULL, 10);
  fclose(status);
  return kb;
}

/* Lets the traced child run to its end, handing on the signals meant for it;
 * returns VmHWM as it stood at the exit, and the exit status in *status. */
static long TraceToExit(pid_t pid, int* status) {
  long peak = -1;
  long pending_signal = 0;
  for (;;) {
    if (ptrace(PTRACE_CONT, pid, NULL, (void*)pending_signal) != 0) Die("ptrace");
    if (waitpid(pid, status, 0) != pid) Die("waitpid");
    if (WIFEXITED(*status) || WIFSIGNALED(*status)) return peak;
    pending_signal = 0;
    if (*status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8)))
      peak = HighWaterKb(pid);
    else
      pending_signal = WSTOPSIG(*status);
  }
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: peak_rss PROGRAM ARGS...\n");
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) Die("fork");
  if (pid == 0) StartTraced(argv + 1);
  int status;
  if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) Die("exec stop");
  ptrace(PTRACE_SETOPTIONS, pid, NULL, (void*)(long)PTRACE_O_TRACEEXIT);
  const long peak = TraceToExit(pid, &status);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || peak < 0) {
    fprintf(stderr, "peak_rss: %s did not end normally\n", argv[1]);
    return 1;
  }
  printf("%ld\n", peak);
  return 0;
}
