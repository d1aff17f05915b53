#!/usr/bin/env bash
# The names tarvolin-dir gives under each layer, held to the real programs
# that DOS programs reach the host's folders through: Samba's smbd, read as
# a DOS client's search reads it (smbclient -m LANMAN1), and DOSBox 0.74,
# where a small DOS program (open_index.asm, assembled with nasm) opens
# every name of each folder's FILES.IDX with INT 21h and writes the size it
# found; and dosemu2's own name code, built from its sources
# (../shared/dosemu2-names), which lists a folder and opens each name as
# dosemu2 does. The names: a table of tricky ones, one file for each
# character with a case mapping, and those of a few hundred real folders of
# this machine.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v smbd >/dev/null || need+=(samba)
command -v smbclient >/dev/null || need+=(smbclient)
command -v dosbox >/dev/null || need+=(dosbox)
command -v nasm >/dev/null || need+=(nasm)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi
[ -x build/tarvolin-dir ] || make build >/dev/null
dir=$(realpath build/tarvolin-dir)

work=$(mktemp -d)
chmod 755 "$work"
area="$work/area"
mkdir -p "$area"
smbd_pid=
cleanup() {
  [ -n "$smbd_pid" ] && kill "$smbd_pid" 2>/dev/null || true
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT

# A file for each name, each of its own size, so that the size of what a
# program opened tells which file it was.
made=0
make_file() { made=$((made + 1)); head -c "$made" /dev/zero >"$1/$2"; }

# Folder case: a file for every character that has a case mapping, in the
# Basic Multilingual Plane and beyond, each of its own size, so that the
# size a layer lists tells which file its name is.
mkdir "$area/case"
python3 - "$area/case" <<'PY'
import os, sys
number = 0
for c in range(0x80, 0x110000):
    if 0xD800 <= c <= 0xDFFF:
        continue
    ch = chr(c)
    if ch.upper() == ch and ch.lower() == ch:
        continue
    number += 1
    with open(os.path.join(sys.argv[1], "cased-" + ch + ".txt"), "wb") as file:
        file.write(b"x" * (100000 + number))
PY

# Folder 000: the tricky names.
mkdir "$area/000"
for name in readme.txt README.TXT ReadMe.Txt a.b.c some.tar.gz .hidden ..two .x.txt \
  "my file.zip" " lead.txt" "trail .txt" "a+b.txt" "a,b.txt" "a;b.txt" "a=b.txt" "[x].txt" \
  CON.TXT con nul.zip COM1.BAS LPT9 aux.c clock\$ "NAME." "x.y." LongFileName.html \
  "$(printf 'caf\xc3\xa9.txt')" "$(printf 'cafe\xcc\x81.txt')" "$(printf '\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt')" \
  "$(printf '\xf0\x9f\x98\x80.txt')" "thisisatest" "alain.knaff" "report-168.txt" "report-186.txt" \
  "per%cent.txt" "tilde~1.txt" "x.toolong" "12345678.123" "123456789.12"; do
  make_file "$area/000" "$name"
done
for i in $(seq 1 30); do make_file "$area/000" "collection item $i.zip"; done
# Folders show as names too.
for name in "Long Folder Name" "a.b.folder" "UPPER" "mixed Case" "dot.d"; do
  mkdir "$area/000/$name"
done

# Folder stem: a thousand names of one stem, where DOSBox's own numbered
# names can take the names the index gives; folder odd: names DOSBox cannot
# open or takes for its devices, and one that would split an index line.
mkdir "$area/stem" "$area/odd"
for i in $(seq 1 1000); do
  make_file "$area/stem" "$(printf 'report-20%02d-%02d-%02d-%04d.txt' $((i % 25)) $((i % 12 + 1)) $((i % 28 + 1)) "$i")"
done
for name in "IPC::Run3::ProfReporter.3pm.gz" 'back\slash.txt' "$(printf 'ctl\001byte.txt')" \
  emmxxxx0.txt EMMXXXX0 "$(printf 'line\nfeed.txt')" plain.txt; do
  make_file "$area/odd" "$name"
done

# Folders 001 and on: the names of real folders, UTF-8 names without a
# line end only.
n=0
while IFS= read -r folder && [ "$n" -lt 300 ]; do
  names=$(find "$folder" -maxdepth 1 -type f -printf '%f\n' 2>/dev/null | head -100 \
    | iconv -f UTF-8 -t UTF-8 2>/dev/null) || continue
  [ -n "$names" ] || continue
  n=$((n + 1))
  target=$(printf '%s/%03d' "$area" "$n")
  mkdir "$target"
  while IFS= read -r name; do make_file "$target" "$name"; done <<<"$names"
done < <(find /usr/share /usr/include /etc /usr/lib -mindepth 1 -maxdepth 3 -type d 2>/dev/null | sort)
chmod -R a+rX "$area"
echo "--- $(find "$area" -type f | wc -l) files in $((n + 1)) folders"

listing() {  # the DOS names of the files and folders of a folder, under a layer
  "$dir" --names="$1" "$2" | awk '{ print $1 }'
}

echo "--- Samba: smbd on 127.0.0.1:44445, read with smbclient -m LANMAN1"
mkdir -p "$work/smb"
cat >"$work/smb/smb.conf" <<CONF
[global]
  server role = standalone server
  server min protocol = CORE
  smb ports = 44445
  interfaces = lo
  bind interfaces only = yes
  disable netbios = yes
  map to guest = Bad User
  guest account = nobody
  lock directory = $work/smb
  state directory = $work/smb
  cache directory = $work/smb
  pid directory = $work/smb
  private dir = $work/smb
  ncalrpc dir = $work/smb/ncalrpc
  log file = $work/smb/log.%m
  load printers = no
  printcap name = /dev/null
  disable spoolss = yes
[area]
  path = $area
  guest ok = yes
  read only = yes
CONF
printf '[global]\n  client min protocol = CORE\n  client max protocol = LANMAN1\n' >"$work/smb/client.conf"
setsid smbd --foreground --no-process-group -s "$work/smb/smb.conf" </dev/null >"$work/smb/smbd.out" 2>&1 &
smbd_pid=$!
smb() { smbclient //127.0.0.1/area -p 44445 -N -m LANMAN1 -s "$work/smb/client.conf" -c "$1" 2>/dev/null; }
for _ in $(seq 1 50); do smb ls >/dev/null && break; sleep 0.2; done
compared=0
agreeing=0
for folder in "$area"/*/; do
  name=$(basename "$folder")
  # A search's entries but the hidden ones (dot names), which no DOS search returns.
  smb "cd $name; ls" \
    | awk '$1 != "." && $1 != ".." && NF >= 7 && $2 !~ /H/ && !/blocks of size/ { print $1 }' \
    | sort >"$work/samba.txt"
  listing samba "$folder" | sort >"$work/ours.txt"
  compared=$((compared + $(wc -l <"$work/ours.txt")))
  agreeing=$((agreeing + $(comm -12 "$work/samba.txt" "$work/ours.txt" | wc -l)))
  if ! cmp -s "$work/samba.txt" "$work/ours.txt"; then
    echo "folder $name: Samba and tarvolin-dir differ (< Samba, > tarvolin-dir):"
    diff "$work/samba.txt" "$work/ours.txt" | head -20 || true
  fi
done
echo "samba: $compared names compared, $agreeing agreeing"
# Each name is the right file's: the size smbd lists is the size of the file
# tarvolin-dir gives that name.
smb "cd case; ls" | awk '$1 != "." && $1 != ".." && NF >= 7 && !/blocks of size/ { print $1, $(NF-5) }' \
  | sort >"$work/samba-sized.txt"
"$dir" -l --names=samba "$area/case" | awk '{ print $1 }' >"$work/case-names.txt"
"$dir" -l --names=samba "$area/case" | sed 's/.*  //' | while IFS= read -r path; do stat -c %s "$path"; done \
  | paste -d ' ' "$work/case-names.txt" - | sort >"$work/ours-sized.txt"
# And each index name, fetched with get, is the right file by its size.
mkdir "$work/got"
python3 - "$dir" "$area" "$work/got" >"$work/gets.txt" <<'PY'
import os, subprocess, sys
tool, area, got = sys.argv[1:]
number = 0
expected = open(os.path.join(got, "expected"), "w")
for folder in sorted(os.listdir(area)):
    listing = subprocess.run([tool, "-l", "--names=samba", os.path.join(area, folder)],
                             capture_output=True, check=True).stdout.decode("utf-8", "replace")
    prefix = "  " + os.path.join(area, folder) + "/"
    print("cd \\" + folder)
    # A name several files show opens one of them, each run warns of the others.
    sizes = {}
    for line in listing.split("\n"):
        if " file " in line:
            path = os.path.join(area, folder, line[line.rindex(prefix) + len(prefix):])
            if os.path.exists(path):
                sizes.setdefault(line.split(" ")[0], []).append(str(os.stat(path).st_size))
    for dos, each in sizes.items():
        number += 1
        print('get "%s" %s/%d' % (dos, got, number))
        expected.write("%d %s %s\n" % (number, ",".join(each), dos))
PY
smbclient //127.0.0.1/area -p 44445 -N -m LANMAN1 -s "$work/smb/client.conf" <"$work/gets.txt" \
  >/dev/null 2>&1 || true
fetched=0
fetched_right=0
while read -r number size dos; do
  fetched=$((fetched + 1))
  if [[ ",$size," == *",$(stat -c %s "$work/got/$number" 2>/dev/null),"* ]]; then
    fetched_right=$((fetched_right + 1))
  elif [ "$((fetched - fetched_right))" -le 20 ]; then
    echo "smbd's $dos is not the file of that name"
  fi
done <"$work/got/expected"
echo "samba: $fetched index names fetched with get, $fetched_right the right file by size"
cased=$(wc -l <"$work/ours-sized.txt")
cased_right=$(comm -12 "$work/samba-sized.txt" "$work/ours-sized.txt" | wc -l)
echo "samba: $cased files of cased characters, $cased_right named as smbd names them"
[ "$cased" -gt 2000 ] && [ "$cased_right" = "$cased" ] || { echo "samba's upper case differs"; exit 1; }

# Every folder but that of cased characters: thousands of names of one
# stem, and more warnings than the 100 of a kind a run shows.
folders_but_case=$(ls -d "$area"/*/ | grep -v '/case/$')

# A run under NAMING for each of those folders, its name index written in
# the folder INDEXES as NAME.IDX; its transcript, each line after the
# folder's name and a tab. A run for each, so that no warning is past the
# 100 of its kind.
run_each_folder() {
  local naming=$1 indexes=$2 folder name
  for folder in $folders_but_case; do
    name=$(basename "$folder")
    printf 'w:\\%s.idx\r\nw:\\%s.dir\r\n\r\nc:\\%s\\*.*\r\n' "$name" "$name" "$name" >"$work/each.cfg"
    TARVOLIN_NAMES=$naming TARVOLIN_DRIVE_C="$area" TARVOLIN_DRIVE_W="$indexes" \
      TARVOLIN_DRIVE_V="$work" "$(dirname "$dir")/tarvolin" 'V:\each.cfg' | tr -d '\r' \
      | sed "s|^|$name	|"
  done
}

echo "--- DOSBox 0.74: every name of each folder's FILES.IDX opened with INT 21h"
# Each run writes its name index where DOSBox's D: is, and says which files
# DOSBox cannot open by their index names: those are not tried.
mkdir "$work/out"
nasm -f bin -o "$work/out/OPENIDX.COM" .ci/steps/open_index.asm
run_each_folder dosbox "$work/out" >"$work/dosbox-run.txt"
for folder in $folders_but_case; do
  name=$(basename "$folder")
  printf 'OPENIDX C:\\%s\\ D:\\%s.IDX D:\\%s.OUT\r\n' "$name" "$name" "$name"
done >"$work/out/RUN.BAT"
cat >"$work/dosbox.conf" <<CONF
[sdl]
output=surface
[cpu]
cycles=max
[mixer]
nosound=true
[autoexec]
mount c "$area"
mount d "$work/out"
d:
call RUN.BAT
exit
CONF
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 1200 dosbox -conf "$work/dosbox.conf" -exit \
  >"$work/dosbox.log" 2>&1 || true
dosbox_ok=0
python3 .ci/steps/dosbox_check.py "$dir" "$area" "$work/out" "$work/dosbox-run.txt" || dosbox_ok=1
echo "--- dosemu2: its own name code (dosemu2-names, built from its sources)"
oracle_source=../shared/dosemu2-names
[ -d "$oracle_source" ] || { echo "no $oracle_source beside the project"; exit 1; }
cp -r "$oracle_source" "$work/dosemu2-names"
chmod -R u+w "$work/dosemu2-names"  # shared/ comes without write bits
make -C "$work/dosemu2-names" >/dev/null
# What each folder's run warns of: a file dosemu2 opens another by the name of.
mkdir "$work/dosemu2-indexes"
run_each_folder dosemu2 "$work/dosemu2-indexes" >"$work/dosemu2-run.txt"
dosemu2_ok=0
python3 .ci/steps/dosemu2_compare.py "$work/dosemu2-names/dosemu2-names" "$dir" \
  "$work/dosemu2-run.txt" $folders_but_case || dosemu2_ok=1
python3 .ci/steps/dosemu2_compare.py --names-only "$work/dosemu2-names/dosemu2-names" "$dir" \
  "$work/dosemu2-run.txt" "$area/case/" || dosemu2_ok=1

[ "$compared" -gt 0 ] && [ "$agreeing" = "$compared" ] && [ "$dosbox_ok" = 0 ] \
  && [ "$fetched" -gt 0 ] && [ "$fetched_right" = "$fetched" ] && [ "$dosemu2_ok" = 0 ] \
  || { echo "the layers' names do not all agree"; exit 1; }
echo "dos layers: ok"
