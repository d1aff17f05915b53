#!/usr/bin/env bash
# The manual pages lint clean; `make deb` gives the same package twice and
# lintian finds nothing in it; the package holds just the programs, their
# manuals and docs, installs, runs, and goes away again; the systemd
# examples verify.
set -euo pipefail
cd "$(dirname "$0")/../.."

need=()
command -v mandoc >/dev/null || need+=(mandoc)
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
command -v lintian >/dev/null || need+=(lintian)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v systemd-analyze >/dev/null || need+=(systemd)
if [ ${#need[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${need[@]}"
fi

build=${RELEASE_BUILD:-build-release}
make release RELEASE_BUILD="$build" >/dev/null
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

for page in tarvolin tarvolin-dir; do
  echo "--- lint $page.1"
  # Both linters print nothing for a clean page; any message fails the step.
  lint=$(mandoc -T lint -W all "$build/doc/$page.1" 2>&1) || true
  lint+=$(groff -ww -z -man "$build/doc/$page.1" 2>&1) || true
  lint+=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$build/doc/$page.1" 2>&1 >/dev/null) || true
  if [ -n "$lint" ]; then
    printf '%s\n' "$lint"
    exit 1
  fi
done

echo "--- make deb, twice"
make deb RELEASE_BUILD="$build" >/dev/null
debs=("$build"/tarvolin_"$version"-*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "no single package: ${debs[*]}"; exit 1; }
deb=${debs[0]}
first=$(sha256sum <"$deb")
rm -rf "$build"
make deb RELEASE_BUILD="$build" >/dev/null
second=$(sha256sum <"$deb")
[ "$first" = "$second" ] || { echo "two builds of one commit differ"; exit 1; }
dpkg-deb -I "$deb"
[ "$(dpkg-deb -f "$deb" Package)" = tarvolin ] || { echo "package name"; exit 1; }
dpkg-deb -f "$deb" Depends | grep -q libc6 || { echo "no Depends from shlibdeps"; exit 1; }

echo "--- lintian --pedantic"
# lintian warns that it runs as root; that line is about lintian, not us.
report=$(lintian --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true)
if [ -n "$report" ]; then
  printf '%s\n' "$report"
  exit 1
fi

echo "--- dpkg-deb -c $deb"
listing=$(dpkg-deb -c "$deb")
printf '%s\n' "$listing"
files=$(printf '%s\n' "$listing" | awk '$1 !~ /^d/ { print $6 }' | sort)
stray=$(printf '%s\n' "$files" | grep -v -e '^\./usr/share/doc/tarvolin/' \
  -e '^\./usr/bin/tarvolin$' -e '^\./usr/bin/tarvolin-dir$' \
  -e '^\./usr/share/man/man1/tarvolin\(-dir\)\?\.1\.gz$' \
  -e '^\./usr/share/lintian/overrides/tarvolin$' || true)
[ -z "$stray" ] || { echo "unexpected files in the package: $stray"; exit 1; }
for want in ./usr/bin/tarvolin ./usr/bin/tarvolin-dir \
            ./usr/share/man/man1/tarvolin.1.gz ./usr/share/man/man1/tarvolin-dir.1.gz \
            ./usr/share/doc/tarvolin/copyright ./usr/share/doc/tarvolin/changelog.Debian.gz \
            ./usr/share/doc/tarvolin/examples/tarvolin-nightly.service; do
  printf '%s\n' "$files" | grep -qx "$want" || { echo "missing $want"; exit 1; }
done

echo "--- dpkg -i"
dpkg -i "$deb"
trap 'dpkg -r tarvolin >/dev/null 2>&1 || true' EXIT
[ "$(/usr/bin/tarvolin --version | head -1)" = "TARVOLIN FAST!   V$version" ] \
  || { echo "--version: $(/usr/bin/tarvolin --version)"; exit 1; }
(cd / && /usr/bin/tarvolin-dir 'C:\USR\SHARE\DOC\TARVOLIN') | grep -q '^COPY~G1Q .* copyright$' \
  || { echo "tarvolin-dir does not list the docs"; exit 1; }
# Debian images may leave man pages out of dpkg's installs; the package
# must still list them.
dpkg -L tarvolin | grep -qx /usr/share/man/man1/tarvolin.1.gz \
  || { echo "the manual page is not registered"; exit 1; }
if [ -f /usr/share/man/man1/tarvolin.1.gz ]; then
  MANWIDTH=80 man tarvolin >/dev/null || { echo "man tarvolin"; exit 1; }
fi

echo "--- systemd-analyze verify"
units=$(mktemp -d)
cp /usr/share/doc/tarvolin/examples/tarvolin-nightly.* "$units/"
systemd-analyze verify "$units/tarvolin-nightly.service" "$units/tarvolin-nightly.timer"
rm -rf "$units"

echo "--- dpkg -r"
dpkg -r tarvolin
trap - EXIT
for gone in /usr/bin/tarvolin /usr/bin/tarvolin-dir /usr/share/man/man1/tarvolin.1.gz \
            /usr/share/doc/tarvolin; do
  [ ! -e "$gone" ] || { echo "$gone is still there"; exit 1; }
done
echo "package: ok"
