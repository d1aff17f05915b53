#!/usr/bin/env python3
"""Times TARVOLIN and the three floors over one area, taking turns run by run.

    pairs.py DIR TARVOLIN CONTRACT_FLOOR LIMIT_FLOOR RUNS WARMUP

DIR is an area made by make_area.py, with its FMS file as made kept in
DIR/FMS.orig and as a run leaves it in DIR/FMS.settled. The commands:
  tarvolin  the full run, in the area, on the FMS file as made: a few
            hundred marks change
  settled   the same run on the FMS file a run left: no mark changes
  contract, contract_settled
            CONTRACT_FLOOR (bench/contract_floor.c) on the same two files:
            the same four files as TARVOLIN, from the least work and the
            host calls the contract asks for
  limit     LIMIT_FLOOR (bench/limit_floor.c): the least a run can do, every
            folder listed once, every list file read once, all the names
            sorted, the FMS file read once, three files written durably
  floor     find AREA -type f | LC_ALL=C sort >/dev/null; cat FMS >/dev/null
  durable   the floor with the durable output work a run does too: the
            sorted list written to a file, synced and renamed into place
Before every run of any command the FMS file is restored in place (the
settled run's from FMS.settled, every other from FMS.orig), so each run
makes the same rewrites and all read the same file. Each run's wall time is
taken around it, its CPU time (user + system, children included) from
wait4; every command is started with posix_spawn, in the area, and which
goes first is reversed every round. DIR/times.json gets, per command, its runs, and the peak resident
memory of TARVOLIN: the largest of three runs under /usr/bin/time, since a
process forked from Python counts Python's memory in its own peak.
"""


import json
import os
import subprocess
import sys
import time


# A full run: the configuration, the FMS file, its width and the macro file.
RUN_ARGUMENTS = ["G:\\FILES.CFG", "G:\\FILES.FMS", "62", "G:\\OFFLINE.MAC"]


def restore(copy, target):
    with open(copy, "rb") as source:
        data = source.read()
    with open(target, "r+b") as out:
        out.write(data)


def run_once(argv, env):
    """One run in the working directory, its output thrown away. Started
    with posix_spawn: a fork of this interpreter would count its
    copy-on-write faults in the child's time."""
    null = [(os.POSIX_SPAWN_OPEN, 0, os.devnull, os.O_RDONLY, 0),
            (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    child = os.posix_spawnp(argv[0], argv, env, file_actions=null)
    _, status, usage = os.wait4(child, 0)
    wall = time.perf_counter() - start
    if not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        sys.exit("%s ended with status %d" % (argv[0], status))
    return {"wall": wall, "cpu": usage.ru_utime + usage.ru_stime}


def peak_rss_kib(argv, cwd, env):
    result = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, cwd=cwd, env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                            check=True, text=True)
    return int(result.stderr.split()[-1])


def listed_folders(area):
    """The folders a run lists: every one that holds a file, but the list files'."""
    folders = []
    for path, _, files in sorted(os.walk(area)):
        if files and os.path.basename(path) != "LISTS":
            folders.append(path)
    return folders


def main():
    directory, tarvolin, contract_floor, limit_floor = sys.argv[1:5]
    runs, warmup = int(sys.argv[5]), int(sys.argv[6])
    area, bbs = directory + "/area", directory + "/bbs"
    listing = "find %s -type f | LC_ALL=C sort" % area
    full_run = [tarvolin] + RUN_ARGUMENTS
    lists = sorted(os.path.join(area, "LISTS", name)
                   for name in os.listdir(area + "/LISTS"))
    commands = [
        ("tarvolin", full_run),
        ("settled", full_run),
        ("contract", [contract_floor, area, bbs, RUN_ARGUMENTS[2]]),
        ("contract_settled", [contract_floor, area, bbs, RUN_ARGUMENTS[2]]),
        ("limit", [limit_floor, bbs, bbs + "/FILES.FMS"] + listed_folders(area)
         + ["--"] + lists),
        ("floor", ["sh", "-c", "%s >/dev/null; cat %s/FILES.FMS >/dev/null"
                   % (listing, bbs)]),
        ("durable", ["sh", "-c",
                     "%s >%s/F.tmp; sync %s/F.tmp; mv %s/F.tmp %s/F.OUT; "
                     "cat %s/FILES.FMS >/dev/null"
                     % (listing, bbs, bbs, bbs, bbs, bbs)]),
    ]
    env = dict(os.environ, TARVOLIN_DRIVE_F=area, TARVOLIN_DRIVE_G=bbs)
    os.chdir(area)
    times = {name: [] for name, _ in commands}
    for number in range(warmup + runs):
        # Which command goes first alternates, so a burst of load on the
        # machine falls on all of them alike.
        order = commands if number % 2 == 0 else commands[::-1]
        for name, argv in order:
            fms = "/FMS.settled" if name.endswith("settled") else "/FMS.orig"
            restore(directory + fms, bbs + "/FILES.FMS")
            result = run_once(argv, env)
            if number >= warmup:
                times[name].append(result)
    peaks = []
    for _ in range(3):
        restore(directory + "/FMS.orig", bbs + "/FILES.FMS")
        peaks.append(peak_rss_kib(commands[0][1], area, env))
    times["tarvolin_peak_rss_kib"] = max(peaks)
    with open(directory + "/times.json", "w") as out:
        json.dump(times, out)


if __name__ == "__main__":
    main()
