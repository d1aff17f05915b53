#!/usr/bin/env python3
"""What DOSBox opened for each name of each folder's FILES.IDX, held to the
files tarvolin-dir gives those names: OPENIDX.COM wrote, for each index
line, its name and the size of the file it opened (or ERR); every file
has a size of its own. A name that several files show may open any of
them (each run warns of the others), and a file a run warns that DOSBox
cannot open by its name is not counted.

usage: dosbox_check.py TARVOLIN-DIR AREA OUT RUNS"""
import os
import subprocess
import sys

from run_warnings import warned_files

tool, area, out, runs = sys.argv[1:]

warned = warned_files(runs, "no DOS program can open", "may open another file")

tried = right = shared = skipped = 0
for folder in sorted(os.listdir(area)):
    if folder == "case":  # thousands of one stem, for the other layers
        continue
    # Names in a configuration are upper-cased, and DOS makes them so.
    index = os.path.join(out, folder.upper() + ".IDX")
    if not os.path.exists(index):
        sys.exit("no name index for " + folder)
    listing = subprocess.run([tool, "-l", "--names=dosbox", os.path.join(area, folder)],
                             capture_output=True, check=True).stdout.decode("utf-8", "replace")
    prefix = "  " + os.path.join(area, folder) + "/"
    hosts = {}  # DOS name: the host names that show it, and their sizes
    for line in listing.split("\n"):
        if " file " not in line:
            continue
        dos = line.split(" ")[0]
        host = line[line.rindex(prefix) + len(prefix):]
        path = os.path.join(area, folder, host)
        size = os.stat(path).st_size if os.path.exists(path) else None
        hosts.setdefault(dos, []).append((host, size))
    names = [line[:12].decode("cp437").rstrip() for line in open(index, "rb").read().split(b"\r\n")[:-1]]
    results = open(os.path.join(out, folder.upper() + ".OUT"), "rb").read().split(b"\r\n")[:-1]
    opened = {line[:12].decode("cp437").rstrip(): line[13:].decode() for line in results}
    for dos in dict.fromkeys(names):
        files = hosts.get(dos, [])
        if len(files) == 1 and (folder, files[0][0]) in warned:
            skipped += 1
            continue
        tried += 1
        shared += len(files) > 1
        got = opened.get(dos, "none")
        if any(got == str(size) for _, size in files):
            right += 1
        else:
            print('DOSBox opened %s for %s\\%s, not %s' % (got, folder, dos, files))
print("dosbox: %d index names opened, %d the right file by size (%d of them shown by several "
      "files, which open one of them); %d files warned about, not tried" % (tried, right, shared, skipped))
sys.exit(0 if tried > 0 and right == tried else 1)
