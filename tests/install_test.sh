#!/usr/bin/env bash
# Installs the build into a temporary prefix and runs the installed program:
# what `make install` gives a user must work on its own.
# Usage: install_test.sh <build dir> [<cmake>]
set -euo pipefail
build=$1
cmake=${2:-cmake}

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolin-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

fail() { echo "FAIL: $*"; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" --strip >"$work/install.log" \
  || { cat "$work/install.log"; fail "cmake --install"; }

installed=$(cd "$prefix" && find . -type f | sort | tr '\n' ' ')
[ "$installed" = "./bin/tarvolin ./bin/tarvolin-dir ./share/man/man1/tarvolin-dir.1 ./share/man/man1/tarvolin.1 " ] \
  || fail "installed files: $installed"
for program in tarvolin tarvolin-dir; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program is not executable"
  # A stripped program has no symbol table.
  ! readelf -S "$prefix/bin/$program" | grep -q '\.symtab' \
    || fail "bin/$program is not stripped"
done
head -1 "$prefix/share/man/man1/tarvolin.1" | grep -q '^\.TH TARVOLIN 1 ' \
  || fail "the manual page has no .TH TARVOLIN 1 line"

# Run from outside the build tree, so nothing can come from there.
cd "$work"
status=0
version=$("$prefix/bin/tarvolin" --version) || status=$?
[ "$status" = 0 ] || fail "--version exit status $status"
[ "$(printf '%s\n' "$version" | head -1)" = 'TARVOLIN FAST!   V1.10' ] \
  || fail "--version printed '$version'"

# A tiny real run: one wildcard entry over a drive mapped to a scratch area.
mkdir -p area/FILES
printf 'x' >area/FILES/b.zip
printf 'x' >area/FILES/A.ZIP
printf 't:\\out.idx\nt:\\out.dir\n\nt:\\files\\*.zip\n' >area/RUN.CFG
status=0
TARVOLIN_DRIVE_T="$work/area" "$prefix/bin/tarvolin" "$work/area/RUN.CFG" \
  >run.log || status=$?
[ "$status" = 0 ] || { cat run.log; fail "run exit status $status"; }
tail -c 16 run.log | grep -q 'TARVOLIN done!' || { cat run.log; fail "no end"; }
[ "$(cat area/OUT.IDX)" = $'A.ZIP          1\r\nB.ZIP          1\r' ] \
  || fail "name index: $(od -c area/OUT.IDX)"
[ "$(stat -c %s area/OUT.DIR)" = 66 ] || fail "directory list size"
[ "$(stat -c %s area/OUTT.IDX)" = 72 ] || fail "tabs file size"
listing=$(TARVOLIN_DRIVE_T="$work/area" "$prefix/bin/tarvolin-dir" 't:\files')
[ "$listing" = "$(printf 'A.ZIP         file    A.ZIP\nB.ZIP         file    b.zip')" ] \
  || fail "tarvolin-dir: $listing"
echo "installed into $prefix and ran: ok"
