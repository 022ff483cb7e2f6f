#include "tests/run_program.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/child_process.h"

namespace e2e {
namespace {

std::vector<char*> Pointers(std::vector<std::string>& words) {
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Holds the child to `bytes` of `resource` when a limit is asked for (>= 0).
void LimitOrExit(int resource, long long bytes) {
  if (bytes < 0) return;
  const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
  if (setrlimit(resource, &limit) != 0) _exit(126);
}

[[noreturn]] void Child(const Batch& batch, const std::string& output_path,
                        const std::string& error_path) {
  const int in = open(batch.stdin_path.c_str(), O_RDONLY);
  const int out = open(output_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) _exit(126);
  if (!batch.cwd.empty() && chdir(batch.cwd.c_str()) != 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  if (!error_path.empty()) {
    const int err = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (err < 0) _exit(126);
    dup2(err, 2);
  }
  if (batch.uid != 0 && geteuid() == 0) {
    if (setgid(batch.uid) != 0 || setuid(batch.uid) != 0) _exit(126);
  }
  LimitOrExit(RLIMIT_FSIZE, batch.file_size_limit);
  std::vector<std::string> argv = {batch.path};
  argv.insert(argv.end(), batch.args.begin(), batch.args.end());
  std::vector<std::string> env = batch.env;
  std::vector<char*> argv_pointers = Pointers(argv);
  std::vector<char*> env_pointers = Pointers(env);
  // Last, so that what the child builds for the exec is not held to it.
  LimitOrExit(RLIMIT_DATA, batch.memory_limit);
  if (batch.open_files_limit >= 0) {
    // Only the standard handles count against the limit, as in a program
    // started with nothing else open.
    closefrom(3);
    LimitOrExit(RLIMIT_NOFILE, batch.open_files_limit);
  }
  execve(batch.path.c_str(), argv_pointers.data(), env_pointers.data());
  _exit(127);
}

std::string TempFile() {
  char name[] = "/tmp/callink-out-XXXXXX";
  const int fd = mkstemp(name);
  close(fd);
  return name;
}

std::string ReadAndRemove(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  unlink(path.c_str());
  return bytes.str();
}

// A copy of the program in a fresh folder open to every user: the build
// tree may lie under a home directory that only its owner can enter.
std::string ReachableCopy(const std::string& program, std::string& folder) {
  char name[] = "/tmp/callink-program-XXXXXX";
  if (mkdtemp(name) == nullptr) return program;
  folder = name;
  chmod(name, 0755);
  const std::string copy = folder + "/" + std::filesystem::path(program).filename().string();
  std::error_code failed;
  std::filesystem::copy_file(program, copy, failed);
  return failed ? program : copy;
}

}  // namespace

pid_t StartBatch(const Batch& batch, const std::string& output_path,
                 const std::string& error_path) {
  return test_support::StartInChild([&]() -> int { Child(batch, output_path, error_path); });
}

int FinishBatch(pid_t pid, int deadline_ms) { return test_support::WaitForChild(pid, deadline_ms); }

BatchResult RunBatch(const Batch& batch, int deadline_ms) {
  const std::string output = TempFile();
  const std::string errors = TempFile();
  Batch run = batch;
  std::string folder;
  if (batch.uid != 0 && geteuid() == 0) run.path = ReachableCopy(batch.path, folder);
  BatchResult result;
  result.status = FinishBatch(StartBatch(run, output, errors), deadline_ms);
  result.output = ReadAndRemove(output);
  result.errors = ReadAndRemove(errors);
  if (!folder.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return result;
}

uid_t UnprivilegedUser() { return 65534; }

}  // namespace e2e
