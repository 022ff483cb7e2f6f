/* Times contenders side by side: each iteration runs every contender once,
 * in an order shuffled afresh, so drift of a noisy machine falls on all
 * alike, and no contender always runs after the same one (a run after a
 * heavier one starts on caches that one filled, and takes longer).
 * A run is posix_spawn to waitpid with standard input and output on
 * /dev/null, timed by CLOCK_MONOTONIC.
 *
 * Usage: spawn_timer ITERATIONS WARMUP -- NAME RESET PROGRAM ARGS... [-- ...]
 * RESET is a file cut back to its starting size before every run (so every
 * run appends to the same file), or "-".
 * Prints one line per contender: NAME median_ns mean_ns min_ns. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

enum { kMaxContenders = 8 };

struct Contender {
  const char* name;
  const char* reset_path;
  off_t reset_size;
  char** argv;
  long long* wall_ns;
};

static void Die(const char* what, const char* detail) {
  fprintf(stderr, "spawn_timer: %s: %s\n", what, detail);
  exit(1);
}

static long long NowNs(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

static void Reset(const struct Contender* c) {
  if (c->reset_path && truncate(c->reset_path, c->reset_size) != 0)
    Die("cannot reset", c->reset_path);
}

/* One run; returns its wall time in nanoseconds. */
static long long RunOnce(struct Contender* c) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Reset(c);
  const long long start = NowNs();
  pid_t pid;
  if (posix_spawn(&pid, c->argv[0], &actions, NULL, c->argv, environ) != 0)
    Die("cannot start", c->argv[0]);
  int status;
  if (waitpid(pid, &status, 0) != pid) Die("lost child", c->argv[0]);
  const long long wall = NowNs() - start;
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Die("run failed", c->name);
  return wall;
}

static int CompareNs(const void* a, const void* b) {
  const long long x = *(const long long*)a, y = *(const long long*)b;
  return (x > y) - (x < y);
}

static void Report(const struct Contender* c, int iterations) {
  long long sum = 0;
  for (int i = 0; i < iterations; ++i) sum += c->wall_ns[i];
  qsort(c->wall_ns, (size_t)iterations, sizeof c->wall_ns[0], CompareNs);
  const long long median = iterations % 2
                               ? c->wall_ns[iterations / 2]
                               : (c->wall_ns[iterations / 2 - 1] + c->wall_ns[iterations / 2]) / 2;
  printf("%s %lld %lld %lld\n", c->name, median, sum / iterations, c->wall_ns[0]);
}

/* Splits "-- NAME RESET PROGRAM ARGS..." groups; the "--" become NULLs that
 * end each argv. */
static int ParseContenders(int argc, char** argv, struct Contender* out, int iterations) {
  int count = 0;
  for (int i = 3; i < argc; ++i) {
    if (strcmp(argv[i - 1], "--") != 0) continue;
    if (count == kMaxContenders || i + 2 >= argc) Die("bad contender list", argv[i]);
    struct Contender* c = &out[count++];
    memset(c, 0, sizeof *c);
    c->name = argv[i];
    if (strcmp(argv[i + 1], "-") != 0) {
      struct stat status;
      if (stat(argv[i + 1], &status) != 0) Die("no such file", argv[i + 1]);
      c->reset_path = argv[i + 1];
      c->reset_size = status.st_size;
    }
    c->argv = &argv[i + 2];
    c->wall_ns = calloc((size_t)iterations, sizeof c->wall_ns[0]);
    if (!c->wall_ns) Die("out of memory", c->name);
  }
  for (int i = 3; i < argc; ++i)
    if (strcmp(argv[i], "--") == 0) argv[i] = NULL;
  return count;
}

/* The same shuffles every time: a fixed seed, a linear congruential step. */
static void Shuffle(int* order, int count, unsigned long long* state) {
  for (int k = count - 1; k > 0; --k) {
    *state = *state * 6364136223846793005ULL + 1442695040888963407ULL;
    const int pick = (int)((*state >> 33) % (unsigned long long)(k + 1));
    const int kept = order[k];
    order[k] = order[pick];
    order[pick] = kept;
  }
}

int main(int argc, char** argv) {
  if (argc < 4 || strcmp(argv[3], "--") != 0)
    Die("usage", "ITERATIONS WARMUP -- NAME RESET PROGRAM...");
  const int iterations = atoi(argv[1]);
  const int warmup = atoi(argv[2]);
  if (iterations < 1 || warmup < 0) Die("bad counts", argv[1]);
  struct Contender contenders[kMaxContenders];
  const int count = ParseContenders(argc, argv, contenders, iterations);
  if (count == 0) Die("usage", "no contender");
  for (int i = 0; i < warmup; ++i)
    for (int k = 0; k < count; ++k) RunOnce(&contenders[k]);
  int order[kMaxContenders];
  for (int k = 0; k < count; ++k) order[k] = k;
  unsigned long long state = 1;
  for (int i = 0; i < iterations; ++i) {
    Shuffle(order, count, &state);
    for (int k = 0; k < count; ++k) {
      struct Contender* c = &contenders[order[k]];
      c->wall_ns[i] = RunOnce(c);
    }
  }
  for (int k = 0; k < count; ++k) {
    Reset(&contenders[k]);
    Report(&contenders[k], iterations);
  }
  return 0;
}
