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
# The worse of settled and changing against the contract floor, by size.
CONTRACT_LIMITS = {16384: 1.05, 4096: 1.10}
RSS_LIMIT_KIB = 6 * 1024
MARK_LIMIT = 1.2
SYSCALL_MARGIN = 10
FLOORS = ("contract", "limit", "floor", "durable")


def pairwise(ours, theirs):
    """The median of the CPU time ratios of runs taken side by side."""
    return median(a["cpu"] / b["cpu"] for a, b in zip(ours, theirs))


def load(path):
    return json.load(open(path)) if os.path.exists(path) else None


def row(directory):
    manifest = json.load(open(directory + "/manifest.json"))
    times = json.load(open(directory + "/times.json"))
    r = dict(files=manifest["files"], host=manifest["host_files"],
             fms=manifest["fms_records"],
             marks=manifest["replaced"] + manifest["deleted"],
             rss=times["tarvolin_peak_rss_kib"],
             instructions=load(directory + "/instructions.json"),
             syscalls=load(directory + "/syscalls.json"))
    for name in ("tarvolin", "settled", "contract", "contract_settled") + FLOORS[1:]:
        r[name + "_cpu"] = median(run["cpu"] for run in times[name])
        r[name + "_wall"] = median(run["wall"] for run in times[name])
    r["mark_cost"] = median(a["cpu"] - b["cpu"] for a, b in zip(
        times["tarvolin"], times["settled"])) / r["marks"]
    r["contract_mark_cost"] = median(a["cpu"] - b["cpu"] for a, b in zip(
        times["contract"], times["contract_settled"])) / r["marks"]
    r["settled/contract"] = pairwise(times["settled"], times["contract_settled"])
    r["tarvolin/contract"] = pairwise(times["tarvolin"], times["contract"])
    for ours in ("tarvolin", "settled"):
        for floor in FLOORS[1:]:
            r[ours + "/" + floor] = pairwise(times[ours], times[floor])
    return r


def ms(seconds):
    return "%.2f ms" % (seconds * 1e3)


def counted_table(rows, key, title, header, line):
    """A table of what a tool counted (`key`), when it counted every size."""
    if not all(r[key] for r in rows):
        return []
    columns = header.count("|") - 1
    return (["", title, "", header, "|" + "---:|" * columns]
            + [line(r, r[key]) for r in rows])


def tables(rows):
    out = ["CPU time (user + system), medians:", "",
           "| Files in table | Host files | FMS records | Marks changing "
           "| TARVOLIN, changing | TARVOLIN, settled | Contract floor, changing "
           "| Contract floor, settled | Limit floor | Floor | Durable floor | Peak RSS |",
           "|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        out.append("| %d | %d | %d | %d | %s | %s | %s | %s | %s | %s | %s | %.2f MiB |" % (
            r["files"], r["host"], r["fms"], r["marks"], ms(r["tarvolin_cpu"]),
            ms(r["settled_cpu"]), ms(r["contract_cpu"]), ms(r["contract_settled_cpu"]),
            ms(r["limit_cpu"]), ms(r["floor_cpu"]), ms(r["durable_cpu"]), r["rss"] / 1024))
    out += ["", "CPU time against each floor, medians of pair ratios (changing against "
            "the contract floor changing, settled against it settled):", "",
            "| Files in table | Settled / contract | Changing / contract "
            "| Settled / limit | Changing / limit | Settled / floor | Changing / floor "
            "| Settled / durable | Changing / durable |",
            "|---:|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        out.append("| %d | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f | %.3f |" % (
            r["files"], r["settled/contract"], r["tarvolin/contract"], r["settled/limit"],
            r["tarvolin/limit"], r["settled/floor"], r["tarvolin/floor"],
            r["settled/durable"], r["tarvolin/durable"]))
    out += counted_table(rows, "instructions", "Instructions (callgrind), marks settled:",
                         "| Files in table | TARVOLIN | Contract floor | TARVOLIN per file "
                         "| Contract floor per file |",
                         lambda r, i: "| %d | %.2f M | %.2f M | %d | %d |" % (
                             r["files"], i["settled"] / 1e6, i["contract_settled"] / 1e6,
                             i["settled"] / r["files"], i["contract_settled"] / r["files"]))
    out += counted_table(rows, "syscalls", "System calls (strace -c):",
                         "| Files in table | TARVOLIN, changing | Contract floor, changing "
                         "| TARVOLIN, settled | Contract floor, settled |",
                         lambda r, c: "| %d | %d | %d | %d | %d |" % (
                             r["files"], c["tarvolin"], c["contract"], c["settled"],
                             c["contract_settled"]))
    out += ["", "Wall time, medians:", "",
            "| Files in table | TARVOLIN, changing | TARVOLIN, settled | Contract floor, changing "
            "| Contract floor, settled | Limit floor | Floor | Durable floor |",
            "|---:|---:|---:|---:|---:|---:|---:|---:|"]
    for r in rows:
        out.append("| %d | %s | %s | %s | %s | %s | %s | %s |" % (
            r["files"], ms(r["tarvolin_wall"]), ms(r["settled_wall"]), ms(r["contract_wall"]),
            ms(r["contract_settled_wall"]), ms(r["limit_wall"]), ms(r["floor_wall"]),
            ms(r["durable_wall"])))
    return out


def met(ok):
    return "met" if ok else "NOT MET"


def verdicts(rows):
    out = []
    by_files = {r["files"]: r for r in rows}
    for files, limit in sorted(CONTRACT_LIMITS.items(), reverse=True):
        r = by_files.get(files)
        if not r:
            continue
        worse = max(r["settled/contract"], r["tarvolin/contract"])
        out.append("- CPU time at %d files against the contract floor, the worse of settled "
                   "(%.3f) and changing (%.3f): %.3f (target at most %.2f): %s" % (
                       files, r["settled/contract"], r["tarvolin/contract"], worse, limit,
                       met(worse <= limit)))
    # A changing mark's cost: what marks changing add to a settled run of
    # the same round, per mark, the median over the rounds; at full
    # capacity, where a few hundred change, it stands out of the noise.
    for r in rows:
        ours, floor = r["mark_cost"], r["contract_mark_cost"]
        line = ("- A changing mark at %d files: %.2f \u00b5s against the contract floor's %.2f"
                % (r["files"], ours * 1e6, floor * 1e6))
        if r["files"] == 16384 and floor > 0:
            line += " (%.2f; target at most %.1f): %s" % (ours / floor, MARK_LIMIT,
                                                       met(ours <= MARK_LIMIT * floor))
        out.append(line)
    full = by_files.get(16384)
    if full:
        out.append("- Peak resident memory at full capacity: %.2f MiB (target at most 6): %s"
                   % (full["rss"] / 1024, met(full["rss"] <= RSS_LIMIT_KIB)))
    small = by_files.get(1024)
    if full and small and full["instructions"] and small["instructions"]:
        # What start-up costs once is not a cost per file: the growth from
        # 1024 to 4096 files against that from 4096 to 16384.
        middle = by_files.get(4096)
        if middle and middle["instructions"]:
            low = ((middle["instructions"]["settled"] - small["instructions"]["settled"])
                   / (middle["files"] - small["files"]))
            high = ((full["instructions"]["settled"] - middle["instructions"]["settled"])
                    / (full["files"] - middle["files"]))
            out.append("- Instructions per added file, settled: %d from 1024 to 4096 files, "
                       "%d from 4096 to 16384 (%.2f)" % (low, high, high / low))
    for r in rows:
        c = r["syscalls"]
        if not c:
            continue
        for ours, floor in (("tarvolin", "contract"), ("settled", "contract_settled")):
            out.append("- System calls at %d files, %s: %d against the contract floor's %d "
                       "(target fewer than %d): %s" % (
                           r["files"], "settled" if ours == "settled" else "changing",
                           c[ours], c[floor], c[floor] + SYSCALL_MARGIN,
                           met(c[ours] < c[floor] + SYSCALL_MARGIN)))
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
