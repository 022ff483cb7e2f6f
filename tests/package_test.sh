#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a scratch root with dpkg -x and
# runs the unpacked callink once on a scratch board.
# Usage: tests/package_test.sh CPACK BUILD_DIR VERSION
set -euo pipefail
cpack=$1
build=$2
version=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() {
  echo "package test: $*" >&2
  exit 1
}

if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" \
  >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log" >&2
  find "$scratch/out" -name PreinstallOutput.log -exec tail -n 40 {} + >&2
  fail "cpack -G DEB failed"
fi
debs=("$scratch/out/callink_${version}_"*.deb)
[[ -f ${debs[0]} ]] || fail "no callink_${version}_<arch>.deb was made"
deb=${debs[0]}
[[ $(dpkg-deb -f "$deb" Package) == callink ]] || fail "wrong package name"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "wrong package version"

root=$scratch/root
dpkg -x "$deb" "$root"
for program in callink callinkd; do
  [[ -x $root/usr/bin/$program ]] || fail "usr/bin/$program is missing"
  page=$root/usr/share/man/man1/$program.1
  [[ -f $page.gz ]] && page=$page.gz
  zcat -f "$page" | grep -q "^\.TH ${program^^} 1 " || fail "man page of $program is missing"
done
# The copyright file in the machine-readable format, naming the licence, and
# a changelog whose latest entry is this version.
doc=$root/usr/share/doc/callink
grep -q '^Format: .*/copyright-format/1.0/$' \
  "$doc/copyright" || fail "copyright file is missing or not machine-readable"
grep -qx 'License: Expat' "$doc/copyright" || fail "copyright file names no licence"
[[ $(zcat -f "$doc/changelog.gz" | head -n 1) == "callink ($version) "* ]] ||
  fail "changelog is missing or does not start with version $version"
# The README and the example hook, for a sysop to start from.
[[ $(zcat "$doc/README.md.gz" | head -n 1) == '# Callink and CallinkD' ]] ||
  fail "the README is missing"
hook=$doc/examples/callink-hook.sh
[[ -f $hook ]] && sh -n "$hook" || fail "the example hook is missing or no sh script"
depends=$(dpkg-deb -f "$deb" Depends)
[[ -n $depends ]] || fail "the package has no dependencies"
# Each package is named once: two entries of one would leave the lower
# version for a reader to discard.
duplicated=$(tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | sort | uniq -d)
[[ -z $duplicated ]] || fail "Depends names $duplicated more than once: $depends"
# A program with packed relocations starts only on a C library that reads
# them, from 2.36 on.
if command -v readelf >/dev/null && readelf -d "$root/usr/bin/callink" | grep -q '(RELR)'; then
  libc_floor=$(dpkg-deb -f "$deb" Depends | grep -o 'libc6 (>= [^)]*)' | sed 's/.*>= //; s/)$//' |
    sort -V | tail -n 1)
  dpkg --compare-versions "${libc_floor:-0}" ge 2.36 ||
    fail "packed relocations, but the package depends on libc6 ${libc_floor:-of any version}"
fi

# A board on drive C: a last-user file with NUL-padded fields, no info file.
board=$scratch/board
mkdir -p "$board/MAX" "$board/MCMAIL"
field() {
  printf '%s' "$1"
  head -c $(($2 - ${#1})) /dev/zero
}
{
  field 'ADA LOVELACE' 36
  field LONDON 36
  field ADA 21
  field 555-0100 17
} >"$board/MAX/LASTUS01.BBS"

status=0
(cd "$board" && env -i PATH=/usr/bin:/bin CALLINK_DRIVE_C="$board" \
  MAX='C:\MAX' MCMAIL='C:\MCMAIL' "$root/usr/bin/callink" 01 \
  </dev/null >"$scratch/screen") || status=$?
[[ $status -eq 0 ]] || fail "callink 01 ended with status $status"
grep -aq 'Nome  : ADA LOVELACE' "$scratch/screen" || fail "no caller summary"

info=$board/MCMAIL/MCMAIL1.INH
[[ -f $info ]] || fail "MCMAIL1.INH was not written"
[[ $(stat -c %s "$info") -eq 202 ]] || fail "MCMAIL1.INH is not one 202-byte record"
# The name slot: its length, then the name.
[[ $(dd if="$info" bs=1 skip=137 count=13 status=none) == $'\x0c'"ADA LOVELACE" ]] ||
  fail "the name slot of the record is wrong"
echo "package test: $(basename "$deb") installs and runs"
