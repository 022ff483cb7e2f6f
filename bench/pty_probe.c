/* Runs a program on a fresh 80x25 pseudo-terminal, reads everything it
 * draws, and can press Enter after a while, first noting the CPU time the
 * program has used up to then (the cost of waiting for a key).
 *
 * Usage: pty_probe [-k SECONDS] PROGRAM ARGS...
 * Prints: cpu_s=<utime+stime before the key> cpu_ns=<run time from
 * schedstat> out_bytes=<bytes read from the terminal>. */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kGiveUpMs = 20000 };

struct Probe {
  pid_t pid;
  int master;
  long long key_at_ms; /* -1: never press a key */
  double cpu_s;
  long long cpu_ns;
  long out_bytes;
};

static long long NowMs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static FILE* OpenProc(pid_t pid, const char* leaf) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/%s", (int)pid, leaf);
  return fopen(path, "r");
}

/* utime and stime are fields 14 and 15; the command name before them may
 * hold blanks, so counting starts after its closing parenthesis. */
static double CpuSeconds(pid_t pid) {
  FILE* stat = OpenProc(pid, "stat");
  char line[1024] = {0};
  if (!stat || !fgets(line, sizeof line, stat)) return -1;
  fclose(stat);
  const char* rest = strrchr(line, ')');
  unsigned long utime = 0, stime = 0;
  if (!rest ||
      sscanf(rest + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) != 2)
    return -1;
  return (double)(utime + stime) / (double)sysconf(_SC_CLK_TCK);
}

static long long RunNs(pid_t pid) {
  FILE* schedstat = OpenProc(pid, "schedstat");
  long long ns = -1;
  if (schedstat) {
    if (fscanf(schedstat, "%lld", &ns) != 1) ns = -1;
    fclose(schedstat);
  }
  return ns;
}

static void PressKey(struct Probe* p) {
  p->cpu_s = CpuSeconds(p->pid);
  p->cpu_ns = RunNs(p->pid);
  if (write(p->master, "\r", 1) != 1) perror("pty_probe: key");
  p->key_at_ms = -1;
}

/* Reads the terminal until the program has closed it; false on a hang. */
static int Drain(struct Probe* p, long long started_ms) {
  char buffer[4096];
  for (;;) {
    const long long now = NowMs() - started_ms;
    if (now > kGiveUpMs) return 0;
    if (p->key_at_ms >= 0 && now >= p->key_at_ms) PressKey(p);
    const long long until = p->key_at_ms >= 0 ? p->key_at_ms : kGiveUpMs;
    struct pollfd in = {p->master, POLLIN, 0};
    const int ready = poll(&in, 1, (int)(until - now > 0 ? until - now : 0));
    if (ready <= 0) continue;
    const ssize_t got = read(p->master, buffer, sizeof buffer);
    if (got > 0) p->out_bytes += got;
    if (got < 0 && errno != EINTR && errno != EAGAIN) return 1;
    if (got == 0) return 1;
  }
}

int main(int argc, char** argv) {
  struct Probe p = {.key_at_ms = -1, .cpu_s = -1, .cpu_ns = -1};
  int first = 1;
  if (argc > 3 && strcmp(argv[1], "-k") == 0) {
    p.key_at_ms = (long long)(atof(argv[2]) * 1000);
    first = 3;
  }
  if (first >= argc) {
    fprintf(stderr, "usage: pty_probe [-k SECONDS] PROGRAM ARGS...\n");
    return 2;
  }
  struct winsize size = {.ws_row = 25, .ws_col = 80};
  const long long started = NowMs();
  p.pid = forkpty(&p.master, NULL, NULL, &size);
  if (p.pid < 0) return perror("forkpty"), 1;
  if (p.pid == 0) {
    execv(argv[first], argv + first);
    _exit(127);
  }
  const int ended = Drain(&p, started);
  if (!ended) kill(p.pid, SIGKILL);
  int status;
  waitpid(p.pid, &status, 0);
  printf("cpu_s=%.2f cpu_ns=%lld out_bytes=%ld\n", p.cpu_s, p.cpu_ns, p.out_bytes);
  return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 0 : 1;
}
