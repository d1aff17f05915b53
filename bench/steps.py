#!/usr/bin/env python3
"""Each build against the one before it, on one area.

    steps.py DIR RUNS LABEL=TARVOLIN...

DIR is an area made by make_area.py with DIR/FMS.orig (the FMS file as
made: a few hundred marks change) and DIR/FMS.settled (as a run left it).
For each build: the instructions of one settled run (callgrind, when
valgrind is there), and for each build after the first, the median of the
CPU time ratios of RUNS runs taken side by side with the build before it,
which goes first every other time, settled and with marks changing.
Prints a table in Markdown.
"""

import os
import re
import shutil
import statistics
import subprocess
import sys

from pairs import RUN_ARGUMENTS, restore, run_once


def instructions(argv, cwd, env):
    if shutil.which("valgrind") is None:
        return None
    result = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null"]
                            + argv, cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True, check=True)
    return int(re.search(r"Collected : (\d+)", result.stderr).group(1))


def main():
    directory, runs = sys.argv[1], int(sys.argv[2])
    builds = [argument.split("=", 1) for argument in sys.argv[3:]]
    area, bbs = directory + "/area", directory + "/bbs"
    env = dict(os.environ, TARVOLIN_DRIVE_F=area, TARVOLIN_DRIVE_G=bbs)
    settled = directory + "/FMS.settled"
    os.chdir(area)
    print("| Build | Instructions, settled | Change | CPU time against the build before, "
          "settled | The same, marks changing |")
    print("|---|---:|---:|---:|---:|")
    before = None
    for label, binary in builds:
        argv = [binary] + RUN_ARGUMENTS
        restore(settled, bbs + "/FILES.FMS")
        count = instructions(argv, area, env)
        ratios = ["", ""]
        if before is not None:
            for column, fms in enumerate((settled, directory + "/FMS.orig")):
                found = []
                for number in range(runs):
                    pair = [argv, before[1]] if number % 2 == 0 else [before[1], argv]
                    times = []
                    for command in pair:
                        restore(fms, bbs + "/FILES.FMS")
                        times.append(run_once(command, env)["cpu"])
                    ours, theirs = times if number % 2 == 0 else times[::-1]
                    found.append(ours / theirs)
                ratios[column] = "%.3f" % statistics.median(found)
        change = ""
        if count is not None and before is not None and before[0] is not None:
            change = "%+.2f M" % ((count - before[0]) / 1e6)
        shown = "%.2f M" % (count / 1e6) if count is not None else "not counted"
        print("| %s | %s | %s | %s | %s |" % (label, shown, change, ratios[0], ratios[1]),
              flush=True)
        before = (count, argv)

main()
