#!/usr/bin/env bash
# The manual pages lint clean; `make deb` gives the same package twice, and
# the same again from a git archive tarball at another umask, and lintian
# finds nothing in it; dpkg-buildpackage makes a source and a binary package
# with the same files, which lintian passes too; the package holds just the
# programs, their manuals and docs, installs, passes its autopkgtest, runs,
# and goes away again; the systemd examples verify and are sandboxed;
# `make uninstall` takes back what `make install` put in place.
set -euo pipefail
cd "$(dirname "$0")/../.."
umask 022

need=()
command -v mandoc >/dev/null || need+=(mandoc)
command -v groff >/dev/null || need+=(groff-base)
command -v man >/dev/null || need+=(man-db)
command -v lintian >/dev/null || need+=(lintian)
command -v dpkg-shlibdeps >/dev/null || need+=(dpkg-dev)
command -v dh >/dev/null || need+=(debhelper)
command -v git >/dev/null || need+=(git)
[ -f /usr/include/nlohmann/json.hpp ] || need+=(nlohmann-json3-dev)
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
debs=("$build"/tarvolin_"$version"_*.deb)
[ ${#debs[@]} = 1 ] && [ -f "${debs[0]}" ] || { echo "no single package: ${debs[*]}"; exit 1; }
deb=${debs[0]}
first=$(sha256sum <"$deb")
rm -rf "$build"
make deb RELEASE_BUILD="$build" >/dev/null
second=$(sha256sum <"$deb")
[ "$first" = "$second" ] || { echo "two builds of one commit differ"; exit 1; }
echo "--- make deb from a git archive tarball at umask 077"
tarball=$(mktemp -d)
git archive --format=tar HEAD | (cd "$tarball" && umask 077 && tar -x --no-same-permissions)
(cd "$tarball" && umask 077 && make deb RELEASE_BUILD=build-release >/dev/null)
cmp "$deb" "$tarball"/build-release/tarvolin_"$version"_*.deb \
  || { echo "the tarball at umask 077 gives another package"; exit 1; }
rm -rf "$tarball"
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

echo "--- dpkg-buildpackage -us -uc in a clean clone"
source=$(mktemp -d)
git clone -q . "$source/tarvolin"
(cd "$source/tarvolin" && dpkg-buildpackage -us -uc >"$source/build.log" 2>&1) \
  || { tail -60 "$source/build.log"; exit 1; }
ls "$source"
report=$(lintian --pedantic "$source"/tarvolin_"$version"_*.changes 2>&1 \
  | grep -v 'running with root privileges' || true)
printf '%s\n' "$report"
if printf '%s\n' "$report" | grep -q '^[EW]:'; then exit 1; fi
# dpkg-deb lists the top folder, CPack does not.
contents() { dpkg-deb -c "$1" | awk '$6 != "./" { print $1, $6 }'; }
diff <(contents "$deb") <(contents "$source"/tarvolin_"$version"_*.deb) \
  || { echo "make deb and dpkg-buildpackage give other files"; exit 1; }
rm -rf "$source"

echo "--- dpkg-deb -c $deb"
listing=$(dpkg-deb -c "$deb")
printf '%s\n' "$listing"
files=$(printf '%s\n' "$listing" | awk '$1 !~ /^d/ { print $6 }' | sort)
stray=$(printf '%s\n' "$files" | grep -v -e '^\./usr/share/doc/tarvolin/' \
  -e '^\./usr/bin/tarvolin$' -e '^\./usr/bin/tarvolin-dir$' \
  -e '^\./usr/share/man/man1/tarvolin\(-dir\)\?\.1\.gz$' || true)
[ -z "$stray" ] || { echo "unexpected files in the package: $stray"; exit 1; }
for want in ./usr/bin/tarvolin ./usr/bin/tarvolin-dir \
            ./usr/share/man/man1/tarvolin.1.gz ./usr/share/man/man1/tarvolin-dir.1.gz \
            ./usr/share/doc/tarvolin/copyright ./usr/share/doc/tarvolin/changelog.Debian.gz \
            ./usr/share/doc/tarvolin/examples/tarvolin-nightly.service \
            ./usr/share/doc/tarvolin/examples/tarvolin-nightly \
            ./usr/share/doc/tarvolin/README.md.gz ./usr/share/doc/tarvolin/changelog.gz; do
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

echo "--- the autopkgtest"
AUTOPKGTEST_TMP=$(mktemp -d) sh debian/tests/index-an-area

echo "--- systemd-analyze verify and security"
units=$(mktemp -d)
cp /usr/share/doc/tarvolin/examples/tarvolin-nightly.* "$units/"
systemd-analyze verify "$units/tarvolin-nightly.service" "$units/tarvolin-nightly.timer"
# The exposure level in tenths: 4.0 or lower.
systemd-analyze security --offline=true --threshold=40 "$units/tarvolin-nightly.service" \
  | tail -1
rm -rf "$units"

echo "--- dpkg -r"
dpkg -r tarvolin
trap - EXIT
for gone in /usr/bin/tarvolin /usr/bin/tarvolin-dir /usr/share/man/man1/tarvolin.1.gz \
            /usr/share/doc/tarvolin; do
  [ ! -e "$gone" ] || { echo "$gone is still there"; exit 1; }
done
echo "--- make install, then make uninstall, staged with DESTDIR beside a live install"
scratch=$(mktemp -d)
make install PREFIX="$scratch/live" RELEASE_BUILD="$build" >/dev/null
make install DESTDIR="$scratch/stage" PREFIX=/usr RELEASE_BUILD="$build" >/dev/null
[ -n "$(find "$scratch/stage" -type f)" ] || { echo "make install put nothing in place"; exit 1; }
live=$(cd "$scratch/live" && find . -type f | sort)
make uninstall DESTDIR="$scratch/stage" PREFIX=/usr RELEASE_BUILD="$build" >/dev/null
left=$(find "$scratch/stage" -type f)
[ -z "$left" ] || { echo "make uninstall left: $left"; exit 1; }
[ "$(cd "$scratch/live" && find . -type f | sort)" = "$live" ] \
  || { echo "make uninstall with DESTDIR touched the live install"; exit 1; }
make uninstall PREFIX="$scratch/live" RELEASE_BUILD="$build" >/dev/null
[ -z "$(find "$scratch/live" -type f)" ] || { echo "make uninstall left the live install"; exit 1; }
rm -rf "$scratch"
echo "package: ok"
