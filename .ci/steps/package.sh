#!/usr/bin/env bash
# The manual page lints clean, and the Debian package holds just the program
# and its manual, installs, runs and goes away again.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v mandoc >/dev/null || need+=(mandoc)
command -v groff >/dev/null || need+=(groff-base)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi

echo "--- lint doc/tarvolin.1"
# Both linters print nothing for a clean page; any message fails the step.
lint=$(mandoc -T lint -W all doc/tarvolin.1 2>&1) || true
lint+=$(groff -ww -z -man doc/tarvolin.1 2>&1) || true
if [ -n "$lint" ]; then
  printf '%s\n' "$lint"
  exit 1
fi

build=${BUILD:-build}
echo "--- make deb"
make deb BUILD="$build"
debs=("$build"/tarvolin_1.10_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "no single package: ${debs[*]}"; exit 1; }
deb=${debs[0]}
dpkg-deb -I "$deb"
[ "$(dpkg-deb -f "$deb" Package)" = tarvolin ] || { echo "package name"; exit 1; }
[ "$(dpkg-deb -f "$deb" Version)" = 1.10 ] || { echo "package version"; exit 1; }

echo "--- dpkg-deb -c $deb"
listing=$(dpkg-deb -c "$deb")
printf '%s\n' "$listing"
# Everything but directories must be the program, its manual or docs.
files=$(printf '%s\n' "$listing" | awk '$1 !~ /^d/ { print $6 }' | sort)
stray=$(printf '%s\n' "$files" | grep -v -e '^\./usr/share/doc/tarvolin/' \
  -e '^\./usr/bin/tarvolin$' -e '^\./usr/share/man/man1/tarvolin\.1\.gz$' || true)
[ -z "$stray" ] || { echo "unexpected files in the package: $stray"; exit 1; }
for want in ./usr/bin/tarvolin ./usr/share/man/man1/tarvolin.1.gz; do
  printf '%s\n' "$files" | grep -qx "$want" || { echo "missing $want"; exit 1; }
done
outside=$(printf '%s\n' "$listing" | awk '{ print $6 }' | grep -v '^\./usr/' || true)
[ "$outside" = "./" ] || [ -z "$outside" ] || { echo "outside /usr: $outside"; exit 1; }

echo "--- dpkg -i"
dpkg -i "$deb"
trap 'dpkg -r tarvolin >/dev/null 2>&1 || true' EXIT
version=$(/usr/bin/tarvolin --version)
[ "$version" = $'TARVOLIN FAST!   V1.10\r' ] || { echo "--version: $version"; exit 1; }
dpkg -L tarvolin | grep -qx /usr/share/man/man1/tarvolin.1.gz \
  || { echo "the manual page is not registered"; exit 1; }

echo "--- dpkg -r"
dpkg -r tarvolin
trap - EXIT
for gone in /usr/bin/tarvolin /usr/share/man/man1/tarvolin.1.gz; do
  [ ! -e "$gone" ] || { echo "$gone is still there"; exit 1; }
done
echo "package: ok"
