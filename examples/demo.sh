#!/usr/bin/env bash
# Runs tarvolin on a scratch copy of the example file area, mapped as drive
# F:, and shows the configuration, the transcript and the three index files
# in readable form. The copy is kept, to look at or to run again.
set -euo pipefail
tarvolin=$(realpath "${1:-build/tarvolin}")
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvolin-demo-XXXXXX")
scratch="$work/area"
mkdir "$scratch"
cp -R "$here/area/." "$scratch/"
cd "$scratch"
export TARVOLIN_DRIVE_F="$scratch"

show_outputs() {
  echo "--- F:\\BBS\\FILES.IDX (name, directory number)"
  tr -d '\r' < BBS/FILES.IDX
  echo "--- F:\\BBS\\FILES.DIR (line n is directory number n)"
  tr -d '\r' < BBS/FILES.DIR | awk '{ printf "%3d  %s\n", NR, $0 }'
  echo "--- F:\\BBS\\FILEST.IDX (first name index line for each leading character)"
  od -An -v -tu2 -w72 BBS/FILEST.IDX | awk '{
    split("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", tab, "")
    for (k = 1; k <= NF; k++) printf "%s:%s%s", tab[k], $k, (k % 12 ? "  " : "\n")
  }'
}

echo "=== F:\\BBS\\FILES.CFG (index name, directory list name, drive letters, entries)"
tr -d '\r' < BBS/FILES.CFG
echo
echo "=== tarvolin bbs\\files.cfg"
status=0
"$tarvolin" 'bbs\files.cfg' | tr -d '\r' || status=$?
echo "(exit status $status)"
show_outputs

echo
echo "=== tarvolin bbs\\files.cfg bbs\\files.fms 10 bbs\\offline.mac"
cp BBS/FILES.FMS "$work/FMS.before"
status=0
"$tarvolin" 'bbs\files.cfg' 'bbs\files.fms' 10 'bbs\offline.mac' \
  | tr -d '\r' || status=$?
echo "(exit status $status)"
cat <<'TEXT'
"files offline" counts every FMS record whose file was not found, those
already marked offline by an earlier run too (GONE.ARC here); "deleted" and
"replaced" count only the marks this run changed. Offline files are listed
in the name index under the last directory entry, "M! F:\BBS\OFFLINE.MAC".
TEXT
echo "--- FMS records whose mark column changed (record: before -> after)"
cmp -l "$work/FMS.before" BBS/FILES.FMS | awk '
  function octal(text,   i, value) {
    for (i = 1; i <= length(text); i++) value = value * 8 + substr(text, i, 1)
    return value
  }
  {
    offset = $1 - 1; record = int(offset / 48)
    printf "record %d, %s: \"%c\" -> \"%c\"\n", record,
      (offset % 48 == 32 ? "mark column" : "OTHER BYTE"), octal($2), octal($3)
  }' || true
show_outputs

echo
echo "The scratch copy is kept in $scratch (mapped as F:); remove it with"
echo "  rm -rf '$work'"
