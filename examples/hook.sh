#!/bin/sh
# After-call hook: the BBS runs it when a caller hangs up, with the number of
# the task that took the call in decimal (10, or 010). The task goes to the
# program as two hexadecimal digits (0a), as a board whose last-user files
# are named lastus0a.bbs has it. Each call adds the time, the task, what the
# program said and its exit status to a log the hook's own user can write.
#
# Copy it, make it executable, and set the board's folders below (or in the
# environment the BBS gives the hook):
#   CALLINK_DRIVE_C  the host folder of DOS drive C:
#   MAX, MCMAIL      the folders of the last-user files and the info files
#   CALLINK          the program: callink, or callinkd for the German edition
#   CALLINK_LOG      the log (default: callink.log in the user's home)
#
# Usage: hook.sh TASK
set -u

: "${CALLINK_DRIVE_C:=/srv/bbs}"
: "${MAX:=C:\\MAX}"
: "${MCMAIL:=C:\\MCMAIL}"
: "${CALLINK:=callink}"
: "${CALLINK_LOG:=${HOME:?HOME is not set: set CALLINK_LOG}/callink.log}"
# A failure report ends the run with its error number, so the log says so.
CALLINK_FAIL_STATUS=1
export CALLINK_DRIVE_C MAX MCMAIL CALLINK_FAIL_STATUS

# Decimal digits only, read as decimal: the shell would take 08 as octal.
case ${1-} in
  '' | *[!0-9]*)
    echo "usage: $0 TASK (the task number in decimal)" >&2
    exit 2
    ;;
esac
digits=${1#"${1%%[!0]*}"}
if [ "${#digits}" -gt 3 ] || [ "${digits:-0}" -gt 255 ]; then
  echo "$0: task $1 is more than two hexadecimal digits hold" >&2
  exit 2
fi
task=$(printf %02x "${digits:-0}")

# A log that cannot be written must not cost the call its record: the
# entry goes to standard error instead.
# (A redirection that fails on exec would end the shell: tried apart first.)
if (: >>"$CALLINK_LOG") 2>/dev/null; then
  exec 3>>"$CALLINK_LOG"
else
  echo "$0: cannot write the log $CALLINK_LOG; logging to standard error" >&2
  exec 3>&2
fi
printf '%s task %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$task" >&3
"$CALLINK" "$task" </dev/null >&3 2>&1
status=$?
echo "status $status" >&3
exit "$status"
