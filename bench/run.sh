#!/usr/bin/env bash
# Times a full run (collection and offline pass) against the floor pipeline
# that lists the same area, sorts the names and reads the FMS file once, at
# 1024, 4096 and 16384 files; prints one table and writes bench/results.md.
#
#   BENCH_RUNS     timed runs per command (default 40, at least 10)
#   BENCH_ROUNDS   rounds the runs are split into (default: one a run)
#   BENCH_WARMUP   untimed runs of each command per round (default 1)
#   BENCH_SIZES    table sizes (default "1024 4096 16384")
#   BENCH_REV      a commit to measure instead of the work tree
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${BENCH_RUNS:-40}
# A shared machine's speed shifts from one second to the next; taking turns
# run by run puts both commands under the same shifts.
rounds=${BENCH_ROUNDS:-$runs}
warmup=${BENCH_WARMUP:-1}
sizes=${BENCH_SIZES:-"1024 4096 16384"}
rev=${BENCH_REV:-}
[ "$runs" -ge 10 ] || { echo "BENCH_RUNS must be at least 10"; exit 1; }
[ "$rounds" -ge 1 ] && [ "$rounds" -le "$runs" ] \
  || { echo "BENCH_ROUNDS must lie between 1 and BENCH_RUNS"; exit 1; }

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
[ -x /usr/bin/time ] || need+=(time)
command -v python3 >/dev/null || need+=(python3)
command -v cmake >/dev/null || need+=(cmake)
command -v g++ >/dev/null || need+=(g++)
if [ ${#need[@]} -gt 0 ]; then
  echo "Missing: ${need[*]}. Install them first, for example:"
  echo "  sudo apt-get install ${need[*]}"
  exit 1
fi

work=$(mktemp -d /tmp/tarvolin-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

release_flags=(-DCMAKE_BUILD_TYPE=Release -DTARVOLIN_TESTS=OFF)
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

# One untimed run that must reproduce the generator's counts and change
# nothing but mark columns; a wrong or hung binary is not worth timing.
check_run() {
  local dir=$1 area=$1/area bbs=$1/bbs transcript=$1/transcript.txt status=0
  cp "$dir/FMS.orig" "$bbs/FILES.FMS"
  (cd "$area" && TARVOLIN_DRIVE_F=$area TARVOLIN_DRIVE_G=$bbs timeout 60 \
     "$tarvolin" 'G:\FILES.CFG' 'G:\FILES.FMS' 62 'G:\OFFLINE.MAC') \
     >"$transcript" || status=$?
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

# Peak resident memory over three runs, in KiB.
peak_rss() {
  local dir=$1 area=$1/area bbs=$1/bbs peak=0 kib
  for _ in 1 2 3; do
    cp "$dir/FMS.orig" "$bbs/FILES.FMS"
    kib=$(cd "$area" && TARVOLIN_DRIVE_F=$area TARVOLIN_DRIVE_G=$bbs \
      /usr/bin/time -v "$tarvolin" 'G:\FILES.CFG' 'G:\FILES.FMS' 62 \
      'G:\OFFLINE.MAC' 2>&1 >/dev/null \
      | awk -F: '/Maximum resident set size/ { gsub(/ /, "", $2); print $2 }')
    [ "$kib" -gt "$peak" ] && peak=$kib
  done
  echo "$peak"
}

for size in $sizes; do
  dir="$work/$size"
  echo "=== $size files"
  python3 "$root/bench/make_area.py" "$dir" "$size"
  cp "$dir/bbs/FILES.FMS" "$dir/FMS.orig"
  # A freshly written area would still be going to disk while it is timed.
  sync
  check_run "$dir"
  peak_rss "$dir" >"$dir/rss.txt"
  # The FMS copy is restored before every timed run of either command, so
  # each TARVOLIN run makes the same rewrites and both read the same file.
  # It is restored in place, as TARVOLIN rewrites it: a file truncated and
  # written anew must reach the disk before the next journal commit, and
  # that would fall on the first sync of an output file.
  # The two commands take turns, round by round and first one then the
  # other, so that a burst of load on the machine falls on both.
  ours=(-n tarvolin "$tarvolin 'G:\\FILES.CFG' 'G:\\FILES.FMS' 62 'G:\\OFFLINE.MAC'")
  floor=(-n floor "sh -c 'find $dir/area -type f | LC_ALL=C sort >/dev/null; cat $dir/bbs/FILES.FMS >/dev/null'")
  for round in $(seq "$rounds"); do
    round_runs=$(( runs / rounds + (round <= runs % rounds ? 1 : 0) ))
    if [ $((round % 2)) -eq 1 ]; then order=("${ours[@]}" "${floor[@]}")
    else order=("${floor[@]}" "${ours[@]}"); fi
    (cd "$dir/area" && TARVOLIN_DRIVE_F="$dir/area" TARVOLIN_DRIVE_G="$dir/bbs" \
      hyperfine -N --style none --warmup "$warmup" --runs "$round_runs" \
        --prepare "dd if=$dir/FMS.orig of=$dir/bbs/FILES.FMS conv=notrunc status=none" \
        --export-json "$dir/times.$round.json" "${order[@]}")
  done
done

machine=$(
  echo "- CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'), $(nproc) logical CPUs"
  echo "- Memory: $(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)"
  echo "- Kernel: $(uname -srm)"
  echo "- Compiler: $("$(grep -m1 CMAKE_CXX_COMPILER:FILEPATH "$build_dir/CMakeCache.txt" | cut -d= -f2)" --version | head -1), CMake Release (-O3)"
  echo "- File system of the area: $(df -T "$work" | awk 'NR == 2 { print $2 }'), caches warm"
  echo "- Measured: $tree; $(hyperfine --version), $runs runs of each command in $rounds rounds, warm-up runs of each command per round: $warmup"
  echo "- Date: $(date -u '+%Y-%m-%d %H:%M UTC')"
)

python3 - "$work" "$root/bench/results.md" "$machine" $sizes <<'EOF'
import glob, json, statistics, sys
work, out, machine, sizes = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
rows = []
for size in sizes:
    d = "%s/%s" % (work, size)
    m = json.load(open(d + "/manifest.json"))
    times = {"tarvolin": [], "floor": []}
    for path in sorted(glob.glob(d + "/times.*.json")):
        for r in json.load(open(path))["results"]:
            times[r["command"]] += r["times"]
    rss = int(open(d + "/rss.txt").read())
    t, f = statistics.median(times["tarvolin"]), statistics.median(times["floor"])
    rows.append(dict(files=m["files"], host=m["host_files"], fms=m["fms_records"],
                     t=t, tmin=min(times["tarvolin"]), tmax=max(times["tarvolin"]),
                     f=f, ratio=t / f, per_file=t / m["files"], rss=rss))
# Time per file at a small size is mostly the fixed cost of a run; the
# marginal cost, from one size to the next, shows how the work itself grows.
table = ["| Files in table | Host files | FMS records | TARVOLIN median | Floor median | Ratio | TARVOLIN per file | Marginal per file | Peak RSS |",
         "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
previous = None
for r in rows:
    marginal = "–" if previous is None else "%.2f µs" % (
        (r["t"] - previous["t"]) / (r["files"] - previous["files"]) * 1e6)
    table.append("| %d | %d | %d | %.2f ms (%.2f to %.2f) | %.2f ms | %.2f | %.2f µs | %s | %.2f MiB |" % (
        r["files"], r["host"], r["fms"], r["t"] * 1e3, r["tmin"] * 1e3,
        r["tmax"] * 1e3, r["f"] * 1e3, r["ratio"], r["per_file"] * 1e6,
        marginal, r["rss"] / 1024))
    previous = r
by_size = {r["files"]: r for r in rows}
verdicts = []
if 16384 in by_size:
    full = by_size[16384]
    verdicts.append("- Full capacity against the floor: %.2f (target at most 1.0): %s"
                    % (full["ratio"], "met" if full["ratio"] <= 1.0 else "NOT MET"))
    verdicts.append("- Peak resident memory at full capacity: %.2f MiB (target at most 8): %s"
                    % (full["rss"] / 1024, "met" if full["rss"] <= 8192 else "NOT MET"))
    if 1024 in by_size:
        growth = full["per_file"] / by_size[1024]["per_file"]
        verdicts.append("- Time per file, 16384 against 1024: %.2f (target at most 1.5): %s"
                        % (growth, "met" if growth <= 1.5 else "NOT MET"))
text = "\n".join(table) + "\n\n" + "\n".join(verdicts) + "\n"
print()
print(text, end="")
with open(out, "w") as f:
    f.write("# Benchmark results\n\n")
    f.write("Written by `make bench` (bench/run.sh). Each size is a synthetic "
            "area made by bench/make_area.py: about 60 directories of mixed-case "
            "8.3 names and long names that need aliases, 4 list files, and an FMS "
            "file of record length 100 (width 62) whose records are one third file "
            "records, two thirds comment lines. \"Files in table\" counts what "
            "the table holds at the end: files found, names from list files and "
            "offline records; 16384 fills it. The area is synced to disk once "
            "made. The FMS file is restored in place before "
            "every timed run, so each TARVOLIN run makes the same rewrites "
            "(2% of on-line records unmarked, a quarter of the vanished ones "
            "marked). Timed: `tarvolin G:\\FILES.CFG G:\\FILES.FMS 62 "
            "G:\\OFFLINE.MAC` run in the area against `sh -c 'find AREA -type f "
            "| LC_ALL=C sort >/dev/null; cat FMS >/dev/null'`, side by side "
            "in rounds that alternate which goes first, after warm-up runs "
            "(the counts are under Machine), output to /dev/null; "
            "the ratio is of medians. Peak RSS is the "
            "largest of three runs under `/usr/bin/time -v`.\n\n")
    f.write(text)
    f.write("\nMachine:\n\n" + machine + "\n")
EOF
