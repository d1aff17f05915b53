#!/usr/bin/env python3
"""What dosemu2's file redirector makes of each character of a host name in
code page 437, read off dosemu2's own name code (dosemu2-names, built from
its sources) by data/dosemu2-cp437.py: the byte each Unicode character of
the Basic Multilingual Plane becomes where that is not the page's own byte
for it (its approximations, the glyphs of the control codes), and the upper
and lower case of each byte from 0x80.

usage: data/dosemu2-cp437.py DOSEMU2-NAMES [OUT]; OUT is
data/dosemu2-cp437.json unless given."""
import json, os, subprocess, sys, tempfile

tool = sys.argv[1]
out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "dosemu2-cp437.json")
BASECHARS = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_-!@#$%"

def checksum(data):
    res = 0
    for i, b in enumerate(data):
        c = b - 256 if b >= 128 else b          # char is signed
        u = c & 0xFFFFFFFF                        # (unsigned)c
        res ^= ((u << (i % 15)) & 0xFFFFFFFF) ^ (u >> (15 - i % 15))
    res &= 0xFFFFFFFF
    signed = res - (1 << 32) if res >= 1 << 31 else res
    code = (signed % (1 << 64)) % 1849           # int % size_t
    return BASECHARS[code // 43] + BASECHARS[code % 43]

def listing(folder):
    names = {}
    text = subprocess.run([tool, "list", folder], capture_output=True, check=True).stdout
    for line in text.split(b"\n"):
        if line:
            dos, host = line.split(b"\t")[:2]
            names[host] = dos
    return names

page = {}
for b in range(0x80, 0x100):
    page[ord(bytes([b]).decode("cp437"))] = b

def page_of_host(host):
    """The page's byte of a one-character host name."""
    character = ord(host.decode())
    return character if character < 0x80 else page[character]


def in_page(c):
    return c < 0x80 or c in page

pads = ("Z" * 9, "Z" * 12)
with tempfile.TemporaryDirectory() as work:
    # Upper-case ASCII letters in a folder of their own: dosemu2 hides a
    # name equal to another but for ASCII case.
    folders = [os.path.join(work, name).encode() for name in ("names", "upper")]
    for folder in folders:
        os.mkdir(folder)
    points = [c for c in range(0x20, 0x10000) if not 0xD800 <= c <= 0xDFFF and c != 0x2F]
    for c in points:
        folder = folders[1 if 0x41 <= c <= 0x5A else 0]
        for pad in pads:
            with open(os.path.join(folder, (pad + chr(c)).encode()), "w"):
                pass
    for b in range(0x80, 0x100):
        with open(os.path.join(folders[0], (bytes([b]).decode("cp437") + ".t").encode()), "w"):
            pass
    names = {}
    for folder in folders:
        names.update(listing(folder))
    # Its lower case of each byte from 0x80, as it opens a DOS name: the
    # name lower-cased is tried as a host name first, and a file of each of
    # the page's characters is there to be found.
    lower_folder = os.path.join(work, "lower").encode()
    os.mkdir(lower_folder)
    for b in range(0x80, 0x100):
        with open(os.path.join(lower_folder, b"x" + bytes([b]).decode("cp437").encode()), "w"):
            pass
    text = subprocess.run([tool, "open", lower_folder] + [b"X" + bytes([b]) for b in range(0x80, 0x100)],
                          capture_output=True, check=True).stdout
    lower = [page_of_host(line.split(b"\t")[1][1:]) for line in text.split(b"\n") if line]

# The bytes whose checksum at each place gives each mangled name.
fitting = []
for pad in pads:
    by_name = {}
    for b in range(256):
        name = b"ZZZZZ~" + checksum(pad.encode() + (bytes([b]) if b else b"")).encode()
        by_name.setdefault(name, set()).add(b)
    fitting.append(by_name)

def byte_of(c):
    found = set(range(256))
    for pad, by_name in zip(pads, fitting):
        found &= by_name.get(names[(pad + chr(c)).encode()], set())
    if len(found) != 1:
        raise SystemExit("U+%04X: %d bytes fit" % (c, len(found)))
    return found.pop()

def page_byte(c):
    return c if c < 0x80 else page.get(c, ord("?"))

# Where dosemu2's byte is not the page's own (or "?" for a character the
# page lacks): its approximations, and the glyphs of the control codes.
approximations = []
for c in points:
    b = byte_of(c)
    if b != page_byte(c):
        approximations.append([c, b])
upper = [names[(bytes([b]).decode("cp437") + ".t").encode()][0] for b in range(0x80, 0x100)]
with open(out, "w") as file:
    file.write('{\n"about": %s,\n"approximations": [\n%s\n],\n"upper_from_0x80": [\n%s\n],\n"lower_from_0x80": [\n%s\n]\n}\n' % (
        json.dumps(__doc__.split("\n\n")[0].replace("\n", " ")),
        ",\n".join("[%d, %d]" % (c, b) for c, b in approximations),
        ",\n".join(str(b) for b in upper),
        ",\n".join(str(b) for b in lower)))
print(len(approximations), "approximations")
