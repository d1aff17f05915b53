#!/usr/bin/env bash
# The whole suite once more as a user without root's rights, in a copy of
# its own, as a contributor runs it: no test may rely on being root.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" != 0 ]; then
  echo "not root: the suite has run as an unprivileged user already"
  exit 0
fi
command -v setpriv >/dev/null || { apt-get install -y --no-install-recommends util-linux; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git archive --format=tar HEAD | tar -x -C "$work"
mkdir "$work/tmp"
chown -R nobody:nogroup "$work"
chmod 755 "$work"
setpriv --reuid=nobody --regid=nogroup --clear-groups \
  env HOME="$work" TMPDIR="$work/tmp" make -C "$work" test
