#!/usr/bin/env python3
"""Writes the benchmark table from the runs pairs.py timed.

    summary.py WORK RESULTS MACHINE SIZE...

WORK/SIZE holds manifest.json and times.json for each size; RESULTS gets
the table, MACHINE (text) at its end.
"""

import json
import statistics
import sys

median = statistics.median


def pairwise(ours, theirs, key):
    """The median of the ratios of runs taken side by side."""
    return median(a[key] / b[key] for a, b in zip(ours, theirs))


def row(directory):
    manifest = json.load(open(directory + "/manifest.json"))
    times = json.load(open(directory + "/times.json"))
    ours, floor, durable = times["tarvolin"], times["floor"], times["durable"]
    return dict(
        files=manifest["files"], host=manifest["host_files"],
        fms=manifest["fms_records"],
        wall=median(r["wall"] for r in ours),
        floor=median(r["wall"] for r in floor),
        durable=median(r["wall"] for r in durable),
        wall_floor=pairwise(ours, floor, "wall"),
        wall_durable=pairwise(ours, durable, "wall"),
        cpu=median(r["cpu"] for r in ours),
        durable_cpu=median(r["cpu"] for r in durable),
        cpu_durable=pairwise(ours, durable, "cpu"),
        rss=times["tarvolin_peak_rss_kib"])


def main():
    work, out, machine, sizes = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    rows = [row("%s/%s" % (work, size)) for size in sizes]
    table = ["| Files in table | Host files | FMS records | TARVOLIN wall | Floor wall "
             "| Durable floor wall | Wall / floor | Wall / durable floor "
             "| TARVOLIN CPU | Durable floor CPU | CPU / durable floor | Peak RSS |",
             "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        table.append(
            "| %d | %d | %d | %.2f ms | %.2f ms | %.2f ms | %.2f | %.2f | %.2f ms "
            "| %.2f ms | %.2f | %.2f MiB |" % (
                r["files"], r["host"], r["fms"], r["wall"] * 1e3, r["floor"] * 1e3,
                r["durable"] * 1e3, r["wall_floor"], r["wall_durable"],
                r["cpu"] * 1e3, r["durable_cpu"] * 1e3, r["cpu_durable"],
                r["rss"] / 1024))
    verdicts = []
    full = {r["files"]: r for r in rows}.get(16384)
    if full:
        verdicts.append(
            "- CPU time at full capacity against the durable floor: %.2f "
            "(target at most 1.0): %s"
            % (full["cpu_durable"], "met" if full["cpu_durable"] <= 1.0 else "NOT MET"))
        verdicts.append(
            "- Wall time at full capacity against the durable floor: %.2f; "
            "against the floor: %.2f" % (full["wall_durable"], full["wall_floor"]))
        verdicts.append(
            "- Peak resident memory at full capacity: %.2f MiB (target at most 8): %s"
            % (full["rss"] / 1024, "met" if full["rss"] <= 8192 else "NOT MET"))
    text = "\n".join(table) + "\n\n" + "\n".join(verdicts) + "\n"
    print()
    print(text, end="")
    with open(out, "w") as f:
        f.write("# Benchmark results\n\n")
        f.write(
            "Written by `make bench` (bench/run.sh). Each size is a synthetic "
            "area made by bench/make_area.py: about 60 directories of mixed-case "
            "8.3 names and long names that need aliases, 4 list files, and an FMS "
            "file of record length 100 (width 62) whose records are one third "
            "file records, two thirds comment lines. \"Files in table\" counts "
            "what the table holds at the end: files found, names from list files "
            "and offline records; 16384 fills it. The area is synced to disk once "
            "made, and the FMS file is restored in place before every run of any "
            "command, so each TARVOLIN run makes the same rewrites.\n\n"
            "Timed, taking turns run by run (bench/pairs.py): `tarvolin "
            "G:\\FILES.CFG G:\\FILES.FMS 62 G:\\OFFLINE.MAC` in the area; the "
            "floor, `find AREA -type f | LC_ALL=C sort >/dev/null; cat FMS "
            ">/dev/null`; and the durable floor, which also does the durable "
            "output work a run does: `find AREA -type f | LC_ALL=C sort > F.tmp; "
            "sync F.tmp; mv F.tmp F.OUT; cat FMS >/dev/null`. Wall time is taken "
            "around each run, CPU time (user + system, children included) from "
            "wait4. Times are medians; ratios are medians of the ratios of runs "
            "taken side by side. Peak RSS is the largest of three runs under "
            "`/usr/bin/time`.\n\n")
        f.write(text)
        f.write("\nMachine:\n\n" + machine + "\n")


main()
