/*
 * Runs a program on a pseudo-terminal and passes all it writes through Feed, which keeps the raw
 * bytes and updates the libvterm picture. The constructor sets up libvterm first, then the
 * terminal, then the child, and a failure on the way leaves its reason in error_. No thread reads
 * in the background: output is taken in only inside calls such as the waits, Send and Resize,
 * which read in short slices. Reaping the child sets ended_, and from then on its pid is neither
 * signalled nor waited for.
 */
#include "tests/pty_screen.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "tests/glyphs.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

// How long one poll of the terminal may block, so that the child's end is
// noticed promptly while it writes nothing.
constexpr int kSliceMs = 20;

// How long typed bytes may wait for room in the terminal's input queue.
constexpr int kSendDeadlineMs = 2000;

// How long TypeUntilExit gives each typing to end the program.
constexpr int kRetypeMs = 100;

// ANSI colour index -> DOS colour number. The two orders differ by swapping
// blue with red and cyan with brown, so the table is its own inverse.
constexpr int kAnsiToDos[8] = {0, 4, 2, 6, 1, 5, 3, 7};

int MillisecondsSince(Clock::time_point start) {
  auto elapsed = Clock::now() - start;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

int DosColour(const VTermColor& colour, bool foreground) {
  // Asked first, because a default colour in libvterm may also carry an index or RGB value and
  // would then pass for a colour the program chose.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return kDefaultColour;
  }
  if (!VTERM_COLOR_IS_INDEXED(&colour) || colour.indexed.idx > 15) {
    return kOtherColour;
  }
  int index = colour.indexed.idx;
  // The low three bits pick the hue and bit 3 the brightness, which both orders share: ANSI 9
  // (bright red) gives kAnsiToDos[1] + 8 = 12.
  return kAnsiToDos[index & 7] + (index & 8);
}

std::string ColourName(int colour) {
  if (colour == kDefaultColour) return "d";
  if (colour == kOtherColour) return "?";
  return std::to_string(colour);
}

std::string RunName(const Cell& cell, int count) {
  std::string name = ColourName(cell.fg) + "/" + ColourName(cell.bg);
  if (cell.blink) name += "+blink";
  return name + "*" + std::to_string(count);
}

bool SameLook(const Cell& a, const Cell& b) {
  return a.fg == b.fg && a.bg == b.bg && a.blink == b.blink;
}

// The pointers lead into `strings`, which must outlive them and stay unchanged. The closing null
// marks the end of the list for execve.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Matches a prefix, so the name must come with its '=': "TERM=" does not match "TERMINFO=x".
bool HasEntry(const std::vector<std::string>& env, std::string_view name) {
  return std::any_of(env.begin(), env.end(), [&](const std::string& entry) {
    return entry.compare(0, name.size(), name) == 0;
  });
}

// The stand-in shell: tells the test which process the job is, waits for it
// and ends as it did. Async-signal-safe.
[[noreturn]] void ShellFor(pid_t job, int job_fd) {
  // Sent before the wait, because StartChild blocks until it has read the pid.
  ssize_t ignored = write(job_fd, &job, sizeof job);
  (void)ignored;
  int status = 0;
  while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
  }
  // A job killed by signal 9 makes this process kill itself with 9, so its own wait status shows
  // the same. If the signal does not end it, it exits with 127.
  if (WIFSIGNALED(status)) kill(getpid(), WTERMSIG(status));
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 127);
}

// The job's side: a process group of its own, made the terminal's
// foreground, as a shell's child does before it runs the program.
bool EnterForeground(int terminal_fd) {
  // After setpgid the job is a background group, and tcsetpgrp from such a group raises SIGTTOU,
  // which would stop it by default. With the signal blocked the call goes through.
  sigset_t hold_ttou;
  sigemptyset(&hold_ttou);
  sigaddset(&hold_ttou, SIGTTOU);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &hold_ttou, &before);
  const bool ok = setpgid(0, 0) == 0 && tcsetpgrp(terminal_fd, getpid()) == 0;
  // execve keeps the signal mask, so the block must not last into the program.
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return ok;
}

// In the forked child: only async-signal-safe calls until execve.
[[noreturn]] void ExecChild(const Launch& launch, int slave_fd, int report_fd, int job_fd,
                            char* const* argv, char* const* envp) {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  // Ignored signals stay ignored across execve, so what the test runner ignores is reset before
  // the requested signals are set to be ignored. The call fails for SIGKILL and SIGSTOP, whose
  // action cannot be changed anyway.
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &default_action, nullptr);
  struct sigaction ignore_action {};
  ignore_action.sa_handler = SIG_IGN;
  for (int sig : launch.ignored_signals) sigaction(sig, &ignore_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  int in = launch.stdin_fd >= 0 ? launch.stdin_fd : slave_fd;
  int out = launch.stdout_fd >= 0 ? launch.stdout_fd : slave_fd;
  // Copies at 10 or above keep the dup2 loop from overwriting a source it still needs: a stdout_fd
  // of 0 would be lost once target 0 is filled. The copies close at execve, whereas dup2 leaves 0,
  // 1 and 2 open.
  int handles[3] = {fcntl(in, F_DUPFD_CLOEXEC, 10), fcntl(out, F_DUPFD_CLOEXEC, 10),
                    fcntl(slave_fd, F_DUPFD_CLOEXEC, 10)};
  // Only a session leader can take a controlling terminal, so setsid has to come before TIOCSCTTY.
  bool ok = setsid() >= 0 && (!launch.controlling || ioctl(slave_fd, TIOCSCTTY, 0) == 0);
  for (int target = 0; ok && target < 3; ++target) {
    ok = handles[target] >= 0 && dup2(handles[target], target) == target;
  }
  if (ok && !launch.working_dir.empty()) ok = chdir(launch.working_dir.c_str()) == 0;
  if (ok && launch.as_job) {
    const pid_t job = fork();
    if (job > 0) {
      // Left open here, this end would keep StartChild's read from seeing end of file until the
      // job is over.
      close(report_fd);  // the job reports a failed exec
      ShellFor(job, job_fd);
    }
    ok = job == 0 && EnterForeground(slave_fd);
  }
  if (ok) execve(launch.path.c_str(), argv, envp);
  // Reached when a step above failed or when execve returned, which it does only on failure. The
  // error number written here makes StartChild's read return more than 0.
  int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

// `terminal` is the terminal_ of the PtyScreen; bytes written to its master end reach the program
// as if typed.
void WriteToProgram(const char* bytes, size_t length, void* terminal) {
  ssize_t ignored =
      write(static_cast<const test_support::PseudoTerminal*>(terminal)->master(), bytes, length);
  (void)ignored;
}

int NoteTermProp(VTermProp prop, VTermValue* value, void* cursor_visible) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(cursor_visible) = value->boolean != 0;
  return 1;
}

VTermScreenCallbacks ScreenCallbacks() {
  VTermScreenCallbacks callbacks{};
  callbacks.settermprop = NoteTermProp;
  return callbacks;
}

}  // namespace

PtyScreen::PtyScreen(const Launch& launch) {
  vt_ = vterm_new(launch.rows, launch.cols);
  vterm_set_utf8(vt_, 1);
  // Answers to the program's queries (cursor reports and the like) go back
  // to it, as a real terminal's would.
  vterm_output_set_callback(vt_, WriteToProgram, &terminal_);
  screen_ = vterm_obtain_screen(vt_);
  // Static because libvterm keeps the pointer to the table, not a copy. The state that differs
  // between screens goes in through the user pointer, cursor_visible_.
  static const VTermScreenCallbacks callbacks = ScreenCallbacks();
  vterm_screen_set_callbacks(screen_, &callbacks, &cursor_visible_);
  vterm_screen_reset(screen_, 1);
  if (OpenTerminal(launch)) StartChild(launch);
}

PtyScreen::~PtyScreen() {
  // In job mode pid_ is only the shell, and killing that alone would leave the program running. So
  // the job is killed first, then the shell is ended and reaped.
  if (program_pid_ != pid_ && program_pid_ > 0 && !ended_) kill(program_pid_, SIGKILL);
  if (pid_ > 0 && !ended_) test_support::WaitForChild(pid_, 0);  // kills it
  vterm_free(vt_);
}

bool PtyScreen::OpenTerminal(const Launch& launch) {
  if (!terminal_.ok()) {
    error_ = terminal_.error();
    return false;
  }
  const int slave = terminal_.slave();
  const int rows = launch.reported_rows > 0 ? launch.reported_rows : launch.rows;
  const int cols = launch.reported_cols > 0 ? launch.reported_cols : launch.cols;
  if (!terminal_.SetSize(rows, cols)) {
    error_ = std::string("cannot set up the terminal: ") + strerror(errno);
    return false;
  }
  if (!launch.typed_ahead.empty()) {
    termios raw{};
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
    if (!Send(launch.typed_ahead)) {
      error_ = "cannot type ahead";
      return false;
    }
  }
  // Read after the typing ahead, so when there is any, the starting modes are the raw ones the
  // program really finds.
  tcgetattr(slave, &modes_at_start_);
  const int master = terminal_.master();
  // On a blocking master, Send would hang when the input queue is full instead of getting EAGAIN
  // and turning to read the child's output.
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  return true;
}

void PtyScreen::StartChild(const Launch& launch) {
  std::vector<std::string> args = {launch.path};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env;
  // Nothing of the test's own environment is passed on; TERM is added only when the launch does
  // not set it.
  if (!HasEntry(launch.env, "TERM=")) env.emplace_back("TERM=xterm-256color");
  env.insert(env.end(), launch.env.begin(), launch.env.end());
  // Built before the fork, because allocating memory is not async-signal-safe and so is ruled out
  // in the child.
  std::vector<char*> argv = CStrings(args);
  std::vector<char*> envp = CStrings(env);

  // The child reports a failed exec through this pipe; a successful exec
  // closes it with nothing written.
  // The stand-in shell tells the job's pid through the other.
  int report[2];
  int job[2];
  if (pipe2(report, O_CLOEXEC) != 0 || pipe2(job, O_CLOEXEC) != 0) {
    error_ = std::string("pipe: ") + strerror(errno);
    return;
  }
  pid_ = test_support::StartInChild([&]() -> int {
    ExecChild(launch, terminal_.slave(), report[1], job[1], argv.data(), envp.data());
  });
  // The parent's copies of the write ends must go, or the reads below would wait for an end of
  // file that this process itself holds back.
  close(report[1]);
  close(job[1]);
  program_pid_ = pid_;
  // End of file without a pid means that the shell's side failed before the job existed; -1 then
  // keeps Signal and the destructor from signalling anything in its place.
  if (pid_ > 0 && launch.as_job && read(job[0], &program_pid_, sizeof program_pid_) <= 0)
    program_pid_ = -1;
  close(job[0]);
  if (pid_ < 0) {
    error_ = std::string("fork: ") + strerror(errno);
    close(report[0]);
    return;
  }
  int child_error = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_error, sizeof child_error);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  // 0 bytes means that execve closed the last write end, so the program has started. Otherwise the
  // child is about to exit and is reaped here, which makes Running() false from the start.
  if (got > 0) {
    error_ = "cannot start " + launch.path + ": " + strerror(child_error);
    status_ = test_support::WaitForChild(pid_);
    ended_ = true;
  }
}

void PtyScreen::Feed(std::string_view bytes) {
  raw_.append(bytes);
  vterm_input_write(vt_, bytes.data(), bytes.size());
}

bool PtyScreen::ReadAvailable(int wait_ms) {
  std::string bytes;
  if (!terminal_.ok() || !terminal_.ReadAvailable(&bytes, wait_ms)) return false;
  Feed(bytes);
  return true;
}

void PtyScreen::ReapIfEnded() {
  rusage usage{};
  // `ended_` prevents a second reaping: once reaped, the pid may be given to another process.
  if (pid_ > 0 && !ended_ && test_support::Reaped(pid_, &status_, &usage)) {
    ended_ = true;
    // User and system time together: 1 s 300000 µs and 0 s 400000 µs give 1 + 0.7 = 1.7.
    cpu_seconds_ = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // What the child wrote may still be on its way through the terminal; it
    // all comes before what is written after its end.
    if (terminal_.ok()) Feed(terminal_.WrittenSoFar());
  }
}

bool PtyScreen::PumpUntil(const std::function<bool()>& condition, int deadline_ms) {
  auto start = Clock::now();
  for (;;) {
    if (condition()) return true;
    // Running() may just have reaped the child and fed its last output, so the condition is asked
    // once more before giving up.
    if (!Running()) return condition();
    if (MillisecondsSince(start) >= deadline_ms) return false;
    ReadAvailable(kSliceMs);
  }
}

bool PtyScreen::WaitForText(std::string_view text, int deadline_ms) {
  return PumpUntil([&] { return ShowsText(text); }, deadline_ms);
}

bool PtyScreen::ShowsText(std::string_view text) const {
  int rows = 0;
  int cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  for (int row = 1; row <= rows; ++row) {
    if (RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

void PtyScreen::PumpFor(int ms) {
  auto start = Clock::now();
  while (MillisecondsSince(start) < ms) {
    ReapIfEnded();
    // The last slice shrinks to what is left: with nothing to read, 50 ms are waited as about 20,
    // 20 and 10. The clock can pass `ms` after the loop's test, hence the lower bound of 0.
    ReadAvailable(std::min(kSliceMs, std::max(0, ms - MillisecondsSince(start))));
  }
}

bool PtyScreen::Send(std::string_view bytes) {
  auto start = Clock::now();
  while (!bytes.empty() && MillisecondsSince(start) < kSendDeadlineMs) {
    // The terminal may take only part of the bytes; that part is cut off and the rest tried again
    // until the deadline. So when Send returns false, some keys may already have been typed.
    ssize_t put = write(terminal_.master(), bytes.data(), bytes.size());
    if (put > 0) {
      bytes.remove_prefix(static_cast<size_t>(put));
    } else if (put < 0 && errno != EAGAIN && errno != EINTR) {
      return false;
    } else {
      ReadAvailable(kSliceMs);  // the child may be blocked writing to us
    }
  }
  return bytes.empty();
}

bool PtyScreen::Resize(int rows, int cols) {
  ReadAvailable(0);  // what was drawn before belongs to the old picture
  vterm_set_size(vt_, rows, cols);
  // The hard reset also puts the cursor back to the top left, so what comes next starts there.
  // raw_ is not touched and keeps the earlier output.
  vterm_screen_reset(screen_, 1);
  return terminal_.SetSize(rows, cols);
}

void PtyScreen::ForgetPicture() {
  ReadAvailable(0);  // what was drawn before belongs to the old picture
  vterm_screen_reset(screen_, 1);
}

void PtyScreen::Signal(int signal_number) {
  // Brings ended_ up to date, so that a program found to be over is not signalled. In job mode the
  // signal goes to the job, not to the shell.
  ReapIfEnded();
  if (program_pid_ > 0 && !ended_) kill(program_pid_, signal_number);
}

int PtyScreen::WaitExit(int deadline_ms) {
  auto start = Clock::now();
  for (;;) {
    ReapIfEnded();
    if (ended_) return status_;
    // Tested after the reaping, so a child that has ended gives its status even with a deadline of
    // 0. A child that was never started also gives kStillRunning.
    if (pid_ <= 0 || MillisecondsSince(start) >= deadline_ms) return kStillRunning;
    // Without reading, a child that fills the terminal's output would block in its write and never
    // get to its end.
    ReadAvailable(kSliceMs);
  }
}

int PtyScreen::TypeUntilExit(std::string_view bytes, int deadline_ms) {
  auto start = Clock::now();
  for (;;) {
    if (!Running()) return status_;
    if (MillisecondsSince(start) >= deadline_ms || !Send(bytes)) return kStillRunning;
    // Waits kRetypeMs before typing again, or less near the deadline: with 30 ms left it waits 30,
    // not 100.
    const int status = WaitExit(std::min(kRetypeMs, deadline_ms - MillisecondsSince(start)));
    if (status != kStillRunning) return status;
  }
}

bool PtyScreen::Running() {
  ReapIfEnded();
  return pid_ > 0 && !ended_;
}

Cell PtyScreen::CellAt(int row, int col) const {
  VTermScreenCell raw{};
  VTermPos pos = {row - 1, col - 1};
  Cell cell;
  // A position outside the picture gives the default cell, a space in default colours.
  if (vterm_screen_get_cell(screen_, pos, &raw) == 0) return cell;
  char32_t ch = raw.chars[0];
  // Only the cell's first code point counts, so combining marks are dropped. libvterm marks the
  // right half of a double-width character with a value above 0x10FFFF, which becomes U+FFFD.
  cell.ch = ch == 0 ? U' ' : ch > 0x10FFFF ? U'\uFFFD' : ch;
  cell.fg = DosColour(raw.fg, true);
  cell.bg = DosColour(raw.bg, false);
  cell.blink = raw.attrs.blink;
  return cell;
}

std::string PtyScreen::RowText(int row) const {
  int rows = 0;
  int cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  std::string text;
  // Byte offsets in the result are not columns once the row holds more than ASCII: U+25A0 takes
  // three bytes.
  for (int col = 1; col <= cols; ++col) text += EncodeUtf8(CellAt(row, col).ch);
  return text;
}

std::string PtyScreen::ColourRuns(int row) const {
  int rows = 0;
  int cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  std::string runs;
  // Starting from column 1's own look avoids an empty first run. With 39 cells of 15/0 and then 41
  // of 7/0, column 40 closes "15/0*39 " and the line after the loop adds "7/0*41".
  Cell run_cell = CellAt(row, 1);
  int run_length = 0;
  for (int col = 1; col <= cols; ++col) {
    Cell cell = CellAt(row, col);
    if (!SameLook(cell, run_cell)) {
      runs += RunName(run_cell, run_length) + " ";
      run_cell = cell;
      run_length = 0;
    }
    ++run_length;
  }
  return runs + RunName(run_cell, run_length);
}

CursorPosition PtyScreen::Cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return {pos.row + 1, pos.col + 1};
}

// Asks for the pen the next character would be drawn with, which the cells already on the screen
// do not tell.
bool PtyScreen::PenIsReset() const {
  VTermState* state = vterm_obtain_state(vt_);
  VTermValue fg{};
  VTermValue bg{};
  VTermValue blink{};
  VTermValue bold{};
  VTermValue reverse{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &fg);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &bg);
  vterm_state_get_penattr(state, VTERM_ATTR_BLINK, &blink);
  vterm_state_get_penattr(state, VTERM_ATTR_BOLD, &bold);
  vterm_state_get_penattr(state, VTERM_ATTR_REVERSE, &reverse);
  return VTERM_COLOR_IS_DEFAULT_FG(&fg.color) && VTERM_COLOR_IS_DEFAULT_BG(&bg.color) &&
         blink.boolean == 0 && bold.boolean == 0 && reverse.boolean == 0;
}

termios PtyScreen::Modes() const {
  termios modes{};
  if (terminal_.ok()) tcgetattr(terminal_.slave(), &modes);
  return modes;
}

bool PtyScreen::SetModes(const termios& modes) const {
  return terminal_.ok() && tcsetattr(terminal_.slave(), TCSANOW, &modes) == 0;
}

bool SameModes(const termios& a, const termios& b) {
  // Compared field by field, since a comparison of raw memory would also see padding.
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

namespace {

// Length of the CSI sequence at the start of `s` (which begins ESC [), or 0
// when it is cut off or malformed.
size_t CsiLength(std::string_view s) {
  // Skips ESC and '['. In "\x1b[0;93m" the parameters fill indexes 2 to 5 and 'm' at 6 is the
  // final byte, so the length is 7; without the 'm' the end is reached and the result is 0.
  size_t i = 2;
  while (i < s.size() && s[i] >= 0x30 && s[i] <= 0x3F) ++i;  // parameters
  while (i < s.size() && s[i] >= 0x20 && s[i] <= 0x2F) ++i;  // intermediates
  if (i < s.size() && s[i] >= 0x40 && s[i] <= 0x7E) return i + 1;
  return 0;
}

std::string Stray(const char* what, size_t offset) {
  return std::string(what) + " at " + std::to_string(offset) + "; ";
}

}  // namespace

std::string StrayControlBytes(std::string_view output) {
  std::string found;
  size_t i = 0;
  while (i < output.size()) {
    auto byte = static_cast<unsigned char>(output[i]);
    std::string_view rest = output.substr(i);
    if (byte == 0x1B && rest.size() > 1 && rest[1] == '[' && CsiLength(rest) > 0) {
      i += CsiLength(rest);
      continue;
    }
    if (byte == 0x1B) {
      // Only the ESC itself is stepped over, and what follows is judged on its own: "\x1b7" gives
      // one entry, as '7' is plain text.
      found += Stray("escape not forming a CSI sequence", i);
    } else if (byte < 0x20 || byte == 0x7F) {
      char what[16];
      (void)snprintf(what, sizeof what, "byte 0x%02X", byte);
      found += Stray(what, i);
    } else if (byte == 0xC2 && rest.size() > 1 && static_cast<unsigned char>(rest[1]) >= 0x80 &&
               static_cast<unsigned char>(rest[1]) <= 0x9F) {
      // UTF-8 writes U+0080 to U+009F as 0xC2 and a byte from 0x80 to 0x9F. That second byte
      // matches no case by itself, so the pair is reported once.
      found += Stray("C1 control", i);
    }
    ++i;
  }
  return found;
}

}  // namespace e2e
