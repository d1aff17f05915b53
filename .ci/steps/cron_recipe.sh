#!/usr/bin/env bash
# The README's cron wrapper and metric recipe, run as it gives them, on the
# example area with a mistyped folder: the run ends with status 0 and only
# warns, yet a mail is due, and the metric counts the warning.
set -euo pipefail
cd "$(dirname "$0")/../.."

if ! command -v jq >/dev/null; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends jq
fi
[ -x build/tarvolin ] || make build >/dev/null
bin=$(realpath build)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r examples/area "$work/area"
mkdir -p "$work/state" "$work/metrics" "$work/bin"
printf 'f:\\uplaods\\*.*\r\n' >>"$work/area/BBS/FILES.CFG"
printf '0\r\n' >"$work/area/BBS/OFFLINE.MAC"
# mail(1) as a stand-in that keeps what it was given.
cat >"$work/bin/mail" <<MAIL
#!/bin/sh
{ echo "subject: \$2"; cat; } >"$work/mail"
MAIL
chmod +x "$work/bin/mail"
ln -s "$bin/tarvolin" "$work/bin/tarvolin"

# The wrapper as the README gives it, with this area's paths.
awk '/^```sh$/ { block = 1; next } /^```$/ { if (block && wrapper) exit; block = 0 }
     block && /^#!\/bin\/sh$/ { wrapper = 1 } block && wrapper { print }' README.md |
  sed -e "s|/srv/area|$work/area|g" -e "s|/var/lib/tarvolin|$work/state|g" >"$work/nightly"
diff <(sed -e "s|/srv/area|$work/area|g" -e "s|/var/lib/tarvolin|$work/state|g" \
         -e '/^# /d' examples/cron/tarvolin-nightly) "$work/nightly"
status=0
PATH="$work/bin:$PATH" sh "$work/nightly" || status=$?
[ "$status" = 0 ] || { echo "the wrapper ended with status $status"; exit 1; }
[ -f "$work/mail" ] || { echo "no mail for a run that warned"; exit 1; }
grep -q '^subject: tarvolin: exit status 0, 1 warnings$' "$work/mail"
grep -q 'UPLAODS' "$work/mail"

# The metric recipe as the README gives it.
awk '/^```sh$/ { block = 1; next } /^```$/ { if (block && recipe) exit; block = 0 }
     block && /^jq -r/ { recipe = 1 } block && recipe { print }' README.md |
  sed -e "s|/var/lib/tarvolin|$work/state|g" -e "s|/var/lib/node_exporter|$work/metrics|g" \
    >"$work/metric.sh"
sh "$work/metric.sh"
grep -qx 'tarvolin_exit_status 0' "$work/metrics/tarvolin.prom"
grep -qx 'tarvolin_warnings 1' "$work/metrics/tarvolin.prom"
grep -qx 'tarvolin_problems 0' "$work/metrics/tarvolin.prom"
echo "the cron wrapper mailed a run that warned; the metric counts its warning"
