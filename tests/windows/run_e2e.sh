#!/usr/bin/env bash
# The Windows programs end to end under wine (or any runner of .exe files),
# as a BBS runs them: standard input, output and error redirected, drive C
# mapped to a board folder by CALLINK_DRIVE_C.
#   run_e2e.sh RUNNER WINDOWS_BUILD_DIR HOLDER_EXE [LINUX_BUILD_DIR]
# With a Linux build of the same tree, every case runs there too on a copy
# of the same board, and the two must agree: exit status, standard output
# (a failure report's code address aside, which changes from run to run)
# and every byte of the info file. Then two runs contend for one info file:
# another holder's share mode, then its lock, keep a run waiting until it
# lets go, and a holder that stays past the wait has the run give up.
set -uo pipefail
# The screens are compared as UTF-8, which wine's console writes only in a
# UTF-8 locale (a fresh machine may have none set); C.UTF-8 is always there.
export LC_ALL=C.UTF-8

runner="$1"
windows_dir="$2"
holder="$3"
linux_dir="${4:-}"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/callink-wine.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
failures=0
passed=0

fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}
pass() {
  echo "ok: $*"
  passed=$((passed + 1))
}

# A Unix folder as the path a Windows program reaches it by (wine's drive Z
# is the Unix root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# The last-user file of task 01: name, city, alias and phone in CP437,
# NUL-padded, then the lastread pointer.
last_user_bytes() {
  python3 - "$@" <<'PY'
import os, sys
name, city, alias, phone = (os.fsencode(s) for s in sys.argv[1:5])
def field(value, width):
    return value.ljust(width, b"\0")[:width]
sys.stdout.buffer.write(field(name, 36) + field(city, 36) + field(alias, 21) +
                        field(phone, 15) + b"\x05\x00")
PY
}

# A board: MAX and MCMAIL folders, a last-user file for task 01 (when asked)
# and the info file's earlier contents (when given).
make_board() {
  local board="$1" last_user="$2" info="$3"
  mkdir -p "$board/MAX" "$board/MCMAIL"
  [ -z "$last_user" ] || cp "$last_user" "$board/MAX/LASTUS01.BBS"
  [ -z "$info" ] || cp "$info" "$board/MCMAIL/MCMAIL1.INH"
}

# Runs a program on a board; leaves .out, .err and .status beside it.
#   run_on BOARD_DIR linux|windows PROGRAM [ENV...] -- ARGS...
run_on() {
  local board="$1" host="$2" program="$3"
  shift 3
  local env=()
  while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do env+=("$1"); shift; done
  shift
  local drive="$board" command=("$linux_dir/$program")
  if [ "$host" = windows ]; then
    drive="$(windows_path "$board")"
    command=("$runner" "$windows_dir/$program.exe")
  fi
  env "CALLINK_DRIVE_C=$drive" 'MAX=C:\MAX' 'MCMAIL=C:\MCMAIL' "${env[@]}" \
    "${command[@]}" "$@" </dev/null >"$board.out" 2>"$board.err"
  echo "$?" >"$board.status"
}

# wine's own loader now and then trips over an assertion as the wine process
# exits ("Inconsistency detected by ld.so", status 127), after the program
# is done: the runner failed, not the program, and the case runs again on a
# fresh board.
runner_failed() {
  [ "$(cat "$1.status")" = 127 ] && grep -q 'Inconsistency detected by ld.so' "$1.err"
}

# The segment of a report's code address ("at address 1A2B:0323", German
# "an Adresse") may change from run to run; its offset names the call that
# failed and stays.
without_segment() { sed -E 's/(address|Adresse) [0-9A-F]{4}:/\1 ----:/g' "$1"; }

# One case on both hosts. A failure report ends a run with status 0 too
# (unless CALLINK_FAIL_STATUS says otherwise): the report is on standard
# output.
#   compare CASE PROGRAM EXPECT_STATUS LAST_USER INFO [ENV...] -- ARGS...
compare() {
  local name="$1" program="$2" expect_status="$3" last_user="$4" info="$5"
  shift 5
  local win="$scratch/$name.windows" lin="$scratch/$name.linux"
  # A record's time stamp has minutes: another try covers a minute that
  # turned between the two runs, and one a runner that failed.
  for attempt in 1 2 3 4; do
    rm -rf "$win" "$lin"
    make_board "$win" "$last_user" "$info"
    run_on "$win" windows "$program" "$@"
    runner_failed "$win" && continue
    [ -n "$linux_dir" ] || break
    make_board "$lin" "$last_user" "$info"
    run_on "$lin" linux "$program" "$@"
    cmp -s "$win/MCMAIL/MCMAIL1.INH" "$lin/MCMAIL/MCMAIL1.INH" 2>/dev/null && break
  done
  local status
  status="$(cat "$win.status")"
  if [ "$status" != "$expect_status" ]; then
    fail "$name: exit status $status, expected $expect_status"
    sed 's/^/    stderr: /' "$win.err"
    return
  fi
  if [ -z "$linux_dir" ]; then
    pass "$name (status $status; no Linux build to compare with)"
    return
  fi
  if [ "$status" != "$(cat "$lin.status")" ]; then
    fail "$name: exit status $status on Windows, $(cat "$lin.status") on Linux"
    return
  fi
  if ! cmp -s <(without_segment "$win.out") <(without_segment "$lin.out"); then
    fail "$name: standard output differs"
    echo "    windows: $(od -An -c "$win.out" | head -c 400)"
    echo "    linux:   $(od -An -c "$lin.out" | head -c 400)"
    return
  fi
  local a b
  for file in MAX/LASTUS01.BBS MCMAIL/MCMAIL1.INH; do
    a="$win/$file" b="$lin/$file"
    if [ -e "$a" ] && [ -e "$b" ]; then
      cmp -s "$a" "$b" || { fail "$name: $file differs"; cmp -l "$a" "$b" | head -5; return; }
    elif [ -e "$a" ] || [ -e "$b" ]; then
      fail "$name: $file is on one host only"
      return
    fi
  done
  local size=0
  [ -e "$win/MCMAIL/MCMAIL1.INH" ] && size="$(stat -c %s "$win/MCMAIL/MCMAIL1.INH")"
  pass "$name (status $status; output and files equal to Linux's, info file $size bytes)"
}

caller="$scratch/caller.bbs"
last_user_bytes $'Hans M\x81ller' $'K\x94ln' 'Hansi' '0221-123456' >"$caller"
hostile="$scratch/hostile.bbs"
last_user_bytes $'Eve\x1b[2J' $'\x07City' 'x' '0' >"$hostile"
earlier="$scratch/earlier.inh"
printf 'an earlier record\x1a\x1a\x1a' >"$earlier"

echo "== main path, both editions"
compare base-record callink 0 "$caller" "" -- 01
compare german-record callinkd 0 "$caller" "" -- 01
compare base-appends-over-end-marks callink 0 "$caller" "$earlier" -- 01
compare german-appends-over-end-marks callinkd 0 "$caller" "$earlier" -- 01
compare control-bytes-stay-bytes callink 0 "$hostile" "" -- 01
compare base-creates-missing-last-user callink 0 "" "" -- 01
compare german-creates-missing-last-user callinkd 0 "" "" -- 01
compare usage-screen callink 0 "" "" --

echo "== failure reports"
compare info-folder-missing callink 0 "$caller" "" 'MCMAIL=C:\NOWHERE\DEEP' -- 01
compare german-info-folder-missing callinkd 0 "$caller" "" 'MCMAIL=C:\NOWHERE\DEEP' -- 01
compare last-user-drive-unknown callink 0 "$caller" "" 'MAX=Q:\MAX' -- 01

echo "== two runs, one info file"
now_ms() { echo $(($(date +%s%N) / 1000000)); }
# Starts the holder on the board's info file and waits until it holds it.
start_holder() {
  local board="$1" mode="$2" ms="$3"
  "$runner" "$holder" "$(windows_path "$board")\\MCMAIL\\MCMAIL1.INH" "$mode" "$ms" \
    </dev/null >"$board.held" 2>&1 &
  holder_pid=$!
  for _ in $(seq 1 300); do
    grep -q held "$board.held" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}
# contend CASE MODE HOLD_MS EXPECT_STATUS MIN_MS MAX_MS
contend() {
  local name="$1" mode="$2" hold_ms="$3" expect_status="$4" min_ms="$5" max_ms="$6"
  local board="$scratch/$name" start end status size attempt
  for attempt in 1 2 3; do
    rm -rf "$board"
    make_board "$board" "$caller" ""
    if ! start_holder "$board" "$mode" "$hold_ms"; then
      fail "$name: the holder did not take the file"
      kill "$holder_pid" 2>/dev/null
      return
    fi
    start="$(now_ms)"
    run_on "$board" windows callink -- 01
    end="$(now_ms)"
    wait "$holder_pid"
    runner_failed "$board" || break
  done
  status="$(cat "$board.status")"
  size="$(stat -c %s "$board/MCMAIL/MCMAIL1.INH")"
  local took=$((end - start))
  if [ "$status" != "$expect_status" ] || [ "$took" -lt "$min_ms" ] || [ "$took" -gt "$max_ms" ]; then
    fail "$name: status $status after $took ms (expected $expect_status within $min_ms..$max_ms ms)"
    sed 's/^/    stdout: /' "$board.out"
    return
  fi
  if [ "$hold_ms" -lt 10000 ] && [ "$size" != 202 ]; then
    fail "$name: the info file has $size bytes, not one record"
    return
  fi
  if [ "$hold_ms" -ge 10000 ] && { [ "$size" != 0 ] || ! grep -q 'Permission denied.*:035F' "$board.out"; }; then
    fail "$name: no lock report, or a record written anyway: $(cat "$board.out")"
    return
  fi
  pass "$name (status $status after $took ms, info file $size bytes)"
}
contend share-mode-holds-the-second-writer share 3000 0 1500 9000
contend lock-holds-the-second-writer lock 3000 0 1500 9000
contend a-holder-past-the-wait-is-given-up-on share 14000 0 9500 14000

echo "== the console (wine gives one to a program in a terminal)"
# Runs a program in a pseudo-terminal (util-linux's script), typing `keys`
# after a while; leaves what the terminal got in .screen. wine's console
# turns the cells into the terminal's sequences and UTF-8.
#   in_console BOARD KEYS PROGRAM ARGS...
in_console() {
  local board="$1" keys="$2" program="$3"
  shift 3
  local command
  printf -v command '%q ' "$runner" "$windows_dir/$program.exe" "$@"
  # The program may be done before the keys come: they go nowhere then.
  (trap '' PIPE; sleep 3; printf '%s' "$keys" 2>/dev/null || true) |
    env TERM=xterm "CALLINK_DRIVE_C=$(windows_path "$board")" 'MAX=C:\MAX' 'MCMAIL=C:\MCMAIL' \
      timeout 60 script -qec "$command" /dev/null >"$board.screen" 2>&1
  echo "$?" >"$board.status"
}
# console_case CASE LAST_USER KEYS PROGRAM ARGS... -- the bytes the screen must show
console_case() {
  local name="$1" last_user="$2" keys="$3"
  shift 3
  local command=()
  while [ "$1" != "--" ]; do command+=("$1"); shift; done
  shift
  local board="$scratch/$name" attempt problem
  # Another try covers a runner that failed and a minute that turned
  # between the console's run and the Linux one (the record's time stamp).
  for attempt in 1 2 3; do
    rm -rf "$board" "$board.linux"
    make_board "$board" "$last_user" ""
    in_console "$board" "$keys" "${command[@]}"
    problem="$(console_problem "$board" "$last_user" "${command[@]}" -- "$@")"
    case "$problem" in
      "") pass "$name"; return ;;
      retry*) ;;
      *) fail "$name: $problem"; return ;;
    esac
  done
  fail "$name: ${problem#retry: }"
}
# What is wrong with a console case's run, or nothing; "retry: ..." when
# another run may not show it.
console_problem() {
  local board="$1" last_user="$2"
  shift 2
  local command=()
  while [ "$1" != "--" ]; do command+=("$1"); shift; done
  shift
  local status
  status="$(cat "$board.status")"
  if [ "$status" = 127 ] && grep -q 'Inconsistency detected by ld.so' "$board.screen"; then
    echo "retry: the runner failed"
    return
  fi
  if [ "$status" != 0 ]; then
    echo "status $status"
    return
  fi
  for shown in "$@"; do
    if ! grep -qF -- "$shown" "$board.screen"; then
      echo "the screen never showed: $shown"
      return
    fi
  done
  if [ -n "$last_user" ] && [ -n "$linux_dir" ]; then
    local lin="$board.linux"
    make_board "$lin" "$last_user" ""
    run_on "$lin" linux "${command[0]}" -- "${command[@]:1}"
    if ! cmp -s "$board/MCMAIL/MCMAIL1.INH" "$lin/MCMAIL/MCMAIL1.INH"; then
      echo "retry: the record differs from the Linux build's"
    fi
  fi
}
if command -v script >/dev/null; then
  console_case usage-screen-in-a-console "" x callink -- "Press ENTER to continue" "Usage ══─"
  # Yellow on blue is the console's own 14 on 1; the name's ü is CP437 0x81.
  console_case german-summary-in-a-console "$caller" $'\r' callinkd 01 -- \
    $'\e[93m\e[44mName  : Hans M\u00fcller'
  # A caller's ESC is a cell's glyph, never a sequence.
  console_case control-bytes-are-glyphs-in-a-console "$hostile" $'\r' callink 01 -- \
    $'Eve\u2190[2J'
else
  echo "skipped: no script(1) for a terminal"
fi

echo "wine e2e: $passed passed, $failures failed"
[ "$failures" -eq 0 ]
