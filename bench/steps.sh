#!/usr/bin/env bash
# Builds each commit as make deb builds it and measures each against the
# one before it on the full benchmark area, marks settled and changing
# (bench/steps.py says how):
#
#   bash bench/steps.sh REV...
#
#   BENCH_RUNS  pairs of runs per step (default 100)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${BENCH_RUNS:-100}
[ $# -ge 2 ] || { echo "usage: bash bench/steps.sh REV REV..."; exit 1; }
work=$(mktemp -d /tmp/tarvolin-steps.XXXXXX)
trap 'rm -rf "$work"' EXIT

builds=()
for rev in "$@"; do
  short=$(git -C "$root" rev-parse --short "$rev")
  mkdir "$work/$short"
  git -C "$root" archive "$rev" | tar -x -C "$work/$short"
  cmake -S "$work/$short" -B "$work/$short/build" -DCMAKE_BUILD_TYPE=Release \
    -DTARVOLIN_TESTS=OFF >/dev/null
  cmake --build "$work/$short/build" -j "$(nproc)" --target tarvolin >/dev/null
  builds+=("$short=$work/$short/build/tarvolin")
done

dir="$work/area"
python3 "$root/bench/make_area.py" "$dir" 16384 >/dev/null
cp "$dir/bbs/FILES.FMS" "$dir/FMS.orig"
sync
# A first run leaves the marks settled.
(cd "$dir/area" && TARVOLIN_DRIVE_F=$dir/area TARVOLIN_DRIVE_G=$dir/bbs \
   "${builds[0]#*=}" 'G:\FILES.CFG' 'G:\FILES.FMS' 62 'G:\OFFLINE.MAC' >/dev/null)
cp "$dir/bbs/FILES.FMS" "$dir/FMS.settled"
python3 "$root/bench/steps.py" "$dir" "$runs" "${builds[@]}"
