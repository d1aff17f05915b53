#!/usr/bin/env python3
"""Holds tarvolin-dir --names=dosemu2 to dosemu2's own name code: in every
folder, each file dosemu2 lists has the name tarvolin-dir gives it, each
file dosemu2 hides is listed under the name of the one shown, and every
name tarvolin-dir gives a file opens, through dosemu2, the file it names (or the
device, for a name warned about as one).

A file a run warns that dosemu2 opens another file by its name is not
tried (RUNS: the transcripts of runs under the dosemu2 naming, each line
after its folder and a tab).

With --names-only the names alone are compared: in the folder of one file
per cased character, a run warns of more files than the 100 of a kind it
shows.

usage: dosemu2_compare.py [--names-only] DOSEMU2-NAMES TARVOLIN-DIR RUNS FOLDER..."""
import re
import subprocess
import sys

from run_warnings import warned_files

arguments = sys.argv[1:]
names_only = arguments[0] == "--names-only"
if names_only:
    arguments = arguments[1:]
oracle, ours_tool, runs, folders = arguments[0], arguments[1], arguments[2], arguments[3:]

warned = {(folder, host.encode()) for folder, host in warned_files(runs, "dosemu2 opens ")}


def shown(host):
    """A host name as tarvolin-dir prints it: a control byte as "?"."""
    return re.sub(rb"[\x00-\x1f\x7f]", b"?", host)


def dosemu2_listing(folder):
    text = subprocess.run([oracle, "list", folder], capture_output=True, check=True).stdout
    records = []
    for line in text.split(b"\n")[:-1]:  # each ends with a line feed
        if b"\t" in line:
            records.append(line.split(b"\t"))
        elif records:  # a host name that holds a line feed goes on
            records[-1][1] += b"\n" + line
    return {shown(fields[1]): (fields[0].decode("cp437"), fields[2:]) for fields in records}


def our_listing(folder):
    text = subprocess.run([ours_tool, "-l", "--names=dosemu2", folder], capture_output=True,
                          check=True).stdout
    prefix = b"  " + folder.rstrip("/").encode() + b"/"
    listed = {}
    files = set()
    for line in text.split(b"\n"):
        if line:
            dos = line.split(b" ")[0].decode("utf-8")
            host = line[line.rindex(prefix) + len(prefix):]
            listed[host] = dos
            if line.split()[1] == b"file":
                files.add(host)
    return listed, files


def opened(folder, names):
    if not names:
        return []
    text = subprocess.run([oracle, "open", folder] + [n.encode("cp437") for n in names],
                          capture_output=True, check=True).stdout
    hosts = []
    for line in text.split(b"\n")[:-1]:
        if b"\t" in line:
            hosts.append(line.split(b"\t")[1])
        elif hosts:  # a host name that holds a line feed goes on
            hosts[-1] += b"\n" + line
    return [shown(host) for host in hosts]


compared = agreeing = tried = right = 0
for folder in folders:
    theirs = dosemu2_listing(folder)
    ours, files = our_listing(folder)
    for host, dos in ours.items():
        compared += 1
        # A name dosemu2 hides is listed under the one it shows.
        seen = host if host in theirs else next(
            (h for h in theirs if h.lower() == host.lower()), None)
        if seen is not None and theirs[seen][0] == dos:
            agreeing += 1
        else:
            print("%s: %r is %s under tarvolin-dir, %s under dosemu2" % (
                folder, host, dos, theirs[seen][0] if seen else "not shown"))
    missing = [h for h in theirs if h not in ours and not h.startswith(b".")]
    for host in missing:
        print("%s: dosemu2 lists %r, tarvolin-dir does not" % (folder, host))
    # dosemu2 opens files by their names; a folder is no file to open.
    base = folder.rstrip("/").rsplit("/", 1)[-1]
    names = [] if names_only else sorted({ours[host] for host in files if (base, host) not in warned})
    for dos, host in zip(names, opened(folder, names)):
        tried += 1
        hosts = [h for h in files if ours[h] == dos]
        devices = [h for h in hosts if b"device" in theirs.get(h, (None, []))[1]]
        if host in hosts or (host == b"device" and devices):
            right += 1
        else:
            print("%s: dosemu2 opens %r for %s, not one of %r" % (folder, host, dos, hosts))
    compared += len(missing)
print("dosemu2: %d names compared, %d agreeing; %d names opened, %d the right file" % (
    compared, agreeing, tried, right))
sys.exit(0 if compared > 0 and agreeing == compared and right == tried else 1)
