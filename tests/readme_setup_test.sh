#!/usr/bin/env bash
# Runs the README's board set-up walk as written, on a scratch board: every
# ```sh block between the set-up markers, in order, in one `sh -e` with a
# clean environment in the C locale and no standard input, the programs on
# PATH from the build tree. Blocks fenced as ```sh root need root and are
# shown, not run. The walk's board root and the installed example hook are
# pointed at the scratch board and at the source tree's hook.
# Usage: tests/readme_setup_test.sh README PROGRAMS_DIR SOURCE_DIR
set -euo pipefail
readme=$1
programs=$2
source_dir=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "readme set-up test: $*" >&2
  [[ -f $scratch/out ]] && sed 's/^/  stdout: /' "$scratch/out" >&2
  [[ -f $scratch/err ]] && sed 's/^/  stderr: /' "$scratch/err" >&2
  exit 1
}

board_root=/srv/bbs
installed_hook=/usr/share/doc/callink/examples/callink-hook.sh
board=$scratch/board
mkdir -p "$board" "$scratch/home"
# The board as a BBS leaves it after a call on task 01, the caller's name
# with a letter beyond ASCII (0x81, u with diaeresis), which the walk's
# commands must take in the C locale.
mkdir -p "$board/MAX" "$board/MCMAIL"
printf '%-36b%-36s%-21s%-15s' 'ANNA M\0201LLER' BERLIN AM 555-0199 >"$board/MAX/LASTUS01.BBS"

# The blocks to run, their indentation taken off, with the substitutions.
awk -v board_root="$board_root" -v board="$board" \
  -v installed_hook="$installed_hook" -v hook="$source_dir/examples/hook.sh" '
  function swap(line, from, to,   at, out) {
    out = ""
    while ((at = index(line, from)) > 0) {
      out = out substr(line, 1, at - 1) to
      line = substr(line, at + length(from))
    }
    return out line
  }
  /<!-- set-up: begin -->/ { inside = 1; next }
  /<!-- set-up: end -->/ { inside = 0; next }
  !inside { next }
  {
    text = $0
    sub(/^[ \t]+/, "", text)
  }
  !block && text == "```sh" { block = "run"; indent = index($0, "`") - 1; blocks++; next }
  !block && text ~ /^```/ { block = "shown"; next }
  block && text == "```" { block = ""; next }
  block == "run" {
    line = substr($0, indent + 1)
    line = swap(line, installed_hook, hook)
    print swap(line, board_root, board)
  }
  END { if (blocks == 0) exit 1 }
' "$readme" >"$scratch/walk.sh" || fail "no \`\`\`sh block between the set-up markers"

if ! env -i PATH="$programs:/usr/bin:/bin" HOME="$scratch/home" LC_ALL=C \
  sh -e "$scratch/walk.sh" </dev/null >"$scratch/out" 2>"$scratch/err"; then
  fail "the walk stopped (its script: $(tr '\n' ';' <"$scratch/walk.sh"))"
fi

# The trial run's --show lists the record it added, with the board's caller.
grep -q '^1 callink [0-9][0-9]:[0-9][0-9] .* name "ANNA M\\x81LLER' "$scratch/out" ||
  fail "--show listed no record of the trial run"
# The hook's log: the time and the task, then what the program said, then
# the status.
log=$scratch/home/callink.log
[[ -f $log ]] || fail "the hook wrote no log"
grep -Eq '^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} task 01$' "$log" ||
  fail "the log has no entry with the time and task 01"
[[ $(tail -n 1 "$log") == 'status 0' ]] || fail "the log does not end with status 0"
# Both runs' records are in the info file the mailer reads.
[[ $("$programs/callink" --show "$board/MCMAIL/MCMAIL1.INH" | wc -l) -eq 2 ]] ||
  fail "MCMAIL1.INH does not hold the two records of the walk"
