"""The files the runs of dos_layers.sh warned about: each line of RUNS is a
folder's name, a tab, and a line of that folder's run's transcript."""
import re


def warned_files(runs, *reasons):
    """(folder, host name) of each file warned about for one of `reasons`."""
    warned = set()
    for line in open(runs, encoding="utf-8", errors="replace"):
        folder, text = line.rstrip("\n").split("\t", 1)
        found = re.match(r'Warning: drive C: "(.*)" in \S*/[^/ ]+: (.*)$', text)
        if found and any(reason in found.group(2) for reason in reasons):
            warned.add((folder, found.group(1)))
    return warned
