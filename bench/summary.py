#!/usr/bin/env python3
"""Writes the benchmark tables from the runs pairs.py timed.

    summary.py WORK RESULTS MACHINE SIZE...

WORK/SIZE holds manifest.json and times.json for each size, and
instructions.json when valgrind counted them. The tables go into RESULTS
between its two marker lines, so the notes around them stay; a file without
the markers gets them. MACHINE (text) ends the block.
"""

import json
import os
import statistics
import sys

median = statistics.median
BEGIN = "<!-- written by make bench: begin -->"
END = "<!-- written by make bench: end -->"
LIMITS = {"settled": 1.10, "tarvolin": 1.15}
RSS_LIMIT_KIB = 6 * 1024


def pairwise(ours, theirs):
    """The median of the CPU time ratios of runs taken side by side."""
    return median(a["cpu"] / b["cpu"] for a, b in zip(ours, theirs))


def row(directory):
    manifest = json.load(open(directory + "/manifest.json"))
    times = json.load(open(directory + "/times.json"))
    counted = directory + "/instructions.json"
    instructions = json.load(open(counted)) if os.path.exists(counted) else None
    r = dict(files=manifest["files"], host=manifest["host_files"],
             fms=manifest["fms_records"],
             marks=manifest["replaced"] + manifest["deleted"],
             rss=times["tarvolin_peak_rss_kib"], instructions=instructions)
    for name in ("tarvolin", "settled", "limit", "floor", "durable"):
        r[name + "_cpu"] = median(run["cpu"] for run in times[name])
        r[name + "_wall"] = median(run["wall"] for run in times[name])
    for ours in ("tarvolin", "settled"):
        for floor in ("limit", "floor", "durable"):
            r[ours + "/" + floor] = pairwise(times[ours], times[floor])
    return r


def tables(rows):
    out = ["CPU time (user + system), medians:", "",
           "| Files in table | Host files | FMS records | Marks changing "
           "| TARVOLIN, marks changing | TARVOLIN, marks settled | Limit floor "
           "| Floor | Durable floor | Peak RSS | Instructions per file, settled |",
           "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        counted = ("%d" % (r["instructions"]["settled"] / r["files"])
                   if r["instructions"] else "not counted")
        out.append("| %d | %d | %d | %d | %.2f ms | %.2f ms | %.2f ms | %.2f ms "
                   "| %.2f ms | %.2f MiB | %s |" % (
                       r["files"], r["host"], r["fms"], r["marks"],
                       r["tarvolin_cpu"] * 1e3, r["settled_cpu"] * 1e3,
                       r["limit_cpu"] * 1e3, r["floor_cpu"] * 1e3,
                       r["durable_cpu"] * 1e3, r["rss"] / 1024, counted))
    out += ["", "CPU time against each floor, medians of pair ratios:", "",
            "| Files in table | Settled / limit floor | Changing / limit floor "
            "| Settled / floor | Changing / floor | Settled / durable floor "
            "| Changing / durable floor |",
            "|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        out.append("| %d | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f |" % (
            r["files"], r["settled/limit"], r["tarvolin/limit"], r["settled/floor"],
            r["tarvolin/floor"], r["settled/durable"], r["tarvolin/durable"]))
    out += ["", "Wall time, medians:", "",
            "| Files in table | TARVOLIN, marks changing | TARVOLIN, marks settled "
            "| Limit floor | Floor | Durable floor |",
            "|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        out.append("| %d | %.2f ms | %.2f ms | %.2f ms | %.2f ms | %.2f ms |" % (
            r["files"], r["tarvolin_wall"] * 1e3, r["settled_wall"] * 1e3,
            r["limit_wall"] * 1e3, r["floor_wall"] * 1e3, r["durable_wall"] * 1e3))
    return out


def verdicts(rows):
    out = []
    by_files = {r["files"]: r for r in rows}
    full = by_files.get(16384)
    if full:
        for name, words in (("settled", "marks settled"), ("tarvolin", "marks changing")):
            ratio = full[name + "/limit"]
            out.append("- CPU time at full capacity, %s, against the limit floor: "
                       "%.3f (target at most %.2f): %s" % (
                           words, ratio, LIMITS[name],
                           "met" if ratio <= LIMITS[name] else "NOT MET"))
        out.append("- Peak resident memory at full capacity: %.2f MiB (target at "
                   "most 6): %s" % (full["rss"] / 1024,
                                    "met" if full["rss"] <= RSS_LIMIT_KIB else "NOT MET"))
    small = by_files.get(1024)
    if full and small and full["instructions"] and small["instructions"]:
        per_file = [r["instructions"]["settled"] / r["files"] for r in (small, full)]
        out.append("- Instructions per file, settled, 16384 against 1024 files: "
                   "%.2f (%d against %d)" % (per_file[1] / per_file[0],
                                             per_file[1], per_file[0]))
    return out


def block(rows, machine):
    text = [BEGIN, "## Latest `make bench`", ""] + tables(rows) + [""] + verdicts(rows)
    text += ["", "Machine:", "", machine, END]
    return "\n".join(text) + "\n"


def main():
    work, results, machine, sizes = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    rows = [row("%s/%s" % (work, size)) for size in sizes]
    new = block(rows, machine)
    print()
    print(new, end="")
    old = open(results).read() if os.path.exists(results) else "# Benchmark results\n\n"
    if BEGIN in old and END in old:
        head, rest = old.split(BEGIN, 1)
        tail = rest.split(END, 1)[1].lstrip("\n")
        text = head + new + ("\n" + tail if tail else "")
    else:
        text = old.rstrip("\n") + "\n\n" + new
    with open(results, "w") as out:
        out.write(text)


main()
