// The real programs with their file calls failing one at a time. A counting
// run with a preloaded library (tests/fault_shim.c) learns every call the
// program makes on the board's files; then each of those calls is made to
// fail in turn, with each error that matters for it, and every faulted run
// must end as the failure rules say: the right report (or the normal run
// where the fault is absorbed by design), exit status 0, the info file as it
// was or with one whole new record in its place, the last-user file
// untouched, and every board file closed.

#include <elf.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "system/formats.h"
#include "tests/board.h"
#include "tests/file_contents.h"
#include "tests/programs.h"
#include "tests/pty_screen.h"
#include "tests/run_program.h"
#include "tests/support/child_process.h"

namespace e2e {
namespace {

constexpr size_t kEndMarkWindow = 128;
constexpr char kEndMark = '\x1A';
const char* const kLastUser = "MAX/LASTUS01.BBS";
const char* const kInfo = "MCMAIL/MCMAIL1.INH";

struct EditionUnderTest {
  const char* name;
  const char* path;
  bool german;
};

const EditionUnderTest kEditions[] = {
    {"base", CallinkPath(), false},
    {"German", CallinkdPath(), true},
};

// ---- the board and the shim's log -----------------------------------------

struct BoardFiles {
  const char* name;
  std::optional<std::string> last_user;  // none: missing
  std::optional<std::string> info;
};

// An earlier record followed by end marks, so that a new record goes over
// the marks and a failed write has bytes to put back.
const BoardFiles kBoards[] = {
    {"both files there, the info file ending in end marks",
     LastUserBytes("JOHN  DOE", "ROME", "JD", "555-0100") + std::string("rest of the BBS's data"),
     std::string(kRecord, 'r') + std::string(3, kEndMark)},
    {"both files missing", std::nullopt, std::nullopt},
};

void Lay(const Board& board, const BoardFiles& files) {
  if (files.last_user) board.Write(kLastUser, *files.last_user);
  if (files.info) board.Write(kInfo, *files.info);
}

std::optional<std::string> ReadIfThere(const Board& board, const char* relative) {
  if (!board.Exists(relative)) return std::nullopt;
  return board.Read(relative);
}

// A log file outside the board, removed with the object.
class ShimLogFile {
 public:
  ShimLogFile() {
    char name[] = "/tmp/callink-shim-XXXXXX";
    close(mkstemp(name));
    path_ = name;
  }
  ~ShimLogFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct ShimCall {
  std::string op;    // open, create, read, pread, pwrite, fcntl, fstat, close, ...
  int index = 0;     // 1-based among the calls of `op`
  std::string path;  // open and create: the file
  int fd = -1;       // the descriptor the call was on, or the one it opened
  bool failed = false;
  std::string line;
};

struct ShimLog {
  std::vector<ShimCall> calls;
  std::vector<std::string> still_open;  // as listed when the program ended
  bool ended = false;                   // the end of the program was seen
};

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

ShimCall ParseCall(const std::string& line, const std::vector<std::string>& words) {
  ShimCall call;
  call.line = line;
  call.op = words[0];
  call.index = std::stoi(words[1]);
  size_t equals = 2;
  while (equals < words.size() && words[equals] != "=") ++equals;
  const std::string result = equals + 1 < words.size() ? words[equals + 1] : "-1";
  call.failed = result == "-1";
  if (call.op == "open" || call.op == "create") {
    call.path = words[2];
    call.fd = std::stoi(result);
  } else {
    call.fd = std::stoi(words[2].substr(3));  // "fd=N"
  }
  return call;
}

ShimLog ReadShimLog(const std::string& path) {
  ShimLog log;
  std::istringstream in(FileContents(path));
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> words = Words(line);
    if (words.size() < 2) continue;
    if (words[0] == "still-open") {
      log.still_open.push_back(line);
    } else if (words[0] == "end") {
      log.ended = true;
    } else {
      log.calls.push_back(ParseCall(line, words));
    }
  }
  return log;
}

// Descriptors the log shows opened and never closed, and those the program
// still held when it ended.
std::vector<std::string> UnclosedFiles(const ShimLog& log) {
  std::map<int, std::string> open;
  for (const ShimCall& call : log.calls) {
    if ((call.op == "open" || call.op == "create") && !call.failed) open[call.fd] = call.path;
    if (call.op == "close") open.erase(call.fd);
  }
  std::vector<std::string> unclosed = log.still_open;
  for (const auto& [fd, path] : open) unclosed.push_back("fd " + std::to_string(fd) + " " + path);
  return unclosed;
}

// ---- running a program under the shim --------------------------------------

struct ShimRun {
  int status = -1;
  std::string output;
  std::string errors;
  ShimLog log;
};

std::vector<std::string> ShimEnvironment(const Board& board, const std::string& log_path,
                                         const std::string& inject) {
  std::vector<std::string> env = board.Environment();
  env.push_back(std::string("LD_PRELOAD=") + FAULT_SHIM_PATH);
  env.push_back("CALLINK_FAULT_ROOT=" + board.root());
  env.push_back("CALLINK_FAULT_LOG=" + log_path);
  if (!inject.empty()) env.push_back("CALLINK_FAULT_INJECT=" + inject);
  return env;
}

ShimRun RunUnderShim(const Board& board, const EditionUnderTest& edition,
                     const std::string& inject) {
  ShimLogFile log_file;
  Batch batch;
  batch.path = edition.path;
  batch.args = {"01"};
  batch.env = ShimEnvironment(board, log_file.path(), inject);
  const BatchResult result = RunBatch(batch);
  return {result.status, result.output, result.errors, ReadShimLog(log_file.path())};
}

// A preloaded library reaches only programs that load shared libraries.
bool IsDynamicallyLinked(const char* path) {
  std::ifstream in(path, std::ios::binary);
  Elf64_Ehdr header{};
  if (!in.read(reinterpret_cast<char*>(&header), sizeof header)) return false;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    in.seekg(static_cast<std::streamoff>(header.e_phoff +
                                         static_cast<uint64_t>(i) * header.e_phentsize));
    if (!in.read(reinterpret_cast<char*>(&segment), sizeof segment)) return false;
    if (segment.p_type == PT_INTERP) return true;
  }
  return false;
}

// ---- what each call is for ---------------------------------------------------

enum class Role {
  kLastUserCreate,
  kLastUserCreateClose,  // closing the file just created
  kLastUserOpen,
  kLastUserOpenCheck,  // what the open asks of the file it opened: fails as the open
  kLastUserRead,
  kLastUserClose,
  kInfoCreate,
  kInfoCreateClose,
  kInfoOpen,
  kInfoOpenCheck,
  kInfoLock,
  kInfoSize,
  kInfoTailRead,  // the search for end marks
  kInfoWrite,
  kInfoClose,  // the final close, after the record went out
};

struct RoleName {
  Role role;
  bool last_user;
  const char* op;
  const char* name;
};

const RoleName kRoleNames[] = {
    {Role::kLastUserCreate, true, "create", "last-user create"},
    {Role::kLastUserOpen, true, "open", "last-user open"},
    {Role::kLastUserRead, true, "read", "last-user read"},
    {Role::kInfoCreate, false, "create", "info create"},
    {Role::kInfoOpen, false, "open", "info open"},
    {Role::kInfoLock, false, "fcntl", "info lock"},
    {Role::kInfoSize, false, "fstat", "info size"},
    {Role::kInfoTailRead, false, "pread", "info end-mark search"},
    {Role::kInfoWrite, false, "pwrite", "info record write"},
};

const char* Describe(Role role) {
  for (const RoleName& entry : kRoleNames)
    if (entry.role == role) return entry.name;
  switch (role) {
    case Role::kLastUserCreateClose: return "last-user close after create";
    case Role::kLastUserClose: return "last-user close";
    case Role::kInfoCreateClose: return "info close after create";
    case Role::kLastUserOpenCheck: return "last-user open's look at what it opened";
    case Role::kInfoOpenCheck: return "info open's look at what it opened";
    case Role::kInfoClose: return "info final close";
    default: return "?";
  }
}

bool IsLastUser(Role role) { return role <= Role::kLastUserClose; }

struct OpenedFile {
  bool last_user = false;
  bool just_created = false;
  bool checked = false;  // the open's own look at the file is done
};

Role CloseRole(const OpenedFile& file) {
  if (file.just_created)
    return file.last_user ? Role::kLastUserCreateClose : Role::kInfoCreateClose;
  return file.last_user ? Role::kLastUserClose : Role::kInfoClose;
}

// Names the role of every call of a run; a call that fits no role stops the
// test, so that a new kind of call is never left unfaulted unnoticed.
std::vector<Role> Roles(const ShimLog& log) {
  std::vector<Role> roles;
  std::map<int, OpenedFile> files;
  for (const ShimCall& call : log.calls) {
    if (call.op == "open" || call.op == "create") {
      const bool last_user = call.path.find("LASTUS01.BBS") != std::string::npos;
      files[call.fd] = {last_user, call.op == "create"};
    }
    const OpenedFile file = files[call.fd];
    std::optional<Role> role;
    if (call.op == "fstat" && !files[call.fd].checked) {
      files[call.fd].checked = true;
      role = file.last_user ? Role::kLastUserOpenCheck : Role::kInfoOpenCheck;
    } else if (call.op == "close") {
      role = CloseRole(file);
      files.erase(call.fd);
    }
    for (const RoleName& entry : kRoleNames)
      if (!role && entry.last_user == file.last_user && call.op == entry.op) role = entry.role;
    if (!role) {
      ADD_FAILURE() << "a call the rules below do not cover: " << call.line;
      return {};
    }
    roles.push_back(*role);
  }
  return roles;
}

// ---- the faults and what they must lead to ----------------------------------

struct Fault {
  std::string kind;  // an errno name, or "short"
  int count = 1;     // calls in a row that fail
};

std::string Describe(const Fault& fault) {
  return fault.count == 1 ? fault.kind : fault.kind + " x" + std::to_string(fault.count);
}

const char* const kErrors[] = {"ENOSPC", "EIO", "EACCES", "EROFS", "EMFILE"};

std::vector<Fault> FaultsFor(Role role) {
  std::vector<Fault> faults;
  for (const char* error : kErrors) faults.push_back({error});
  switch (role) {
    case Role::kLastUserRead:
    case Role::kInfoTailRead:
    case Role::kInfoWrite: faults.push_back({"short"}); break;
    case Role::kInfoLock:
      faults.push_back({"ENOLCK"});
      faults.push_back({"EINVAL"});  // no OFD locks: the process lock is taken
      break;
    case Role::kLastUserOpen:  // refused again on the write-only and read-only tries
    case Role::kLastUserOpenCheck:
      for (const char* refusal : {"EACCES", "EROFS"})
        for (int count : {2, 3}) faults.push_back({refusal, count});
      break;
    case Role::kInfoOpen:  // refused again on the write-only probe
    case Role::kInfoOpenCheck:
      for (const char* refusal : {"EACCES", "EROFS"}) faults.push_back({refusal, 2});
      break;
    default: break;
  }
  return faults;
}

enum class Kind { kCreate, kOpen, kRead, kWrite };

// Error numbers for a refused call, by the kind of call: the host's errno
// table, with ENOSPC a full directory when creating and a full disk
// otherwise, and a write refused for a hardware fault an access error.
struct ErrnoRule {
  const char* error;
  int create, open, read, write;
};

constexpr ErrnoRule kErrnoRules[] = {
    {"ENOSPC", 67, 61, 61, 61},  // too many files when creating, else disk full
    {"EIO", 57, 57, 57, 75},     // device I/O error; a write: access error
    {"EACCES", 75, 75, 75, 75},  // access error
    {"EROFS", 70, 70, 70, 70},   // permission denied: write-protected
    {"EMFILE", 75, 75, 75, 75},  // no free handle: access error
    {"ENOLCK", 73, 73, 73, 75},  // no locks: advanced feature unavailable
    {"short", 61, 61, 61, 61},   // a write the disk took only part of
};

// The offsets the reports show for the failing steps.
const char* const kOpenLastUserSite = "0226";
const char* const kCreateLastUserSite = "0244";
const char* const kReadLastUserSite = "0262";
const char* const kOpenInfoSite = "0323";
const char* const kCreateInfoSite = "0341";
const char* const kLockInfoSite = "035F";
const char* const kReadInfoSite = "037D";
const char* const kCloseFilesSite = "0428";  // the record goes out at the final close

int ErrorNumber(const Fault& fault, Kind kind) {
  for (const ErrnoRule& rule : kErrnoRules) {
    if (fault.kind != rule.error) continue;
    switch (kind) {
      case Kind::kCreate: return rule.create;
      case Kind::kOpen: return rule.open;
      case Kind::kRead: return rule.read;
      case Kind::kWrite: return rule.write;
    }
  }
  ADD_FAILURE() << "no rule for " << fault.kind;
  return 0;
}

enum class InfoAfter { kUnchanged, kOneRecord };

struct Expected {
  int error = 0;     // 0: a normal run
  std::string site;  // the offset the report shows
  InfoAfter info = InfoAfter::kOneRecord;
};

Expected Normal() { return {}; }
Expected Report(int error, const char* site, InfoAfter info = InfoAfter::kUnchanged) {
  return {error, site, info};
}

bool IsRefusal(const Fault& fault) { return fault.kind == "EACCES" || fault.kind == "EROFS"; }

// Read-write refused: write-only is tried, then read-only. A write-only file
// opens but cannot be read; a read-only one reads normally.
Expected LastUserOpen(const Fault& fault) {
  if (!IsRefusal(fault)) return Report(ErrorNumber(fault, Kind::kOpen), kOpenLastUserSite);
  if (fault.count == 1) return Report(75, kReadLastUserSite);
  if (fault.count == 2) return Normal();
  return Report(ErrorNumber(fault, Kind::kOpen), kOpenLastUserSite);
}

// Read-write refused: a write-only probe tells an access error (it opens)
// from the probe's own refusal.
Expected InfoOpen(const Fault& fault) {
  if (IsRefusal(fault) && fault.count == 1) return Report(75, kOpenInfoSite);
  return Report(ErrorNumber(fault, Kind::kOpen), kOpenInfoSite);
}

// EACCES is how a lock held elsewhere shows: the run waits and tries again.
// EINVAL means no open-file-description locks: a process lock is taken.
Expected InfoLock(const Fault& fault) {
  if (fault.kind == "EACCES" || fault.kind == "EINVAL") return Normal();
  return Report(ErrorNumber(fault, Kind::kOpen), kLockInfoSite);
}

Expected ExpectedFor(Role role, const Fault& fault) {
  const bool short_read = fault.kind == "short";
  switch (role) {
    case Role::kLastUserCreate:
    case Role::kLastUserCreateClose:
      return Report(ErrorNumber(fault, Kind::kCreate), kCreateLastUserSite);
    case Role::kLastUserOpen:
    case Role::kLastUserOpenCheck: return LastUserOpen(fault);
    case Role::kLastUserRead:
      return short_read ? Normal() : Report(ErrorNumber(fault, Kind::kRead), kReadLastUserSite);
    case Role::kLastUserClose: return Normal();  // nothing was written to it: nothing is lost
    case Role::kInfoCreate:
    case Role::kInfoCreateClose: return Report(ErrorNumber(fault, Kind::kCreate), kCreateInfoSite);
    case Role::kInfoOpen:
    case Role::kInfoOpenCheck: return InfoOpen(fault);
    case Role::kInfoLock: return InfoLock(fault);
    case Role::kInfoSize:
    case Role::kInfoTailRead:
      return short_read ? Normal() : Report(ErrorNumber(fault, Kind::kRead), kReadInfoSite);
    case Role::kInfoWrite: return Report(ErrorNumber(fault, Kind::kWrite), kCloseFilesSite);
    // The close may be where a deferred write fails: the record may be lost.
    case Role::kInfoClose:
      return Report(ErrorNumber(fault, Kind::kWrite), kCloseFilesSite, InfoAfter::kOneRecord);
  }
  return {};
}

// ---- checking a faulted run -------------------------------------------------

struct ErrorText {
  int number;
  const char* base;
  const char* german;
};

const ErrorText kErrorTexts[] = {
    {57, "Device I/O error", "Ger\x84te-E/A-Fehler"},
    {61, "Disk full", "Diskette/Festplatte voll"},
    {67, "Too many files", "Zu viele Dateien"},
    {70, "Permission denied", "Zugriff nicht gestattet"},
    {73, "Advanced feature unavailable", "Erweiterte Eigenschaft nicht verf\x81gbar"},
    {75, "Path/File access error", "Pfad-/Datei-Zugriffsfehler"},
};

std::string TextOf(int number, bool german) {
  for (const ErrorText& text : kErrorTexts)
    if (text.number == number) return german ? text.german : text.base;
  ADD_FAILURE() << "no text for error " << number;
  return "?";
}

// The report up to the address; the German edition's last-user steps come
// before the summary's line 1.
std::string ReportHead(int number, bool german, bool before_line_one) {
  std::string head = "\r\n" + TextOf(number, german);
  if (!german) return head + " in module CALLINK  at address ";
  head += before_line_one ? " in Zeile Keine Zeilennummer in " : " in Zeile 1 von ";
  return head + "Modul CALLINKD an Adresse ";
}

bool IsSegment(const std::string& text) {
  return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
         });
}

// `rest` is exactly one report: head, segment, colon, the site, line end.
void ExpectOneReport(const std::string& rest, const std::string& head, const std::string& site) {
  ASSERT_EQ(rest.substr(0, head.size()), head) << rest;
  const std::string address = rest.substr(head.size());
  EXPECT_TRUE(IsSegment(address.substr(0, 4))) << rest;
  EXPECT_EQ(address.substr(4), ":" + site + "\r\n") << rest;
}

// Where a new record belongs: over a run of end marks that ends the file
// (searched in its last 128 bytes), else at the end.
size_t WritePosition(const std::string& file) {
  size_t at = file.size();
  while (at > 0 && file.size() - at < kEndMarkWindow && file[at - 1] == kEndMark) --at;
  return at;
}

void ExpectUnchanged(const std::optional<std::string>& before,
                     const std::optional<std::string>& after, const char* what) {
  if (before) {
    ASSERT_TRUE(after.has_value()) << what << " vanished";
    EXPECT_EQ(*after, *before) << what << " changed";
  } else {
    EXPECT_TRUE(!after || after->empty())
        << what << " was missing and now holds " << after->size() << " bytes";
  }
}

// One whole record at the write position: the bytes before it kept, the
// record's fixed bytes and (when the caller was read as in the counting run)
// its fields as there.
void ExpectOneNewRecord(const std::optional<std::string>& before,
                        const std::optional<std::string>& after, const std::string& counted_record,
                        bool same_fields) {
  const std::string old = before.value_or("");
  const size_t at = WritePosition(old);
  ASSERT_TRUE(after.has_value()) << "no info file";
  ASSERT_EQ(after->size(), at + kRecord) << "not one whole record at byte " << at;
  EXPECT_EQ(after->substr(0, at), old.substr(0, at)) << "earlier bytes changed";
  const std::string record = after->substr(at);
  EXPECT_EQ(record.substr(0, formats::kRecordHeaderSize),
            counted_record.substr(0, formats::kRecordHeaderSize))
      << "record header";
  EXPECT_EQ(record[formats::kTimeMarkerAt], static_cast<char>(formats::kTimeMarker));
  EXPECT_EQ(record[formats::kDateMarkerAt], static_cast<char>(formats::kDateMarker));
  if (same_fields) {
    EXPECT_EQ(record.substr(0, formats::kTimeMarkerAt),
              counted_record.substr(0, formats::kTimeMarkerAt))
        << "record fields";
  }
}

// What a normal run gives, learnt from the counting run.
struct Counted {
  ShimLog log;
  std::vector<Role> roles;
  std::string output;
  std::string record;
};

struct FaultRun {
  const EditionUnderTest& edition;
  const BoardFiles& files;
  const Counted& counted;
  Role role;
  const Fault& fault;
};

void ExpectOutput(const FaultRun& run, const Expected& expected, const std::string& output,
                  bool same_fields) {
  if (expected.error == 0) {
    if (same_fields) {
      EXPECT_EQ(output, run.counted.output) << "not a normal run";
    }
    EXPECT_EQ(output.find(" at address "), std::string::npos) << output;
    EXPECT_EQ(output.find(" an Adresse "), std::string::npos) << output;
    return;
  }
  // Last-user failures come before the summary; info failures after it.
  const bool before_summary = IsLastUser(run.role);
  const std::string summary = before_summary ? "" : run.counted.output;
  ASSERT_EQ(output.substr(0, summary.size()), summary) << output;
  ExpectOneReport(output.substr(summary.size()),
                  ReportHead(expected.error, run.edition.german, before_summary), expected.site);
}

int ErrnoNamed(const std::string& name) {
  const std::pair<const char*, int> kNames[] = {{"ENOSPC", ENOSPC}, {"EIO", EIO},
                                                {"EACCES", EACCES}, {"EROFS", EROFS},
                                                {"EMFILE", EMFILE}, {"ENOLCK", ENOLCK}};
  for (const auto& [known, value] : kNames)
    if (name == known) return value;
  return 0;
}

// Standard error's line names the report's error and step and, when the
// injected call is the one that ended the run, the system's words for it.
void ExpectFailureLine(const FaultRun& run, const Expected& expected, const std::string& errors) {
  if (expected.error == 0) return;
  const std::string code =
      " [error " + std::to_string(expected.error) + " at " + expected.site + "]\n";
  ASSERT_NE(errors.find(code), std::string::npos) << errors;
  const bool refused_then_read =
      (run.role == Role::kLastUserOpen || run.role == Role::kLastUserOpenCheck) &&
      IsRefusal(run.fault) && run.fault.count == 1;
  const int error = ErrnoNamed(run.fault.kind);
  if (error == 0 || refused_then_read) return;
  EXPECT_NE(errors.find(": " + std::string(strerror(error)) + code), std::string::npos) << errors;
}

void CheckFaultRun(const FaultRun& run, const std::string& inject) {
  Board board;
  Lay(board, run.files);
  const Expected expected = ExpectedFor(run.role, run.fault);
  const ShimRun result = RunUnderShim(board, run.edition, inject);
  // A short read of a caller field moves the fields that follow it.
  const bool same_fields = !(run.role == Role::kLastUserRead && run.fault.kind == "short");

  EXPECT_TRUE(test_support::ExitedWith(result.status, 0)) << DescribeStatus(result.status);
  ExpectOutput(run, expected, result.output, same_fields);
  ExpectFailureLine(run, expected, result.errors);
  const std::optional<std::string> info = ReadIfThere(board, kInfo);
  if (expected.info == InfoAfter::kUnchanged)
    ExpectUnchanged(run.files.info, info, "info file");
  else
    ExpectOneNewRecord(run.files.info, info, run.counted.record, same_fields);
  ExpectUnchanged(run.files.last_user, ReadIfThere(board, kLastUser), "last-user file");
  EXPECT_TRUE(result.log.ended) << "the shim did not see the end of the program";
  EXPECT_EQ(UnclosedFiles(result.log), std::vector<std::string>{});
  const bool injected =
      std::any_of(result.log.calls.begin(), result.log.calls.end(), [](const ShimCall& call) {
        return call.line.find(" injected") != std::string::npos ||
               call.line.find(" short") != std::string::npos;
      });
  EXPECT_TRUE(injected) << "the fault was never injected";
}

// ---- the sweep ---------------------------------------------------------------

struct SweepCase {
  const EditionUnderTest* edition;
  const BoardFiles* files;
};

void PrintTo(const SweepCase& sweep, std::ostream* out) {
  *out << sweep.edition->name << " edition, " << sweep.files->name;
}

class FaultSweep : public testing::TestWithParam<SweepCase> {
 protected:
  void SetUp() override {
#ifdef CALLINK_SANITIZE
    GTEST_SKIP() << "a preloaded library does not mix with AddressSanitizer";
#endif
    if (!IsDynamicallyLinked(GetParam().edition->path))
      GTEST_SKIP() << GetParam().edition->path
                   << " is linked statically: a preloaded library cannot reach its calls";
  }

  // The run without faults: normal, and it teaches the calls to fault.
  static Counted CountingRun() {
    Board board;
    Lay(board, *GetParam().files);
    const ShimRun run = RunUnderShim(board, *GetParam().edition, "");
    Counted counted;
    counted.log = run.log;
    counted.output = run.output;
    EXPECT_FALSE(run.log.calls.empty()) << "the shim logged no call: is " << FAULT_SHIM_PATH
                                        << " preloaded into the program at all?";
    EXPECT_TRUE(test_support::ExitedWith(run.status, 0));
    EXPECT_EQ(run.output.find(" at address "), std::string::npos) << run.output;
    EXPECT_EQ(UnclosedFiles(run.log), std::vector<std::string>{});
    const std::optional<std::string> info = ReadIfThere(board, kInfo);
    const size_t at = WritePosition(GetParam().files->info.value_or(""));
    if (info && info->size() == at + kRecord) counted.record = info->substr(at);
    EXPECT_EQ(counted.record.size(), kRecord) << "the counting run did not append one record";
    counted.roles = Roles(run.log);
    return counted;
  }
};

TEST_P(FaultSweep, EveryCallFailsCleanlyWithEachError) {
  const Counted counted = CountingRun();
  ASSERT_FALSE(testing::Test::HasFailure()) << "the counting run went wrong; no faults injected";
  int fault_points = 0;
  for (size_t i = 0; i < counted.log.calls.size(); ++i) {
    const ShimCall& call = counted.log.calls[i];
    for (const Fault& fault : FaultsFor(counted.roles[i])) {
      const std::string inject = call.op + ":" + std::to_string(call.index) + ":" + fault.kind +
                                 ":" + std::to_string(fault.count);
      SCOPED_TRACE(std::string(Describe(counted.roles[i])) + " (" + call.line + "), " +
                   Describe(fault));
      CheckFaultRun({*GetParam().edition, *GetParam().files, counted, counted.roles[i], fault},
                    inject);
      ++fault_points;
    }
  }
  std::printf("[ fault points ] %s edition, %s: %zu calls, %d faulted runs\n",
              GetParam().edition->name, GetParam().files->name, counted.log.calls.size(),
              fault_points);
}

std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> cases;
  for (const EditionUnderTest& edition : kEditions)
    for (const BoardFiles& files : kBoards) cases.push_back({&edition, &files});
  return cases;
}

std::string SweepName(const testing::TestParamInfo<SweepCase>& info) {
  std::string name = std::string(info.param.edition->name) + "_" + info.param.files->name;
  for (char& c : name)
    if (isalnum(static_cast<unsigned char>(c)) == 0) c = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(BothEditionsBothBoards, FaultSweep, testing::ValuesIn(SweepCases()),
                         SweepName);

// ---- in a terminal -------------------------------------------------------------

struct TerminalCase {
  const EditionUnderTest* edition;
  const char* inject;
  const char* report_words;  // ASCII words of the report as the screen shows it
  const char* prompt;
};

// With both standard handles on the terminal the failure path prompts for a
// key; after it the terminal must have its modes back.
TEST(FaultInTerminal, TheKeyPromptFollowsAndTheModesAreRestored) {
#ifdef CALLINK_SANITIZE
  GTEST_SKIP() << "a preloaded library does not mix with AddressSanitizer";
#endif
  const TerminalCase cases[] = {
      {&kEditions[0], "pwrite:1:ENOSPC:1", "Disk full in module CALLINK",
       "Hit any key to return to system"},
      {&kEditions[1], "read:1:EIO:1", "-E/A-Fehler in Zeile", "Beliebige Taste zum Fortsetzen"},
  };
  for (const TerminalCase& c : cases) {
    SCOPED_TRACE(std::string(c.edition->name) + " " + c.inject);
    if (!IsDynamicallyLinked(c.edition->path)) {
      GTEST_SKIP() << c.edition->path << " is linked statically";
    }
    Board board;
    Lay(board, kBoards[0]);
    ShimLogFile log_file;
    Launch launch;
    launch.path = c.edition->path;
    launch.args = {"01"};
    launch.env = ShimEnvironment(board, log_file.path(), c.inject);
    PtyScreen screen(launch);
    ASSERT_EQ(screen.error(), "");
    screen.PumpUntil(
        [&] { return screen.ShowsText(c.report_words) && screen.ShowsText(c.prompt); });
    std::string shown;
    for (int row = 1; row <= 25; ++row) shown += screen.RowText(row) + "\n";
    EXPECT_NE(shown.find(c.report_words), std::string::npos) << shown;
    EXPECT_NE(shown.find(c.prompt), std::string::npos) << shown;
    ASSERT_TRUE(screen.Running()) << "ended without waiting for a key";
    // The prompt drops what was typed during its pause: type until it ends.
    EXPECT_EQ(DescribeStatus(screen.TypeUntilExit("x")), "exit 0");
    EXPECT_TRUE(SameModes(screen.Modes(), screen.ModesAtStart()));
    const ShimLog log = ReadShimLog(log_file.path());
    EXPECT_TRUE(log.ended);
    EXPECT_EQ(UnclosedFiles(log), std::vector<std::string>{});
    EXPECT_EQ(ReadIfThere(board, kInfo), kBoards[0].info);
  }
}

}  // namespace
}  // namespace e2e
