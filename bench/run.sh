#!/usr/bin/env bash
# Times a full run (collection and offline pass) at 1024, 4096 and 16384
# files, with marks changing and with marks settled, against four floors
# over the same area: the contract floor (bench/contract_floor.c, which
# gives the same four files byte for byte, checked here at every size), the
# limit floor (bench/limit_floor.c, the least a run can do), the plain one
# and the one that also does the durable output work (bench/pairs.py says
# which), and writes the table to bench/results.md.
#
#   BENCH_RUNS     timed runs per command (default 40, at least 10)
#   BENCH_WARMUP   untimed runs of each command first (default 2)
#   BENCH_SIZES    table sizes (default "1024 4096 16384")
#   BENCH_REV      a commit to measure instead of the work tree
#   BENCH_RESULTS  where the table goes (default bench/results.md)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${BENCH_RUNS:-40}
warmup=${BENCH_WARMUP:-2}
sizes=${BENCH_SIZES:-"1024 4096 16384"}
rev=${BENCH_REV:-}
results=${BENCH_RESULTS:-$root/bench/results.md}
[ "$runs" -ge 10 ] || { echo "BENCH_RUNS must be at least 10"; exit 1; }

need=()
command -v python3 >/dev/null || need+=(python3)
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
command -v cc >/dev/null || need+=(gcc)
command -v find >/dev/null || need+=(findutils)
[ -x /usr/bin/time ] || need+=(time)
if [ ${#need[@]} -gt 0 ]; then
  echo "Missing: ${need[*]}. Install them first, for example:"
  echo "  apt-get install ${need[*]}    # as root"
  exit 1
fi

work=$(mktemp -d /tmp/tarvolin-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

release_flags=(-DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF -DTARVOLIN_BENCH=ON)
if [ -n "$rev" ]; then
  source_dir="$work/source"
  mkdir "$source_dir"
  git -C "$root" archive "$rev" | tar -x -C "$source_dir"
  build_dir="$work/build-release"
  tree="commit $(git -C "$root" rev-parse --short "$rev")"
else
  source_dir="$root"
  build_dir="$root/build-release"
  tree="work tree at $(git -C "$root" rev-parse --short HEAD)"
  if [ -n "$(git -C "$root" status --porcelain -- src CMakeLists.txt)" ]; then
    tree="$tree, with uncommitted changes in src/"
  fi
fi
cmake -S "$source_dir" -B "$build_dir" "${release_flags[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)" >/dev/null
tarvolin="$build_dir/tarvolin"
contract_floor="$build_dir/contract_floor"
# An older commit may have no floor of its own: the work tree's is built
# as the package is.
if [ -n "$rev" ]; then
  cmake -S "$root" -B "$work/build-floor" "${release_flags[@]}" >/dev/null
  cmake --build "$work/build-floor" -j "$(nproc)" --target contract_floor >/dev/null
  contract_floor="$work/build-floor/contract_floor"
fi
limit_floor="$work/limit_floor"
cc -O2 -o "$limit_floor" "$root/bench/limit_floor.c"

# A full run in the area DIR, its transcript to standard output; any
# further arguments go before the program (a timeout, valgrind).
full_run() {
  local dir=$1
  shift
  (cd "$dir/area" && TARVOLIN_DRIVE_F=$dir/area TARVOLIN_DRIVE_G=$dir/bbs \
     "$@" "$tarvolin" 'G:\FILES.CFG' 'G:\FILES.FMS' 62 'G:\OFFLINE.MAC')
}

# One untimed run that must reproduce the generator's counts and change
# nothing but mark columns; a wrong or hung binary is not worth timing.
check_run() {
  local dir=$1 transcript=$1/transcript.txt status=0
  cp "$dir/FMS.orig" "$dir/bbs/FILES.FMS"
  full_run "$dir" timeout 60 >"$transcript" || status=$?
  python3 - "$dir" "$status" <<'EOF'
import json, re, sys
dir, status = sys.argv[1], int(sys.argv[2])
m = json.load(open(dir + "/manifest.json"))
text = open(dir + "/transcript.txt", "rb").read().decode("latin-1")
if status == 124:
    sys.exit("tarvolin did not finish within 60 s at %d files" % m["files"])
if status != 0:
    sys.exit("tarvolin exited with status %d at %d files" % (status, m["files"]))
want = [("%d files offline" % m["offline"]),
        ("%d files replaced, %d files deleted" % (m["replaced"], m["deleted"])),
        ("Re-sorting %d files" % m["files"])]
for line in want:
    if line not in text:
        sys.exit("transcript at %d files lacks %r" % (m["files"], line))
before = open(dir + "/FMS.orig", "rb").read()
after = open(dir + "/bbs/FILES.FMS", "rb").read()
changed = [i for i in range(len(before)) if before[i] != after[i]]
if len(before) != len(after) or any(i % 100 != 32 for i in changed) \
        or len(changed) != m["replaced"] + m["deleted"]:
    sys.exit("the FMS file changed beyond its mark columns")
if len(open(dir + "/bbs/FILES.IDX", "rb").read()) != 18 * m["files"]:
    sys.exit("the name index does not hold %d lines" % m["files"])
EOF
}

# Instructions of a settled run, and of the contract floor's, counted by
# callgrind when valgrind is there: they show what the noise of CPU times
# hides.
count_instructions() {
  local dir=$1 ours floor
  command -v valgrind >/dev/null || return 0
  cp "$dir/FMS.settled" "$dir/bbs/FILES.FMS"
  full_run "$dir" valgrind --tool=callgrind --callgrind-out-file=/dev/null \
    2>"$dir/callgrind.txt" >/dev/null
  ours=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/callgrind.txt")
  (cd "$dir/area" && valgrind --tool=callgrind --callgrind-out-file=/dev/null \
     "$contract_floor" "$dir/area" "$dir/bbs" 62 2>"$dir/callgrind.txt" >/dev/null)
  floor=$(sed -n 's/.*Collected : \([0-9]*\).*/\1/p' "$dir/callgrind.txt")
  echo "{\"settled\": $ours, \"contract_settled\": $floor}" >"$dir/instructions.json"
}

# The contract floor on the FMS file as made must leave the four files a
# run left, byte for byte; a floor that does less is no floor.
check_contract_floor() {
  local dir=$1 file
  mkdir -p "$dir/run-outputs"
  cp "$dir/bbs/FILES.IDX" "$dir/bbs/FILES.DIR" "$dir/bbs/FILEST.IDX" "$dir/run-outputs/"
  cp "$dir/FMS.orig" "$dir/bbs/FILES.FMS"
  (cd "$dir/area" && timeout 60 "$contract_floor" "$dir/area" "$dir/bbs" 62)
  for file in FILES.IDX FILES.DIR FILEST.IDX; do
    cmp -s "$dir/run-outputs/$file" "$dir/bbs/$file" ||
      { echo "the contract floor's $file is not the run's at $(basename "$dir") files"; exit 1; }
  done
  cmp -s "$dir/FMS.settled" "$dir/bbs/FILES.FMS" ||
    { echo "the contract floor's FMS file is not the run's at $(basename "$dir") files"; exit 1; }
}

# System calls of each, with strace when it is there.
count_system_calls() {
  local dir=$1 name fms
  command -v strace >/dev/null || return 0
  echo "{" >"$dir/syscalls.json"
  for name in tarvolin settled contract contract_settled; do
    case $name in *settled) fms=settled ;; *) fms=orig ;; esac
    cp "$dir/FMS.$fms" "$dir/bbs/FILES.FMS"
    case $name in
      contract*) (cd "$dir/area" && strace -f -c -o "$dir/strace.txt" \
                    "$contract_floor" "$dir/area" "$dir/bbs" 62 >/dev/null) ;;
      *) full_run "$dir" strace -f -c -o "$dir/strace.txt" >/dev/null ;;
    esac
    awk -v name="$name" '$NF == "total" { printf "\"%s\": %d,\n", name, $4 }' \
      "$dir/strace.txt" >>"$dir/syscalls.json"
  done
  echo '"counted": 1}' >>"$dir/syscalls.json"
}

for size in $sizes; do
  dir="$work/$size"
  echo "=== $size files"
  python3 "$root/bench/make_area.py" "$dir" "$size"
  cp "$dir/bbs/FILES.FMS" "$dir/FMS.orig"
  # A freshly written area would still be going to disk while it is timed.
  sync
  check_run "$dir"
  # What the check run left is the settled file: a second run on it must
  # change no mark.
  cp "$dir/bbs/FILES.FMS" "$dir/FMS.settled"
  check_contract_floor "$dir"
  full_run "$dir" >/dev/null
  cmp -s "$dir/FMS.settled" "$dir/bbs/FILES.FMS" ||
    { echo "a second run changed marks at $size files"; exit 1; }
  python3 "$root/bench/pairs.py" "$dir" "$tarvolin" "$contract_floor" "$limit_floor" \
    "$runs" "$warmup"
  count_instructions "$dir"
  count_system_calls "$dir"
done

machine=$(
  echo "- CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) logical CPUs"
  echo "- Memory: $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
  echo "- Kernel: $(uname -srm)"
  echo "- Compiler: $("$(grep -m1 CMAKE_CXX_COMPILER:FILEPATH "$build_dir/CMakeCache.txt" | cut -d= -f2)" --version | head -1), CMake Release (-O3), hardened, as make deb builds it"
  echo "- File system of the area: $(df -T "$work" | awk 'NR == 2 { print $2 }'), caches warm"
  echo "- Measured: $tree; $runs runs of each command, taking turns run by run, after $warmup warm-up runs of each"
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
)

python3 "$root/bench/summary.py" "$work" "$results" "$machine" $sizes
