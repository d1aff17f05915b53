#!/usr/bin/env bash
# Where a full-capacity run spends its time: host calls by kind (strace),
# instructions by function (callgrind) and the cost of each phase (hyperfine,
# with and without the offline pass). Writes bench/profile.md.
#
#   BENCH_REV   a commit to profile instead of the work tree
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
rev=${BENCH_REV:-}
files=16384

need=()
command -v hyperfine >/dev/null || need+=(hyperfine)
command -v strace >/dev/null || need+=(strace)
command -v valgrind >/dev/null || need+=(valgrind)
command -v python3 >/dev/null || need+=(python3)
if [ ${#need[@]} -gt 0 ]; then
  echo "Missing: ${need[*]}. Install them first, for example:"
  echo "  apt-get install ${need[*]}    # as root"
  exit 1
fi

work=$(mktemp -d /tmp/tarvolin-profile.XXXXXX)
trap 'rm -rf "$work"' EXIT

# Release code with symbols.
source_dir="$root"
if [ -n "$rev" ]; then
  source_dir="$work/source"
  mkdir "$source_dir"
  git -C "$root" archive "$rev" | tar -x -C "$source_dir"
  tree="commit $(git -C "$root" rev-parse --short "$rev")"
else
  tree="work tree at $(git -C "$root" rev-parse --short HEAD)"
  if [ -n "$(git -C "$root" status --porcelain -- src CMakeLists.txt)" ]; then
    tree="$tree, with uncommitted changes in src/"
  fi
fi
cmake -S "$source_dir" -B "$work/build" -DCMAKE_BUILD_TYPE=Release \
  -DTARVOLIN_TESTS=OFF "-DCMAKE_CXX_FLAGS=-g -fno-omit-frame-pointer" \
  >/dev/null
cmake --build "$work/build" -j "$(nproc)" >/dev/null
tarvolin="$work/build/tarvolin"

dir="$work/area$files"
python3 "$root/bench/make_area.py" "$dir" "$files"
cp "$dir/bbs/FILES.FMS" "$dir/FMS.orig"
sync  # as in run.sh: nothing of the new area still on its way to disk
export TARVOLIN_DRIVE_F="$dir/area" TARVOLIN_DRIVE_G="$dir/bbs"
cd "$dir/area"
full=("$tarvolin" 'G:\FILES.CFG' 'G:\FILES.FMS' 62 'G:\OFFLINE.MAC')
# In place, as in run.sh.
restore() { dd if="$dir/FMS.orig" of="$dir/bbs/FILES.FMS" conv=notrunc status=none; }

restore
strace -c -f -o "$work/strace-summary.txt" "${full[@]}" >/dev/null
restore
strace -f -o "$work/strace-calls.txt" "${full[@]}" >/dev/null
restore
valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" \
  "${full[@]}" >/dev/null 2>"$work/valgrind.txt"
callgrind_annotate --auto=no --inclusive=yes "$work/callgrind.out" >"$work/inclusive.txt" 2>/dev/null
callgrind_annotate --auto=no "$work/callgrind.out" >"$work/exclusive.txt" 2>/dev/null
callgrind_annotate --auto=no --inclusive=yes --tree=calling "$work/callgrind.out" \
  >"$work/tree.txt" 2>/dev/null

hyperfine -N --style basic --warmup 3 --runs 20 \
  --prepare "dd if=$dir/FMS.orig of=$dir/bbs/FILES.FMS conv=notrunc status=none" \
  --export-json "$work/phases.json" \
  -n "full run" "$tarvolin 'G:\\FILES.CFG' 'G:\\FILES.FMS' 62 'G:\\OFFLINE.MAC'" \
  -n "no offline pass" "$tarvolin 'G:\\FILES.CFG'" \
  -n "floor: find" "find $dir/area -type f" \
  -n "floor: find | sort" "sh -c 'find $dir/area -type f | LC_ALL=C sort >/dev/null'" \
  -n "floor: whole" "sh -c 'find $dir/area -type f | LC_ALL=C sort >/dev/null; cat $dir/bbs/FILES.FMS >/dev/null'" \
  >/dev/null

python3 - "$work" "$dir" "$root/bench/profile.md" "$files" "$tree" <<'EOF'
import json, re, sys
work, dir, out, files, tree = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
m = json.load(open(dir + "/manifest.json"))
lines = []
say = lines.append

say("# Profile of a full-capacity run\n")
say("Written by bench/profile.sh (%s): %d files in the table, %d FMS records, "
    "the same area as `make bench` makes.\n" % (tree, files, m["fms_records"]))

say("## Phases (hyperfine, median of 20)\n")
say("| Command | Median | User | System |")
say("|---|---:|---:|---:|")
for r in json.load(open(work + "/phases.json"))["results"]:
    say("| %s | %.2f ms | %.2f ms | %.2f ms |" % (
        r["command"].replace("|", "\\|"), r["median"] * 1e3, r["user"] * 1e3, r["system"] * 1e3))

say("\n## Host calls (strace -c -f)\n")
calls = {}
for line in open(work + "/strace-summary.txt"):
    fields = line.split()
    if len(fields) >= 5 and fields[-1] != "total" and fields[0][0].isdigit():
        calls[fields[-1]] = int(fields[3])
total = sum(calls.values())
say("%d calls in all, %.3f per file.\n" % (total, total / files))
say("| Call | Count | Per file |")
say("|---|---:|---:|")
for name, count in sorted(calls.items(), key=lambda item: -item[1])[:10]:
    say("| %s | %d | %.4f |" % (name, count, count / files))
console = 0
for line in open(work + "/strace-calls.txt"):
    if re.match(r"\d+ +write\(1,", line):
        console += 1
say("\nOf the writes, %d go to standard output (the console), %d per FMS "
    "record; without them a run makes %d calls, %.3f per file.\n" % (
        console, round(console / m["fms_records"]), total - console,
        (total - console) / files))

# callgrind_annotate splits a function by the file its code came from
# (inlined headers): inclusive costs nest, so keep the largest; self costs
# add up.
def top(path, count, inclusive):
    costs = {}
    text = open(path).read().split("file:function", 1)[1]
    for line in text.splitlines():
        match = re.match(r"\s*([\d,]+) \(\s*([\d.]+)%\)\s+(.*)", line)
        if not match:
            continue
        name = re.sub(r" \[[^\]]*\]$", "", match.group(3))
        name = name.split(":", 1)[1] if ":" in name.split("(")[0] else name
        name = name.replace("std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", "string")
        ir = int(match.group(1).replace(",", ""))
        costs[name] = max(costs.get(name, 0), ir) if inclusive else costs.get(name, 0) + ir
    ranked = sorted(costs.items(), key=lambda item: -item[1])[:count]
    return [(name if len(name) <= 110 else name[:107] + "...", ir)
            for name, ir in ranked]

total_ir = int(re.search(r"Collected : (\d+)", open(work + "/valgrind.txt").read()).group(1))
say("## Instructions (callgrind)\n")
say("%d instructions in all, %d per file.\n" % (total_ir, total_ir // files))
say("Inclusive, the project's own functions and the library calls they lead to:\n")
say("| Instructions | Share | Function |")
say("|---:|---:|---|")
for name, ir in top(work + "/inclusive.txt", 40, True):
    if "below main" in name or name.startswith("0x") or "libc_start" in name:
        continue
    say("| %d | %.1f%% | `%s` |" % (ir, 100 * ir / total_ir, name.replace("|", "\\|")))
# Who spends it: each phase's callees with their call counts.
def short(name):
    name = re.sub(r" \[[^\]]*\]$", "", name.strip())
    name = name.split(":", 1)[1] if ":" in name.split("(")[0] else name
    name = name.replace("std::__cxx11::basic_string<char, std::char_traits<char>, std::allocator<char> >", "string")
    return name if len(name) <= 100 else name[:97] + "..."

tree, current = {}, None
for line in open(work + "/tree.txt"):
    match = re.match(r"\s*([\d,]+) \(\s*[\d.]+%\)\s+([*>])\s+(.*)", line)
    if not match:
        current = None
        continue
    ir, kind, name = int(match.group(1).replace(",", "")), match.group(2), match.group(3)
    if kind == "*":
        current = tree.setdefault(short(name), [])
    elif current is not None:
        calls = re.search(r" \(([\d,]+)x\)", name)
        current.append((ir, calls.group(1) if calls else "?",
                        short(re.sub(r" \([\d,]+x\)", "", name))))

say("\nCallees of each phase (at least 0.5% of all instructions):\n")
say("| Caller | Callee | Calls | Instructions | Share |")
say("|---|---|---:|---:|---:|")
for caller in ["run_tarvolin", "scan_directory", "dos_system::find_first",
               "directory_cache::read", "assign_dos_name_views", "offline_pass",
               "write_name_index", "dos_output_file::write_text",
               "dos_system::print", "sort_file_table"]:
    for name, callees in tree.items():
        if name.split("(")[0] != caller:
            continue
        shown = {}
        for ir, calls, callee in callees:
            if ir >= total_ir / 200 and ir > shown.get(callee, (0,))[0]:
                shown[callee] = (ir, calls)
        for callee, (ir, calls) in sorted(shown.items(), key=lambda item: -item[1][0]):
            say("| `%s` | `%s` | %s | %d | %.1f%% |" % (caller, callee.replace("|", "\\|"),
                                                      calls, ir, 100 * ir / total_ir))

say("\nExclusive (self cost):\n")
say("| Instructions | Share | Function |")
say("|---:|---:|---|")
for name, ir in top(work + "/exclusive.txt", 20, False):
    say("| %d | %.1f%% | `%s` |" % (ir, 100 * ir / total_ir, name.replace("|", "\\|")))

text = "\n".join(lines) + "\n"
open(out, "w").write(text)
print(text, end="")
EOF
