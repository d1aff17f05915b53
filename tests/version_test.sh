#!/usr/bin/env bash
# The version set once in CMake is the one the banner, --version, both
# manual pages, the package and the newest debian/changelog entry show.
# Usage: version_test.sh <version> <tarvolin> <tarvolin-dir> <build dir> <source dir>
set -euo pipefail
version=$1 tarvolin=$2 build=$4 source=$5

fail() { echo "FAIL: $*"; exit 1; }

[ "$("$tarvolin" --version | head -1)" = "TARVOLIN FAST!   V$version" ] \
  || fail "--version: $("$tarvolin" --version | head -1)"
for page in tarvolin tarvolin-dir; do
  head -1 "$build/doc/$page.1" | grep -q "\"TARVOLIN $version\"" \
    || fail "$page.1: $(head -1 "$build/doc/$page.1")"
done
grep -q "^set(CPACK_PACKAGE_VERSION \"$version\")" "$build/CPackConfig.cmake" \
  || fail "package version: $(grep CPACK_PACKAGE_VERSION "$build/CPackConfig.cmake")"
head -1 "$source/debian/changelog" | grep -q "^tarvolin ($version) " \
  || fail "debian/changelog: $(head -1 "$source/debian/changelog")"
echo "version $version everywhere: ok"
