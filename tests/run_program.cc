#include "tests/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace e2e {
namespace {

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

[[noreturn]] void Child(const Batch& batch, const std::string& output_path) {
  const int in = open(batch.stdin_path.c_str(), O_RDONLY);
  const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) _exit(126);
  if (!batch.cwd.empty() && chdir(batch.cwd.c_str()) != 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  if (batch.uid != 0 && geteuid() == 0) {
    if (setgid(batch.uid) != 0 || setuid(batch.uid) != 0) _exit(126);
  }
  if (batch.file_size_limit >= 0) {
    const auto bytes = static_cast<rlim_t>(batch.file_size_limit);
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  }
  std::vector<std::string> argv = {batch.path};
  argv.insert(argv.end(), batch.args.begin(), batch.args.end());
  std::vector<std::string> env = batch.env;
  execve(batch.path.c_str(), Pointers(argv).data(), Pointers(env).data());
  _exit(127);
}

}  // namespace

pid_t StartBatch(const Batch& batch, const std::string& output_path) {
  const pid_t pid = fork();
  if (pid == 0) Child(batch, output_path);
  return pid;
}

int FinishBatch(pid_t pid, int deadline_ms) {
  int status = 0;
  for (int waited = 0; waited < deadline_ms; waited += 5) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    const timespec pause = {0, 5L * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
  kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  return status;
}

BatchResult RunBatch(const Batch& batch, int deadline_ms) {
  char name[] = "/tmp/callink-out-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  BatchResult result;
  result.status = FinishBatch(StartBatch(batch, name), deadline_ms);
  std::ifstream in(name, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  result.output = bytes.str();
  unlink(name);
  return result;
}

uid_t UnprivilegedUser() { return 65534; }

}  // namespace e2e
