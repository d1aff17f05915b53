#!/usr/bin/env python3
"""Writes a synthetic DOS-layout file area, its configuration and an FMS file.

    make_area.py OUT_DIR FILES [FMS_RECORDS]

OUT_DIR/area is drive F: (the collection), OUT_DIR/bbs is drive G: (the
configuration, the FMS file and the outputs). The same arguments always give
the same bytes. FILES is the number of records the file table holds at the
end of the run: files found in directories, names from list files and the
offline records of vanished files together, so 16384 fills the table
exactly. FMS_RECORDS defaults to 40000 scaled by FILES / 16384.

OUT_DIR/manifest.json holds the counts a correct run must report.
"""

import json
import os
import random
import sys

CAPACITY = 16384
FULL_FMS_RECORDS = 40000
RECORD_LENGTH = 100  # width 62
MARK = 32
SKIP = RECORD_LENGTH - 3

EXTENSIONS = ["ZIP"] * 8 + ["EXE"] * 3 + ["ARJ", "LZH", "TXT", "ARC", "RAR",
                                          "DOC", "GIF", "COM", "PAK"]
NAME_BYTES = "ABCDEFGHIJKLMNOPQRSTUVWXYZ" * 3 + "0123456789_-"

# About 60 directories: (host name, weight). Weights give a realistic spread,
# from a few dozen files to well over a thousand at full size. Host case is
# mixed on purpose: every step is found without regard to case.
DIRECTORIES = [
    ("GAMES", 9), ("utils", 7), ("Windows", 6), ("OS2", 2), ("GRAPHICS", 5),
    ("sound", 4), ("Comms", 4), ("BBS", 3), ("DOOM", 6), ("quake", 3),
    ("TEXT", 2), ("PROGRAM", 5), ("pascal", 2), ("CLANG", 3), ("ASM", 1),
    ("Virus", 1), ("ARCHIVE", 4), ("DISKUTIL", 2), ("Editors", 2),
    ("MEMORY", 1), ("PRINTER", 1), ("NEWUPLD", 8), ("uploads", 5),
    ("EDUCATE", 2), ("Science", 2), ("HAM", 1), ("MUSIC", 3), ("mods", 4),
    ("GIFS", 6), ("jpegs", 3), ("FONTS", 2), ("DESKTOP", 1), ("NETWORK", 2),
    ("Fido", 2), ("NODELIST", 1), ("ANSI", 1), ("DEMOS", 4), ("intros", 2),
    ("BUSINESS", 2), ("finance", 1), ("DATABASE", 2), ("Spread", 1),
    ("HUMOR", 1), ("RELIGION", 1), ("MEDICAL", 1), ("LEGAL", 1),
    ("WINGAMES", 5), ("winutil", 4), ("WIN95", 3), ("LINUX", 2), ("amiga", 1),
    ("MAC", 1), ("CDROM", 2), ("Misc", 3), ("SYSOP", 1), ("DOOR", 2),
    ("pub/DOS", 3), ("pub/win", 2),
]
ROOT_FILES = ["README.TXT", "Files.bbs", "Welcome To Our Board.txt"]
LIST_TITLES = [
    "CD-ROM 1: SHAREWARE COLLECTION",
    "CD-ROM 2: Games and Demos",
    "CD-ROM 3: PROGRAMMING",
    "CD-ROM 4: Windows Archive",
]
# Long names that need aliases. One directory is mostly screen shots of one
# stem, so many aliases share their first 4 bytes and extension.
SCREEN_SHOTS = "jpegs"
LONG_STEMS = ["Some Long Name", "archive", "Screen Shot", "Installer for",
              "readme first", "Release Notes", "setup.program"]
LONG_EXTENSIONS = ["zip", "tar.gz", "html", "jpeg", "txt", "exe"]


# DOS device names, which a file never shows as.
DEVICES = {"CON", "PRN", "AUX", "NUL", "CLOCK$"} | {
    "%s%d" % (kind, n) for kind in ("COM", "LPT") for n in range(1, 10)}


def short_name(rnd):
    while True:
        base = "".join(rnd.choice(NAME_BYTES) for _ in range(rnd.randint(3, 8)))
        if base not in DEVICES:
            return base + "." + rnd.choice(EXTENSIONS)


def host_case(rnd, name):
    # Most uploads are upper case; a third come from tools that write lower
    # case, a few are capitalised.
    roll = rnd.random()
    if roll < 0.6:
        return name
    if roll < 0.9:
        return name.lower()
    return name[:1] + name[1:].lower()


def long_name(rnd, serial, directory):
    if directory == SCREEN_SHOTS:
        return "Screen Shot %04d.jpeg" % serial
    stem = rnd.choice(LONG_STEMS)
    return "%s %04d.%s" % (stem, serial, rnd.choice(LONG_EXTENSIONS))


def spread(total, weights):
    """Splits total over the weights, every share at least 1."""
    whole = sum(weights)
    shares = [max(1, total * w // whole) for w in weights]
    i = 0
    while sum(shares) < total:
        shares[i % len(shares)] += 1
        i += 1
    while sum(shares) > total:
        if shares[i % len(shares)] > 1:
            shares[i % len(shares)] -= 1
        i += 1
    return shares


def fms_file_record(rnd, name, mark):
    size = rnd.randint(1000, 9999999)
    date = "%02d-%02d-%02d" % (rnd.randint(1, 12), rnd.randint(1, 28),
                               rnd.randint(90, 99))
    head = "%-13s%9d %-8s " % (name, size, date)  # 13 + 9 + 1 + 8 + 1 = 32
    description = "%-64.64s" % ("Uploaded file %s, description text" % name)
    record = head + mark + description + " \r\n"
    assert len(record) == RECORD_LENGTH and record[MARK] == mark
    return record


def fms_comment_record(rnd):
    text = "%-97.97s" % ("             | continued description, line %d"
                         % rnd.randint(1, 9))
    record = text[:SKIP] + ".\r\n"
    assert len(record) == RECORD_LENGTH
    return record


def main():
    out = sys.argv[1]
    files = int(sys.argv[2])
    if len(sys.argv) > 3:
        fms_records = int(sys.argv[3])
    else:
        fms_records = round(FULL_FMS_RECORDS * files / CAPACITY)
    rnd = random.Random(1994)  # fixed seed: the same bytes every time

    vanished_count = files // 64
    list_name_count = files // 16
    dir_file_count = files - vanished_count - list_name_count - len(ROOT_FILES)

    area = os.path.join(out, "area")
    bbs = os.path.join(out, "bbs")
    os.makedirs(area)
    os.makedirs(bbs)

    online = set()        # DOS names the scan collects
    fms_candidates = []   # of those, names an FMS record may carry

    def collect_valid(name):
        online.add(name.upper())
        fms_candidates.append(name.upper())

    for name in ROOT_FILES:
        with open(os.path.join(area, name), "w") as f:
            f.write("root file\n")
        if " " not in name:
            collect_valid(name)

    serial = 0
    shares = spread(dir_file_count, [w for _, w in DIRECTORIES])
    for (directory, _), count in zip(DIRECTORIES, shares):
        path = os.path.join(area, directory)
        os.makedirs(path)
        taken = set()
        long_share = 0.6 if directory == SCREEN_SHOTS else 0.05
        for _ in range(count):
            if rnd.random() < long_share:
                serial += 1
                name = long_name(rnd, serial, directory)
                while name.upper() in taken:
                    serial += 1
                    name = long_name(rnd, serial, directory)
                taken.add(name.upper())
                alias_needed = True
            else:
                name = short_name(rnd)
                while name.upper() in taken:
                    name = short_name(rnd)
                taken.add(name.upper())
                name = host_case(rnd, name)
                alias_needed = False
            with open(os.path.join(path, name), "wb") as f:
                f.write(b"x" * rnd.randint(0, 64))
            if not alias_needed:
                collect_valid(name)

    lists = os.path.join(area, "LISTS")
    os.makedirs(lists)
    list_files = []
    for number, count in enumerate(spread(list_name_count, [1] * len(LIST_TITLES))):
        list_name = "CD%d.LST" % (number + 1)
        list_files.append(list_name)
        lines = [LIST_TITLES[number]]
        for _ in range(count):
            name = short_name(rnd)
            lines.append(host_case(rnd, name))
            collect_valid(name)
        with open(os.path.join(lists, list_name), "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode())

    # Names no one has any more; upper case, as an FMS file holds them.
    vanished = []
    while len(vanished) < vanished_count:
        name = short_name(rnd)
        if name not in online and name not in vanished:
            vanished.append(name)

    # The FMS file: one file record for about a third of its records, the
    # rest comment lines. 2% of the on-line records are marked offline
    # (their file came back); a quarter of the vanished ones are not marked
    # yet (their file went away since the last run).
    online_records = min(round(fms_records * 0.325), len(fms_candidates))
    comment_records = fms_records - online_records - vanished_count
    if comment_records < 0:
        sys.exit("too few FMS records for %d files" % files)
    entries = [(name, "*" if rnd.random() < 0.02 else " ")
               for name in rnd.sample(fms_candidates, online_records)]
    entries += [(name, " " if rnd.random() < 0.25 else "*") for name in vanished]
    rnd.shuffle(entries)
    # Comment lines follow file records, 0 to 4 each.
    follow = [0] * len(entries)
    for _ in range(comment_records):
        follow[rnd.randrange(len(entries))] += 1
    records = []
    for (name, mark), comments in zip(entries, follow):
        records.append(fms_file_record(rnd, name, mark))
        records.extend(fms_comment_record(rnd) for _ in range(comments))
    assert len(records) == fms_records
    with open(os.path.join(bbs, "FILES.FMS"), "wb") as f:
        f.write("".join(records).encode())

    # Line 3 lists the root; entries mix absolute, relative and lower case.
    config = ["G:\\FILES.IDX", "G:\\FILES.DIR", "F"]
    for index, (directory, _) in enumerate(DIRECTORIES):
        dos = directory.replace("/", "\\")
        if index % 7 == 3:
            config.append("%s\\*.*" % dos.lower())
        else:
            config.append("F:\\%s\\*.*" % dos.upper())
    config += ["F:\\LISTS\\%s" % name for name in list_files]
    with open(os.path.join(bbs, "FILES.CFG"), "wb") as f:
        f.write(("\r\n".join(config) + "\r\n").encode())

    online_marked = sum(1 for name, mark in entries if mark == "*" and name in online)
    vanished_unmarked = sum(1 for name, mark in entries if mark == " " and name not in online)
    manifest = {
        "files": files,
        "host_files": sum(len(fs) for _, _, fs in os.walk(area)),
        "host_directories": sum(len(ds) for _, ds, _ in os.walk(area)),
        "directory_entries": len(DIRECTORIES) + 1,  # and the root
        "list_files": len(list_files),
        "list_names": list_name_count,
        "fms_records": fms_records,
        "fms_file_records": len(entries),
        "offline": vanished_count,
        "replaced": online_marked,
        "deleted": vanished_unmarked,
        "online_collected": files - vanished_count,
    }
    with open(os.path.join(out, "manifest.json"), "w") as f:
        json.dump(manifest, f, indent=1)


if __name__ == "__main__":
    main()
