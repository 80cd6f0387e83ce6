#!/usr/bin/env bash
# Installs a build into a staging folder (DESTDIR) and checks what lands there: every file in
# its place and nothing else, the installed programs run, the unit starts the installed
# binary and passes systemd-analyze verify and its security check, the maintainer scripts parse
# and handle the unit, the manual pages format without a warning.
# Usage: check_install.sh BUILD_DIR PREFIX SYSCONFDIR UNIT_DIR VERSION
set -euo pipefail
build=$1 prefix=$2 sysconfdir=$3 unitdir=$4 version=$5
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR=$stage cmake --install "$build" >/dev/null

doc=$prefix/share/doc/zuduzer
expected=(
  "$prefix/bin/zuduzer" "$prefix/bin/zuduzer-portcal"
  "$prefix/share/man/man1/zuduzer.1.gz" "$prefix/share/man/man1/zuduzer-portcal.1.gz"
  "$prefix/share/man/man5/zuduzer.conf.5.gz"
  "$doc/README.md" "$doc/WIRING.md" "$doc/PRINTER.md" "$doc/IO_ERRORS.md" "$doc/MQTT.md"
  "$doc/WEB.md" "$doc/ALERTS.md"
  "$doc/copyright"
  "$doc/changelog.gz"
  "$unitdir/zuduzer-alarm.service" "$sysconfdir/zuduzer/zuduzer.conf"
  "$prefix/lib/sysusers.d/zuduzer.conf"
)
diff <(printf '%s\n' "${expected[@]}" | sort) <(cd "$stage" && find . -type f | sed 's|^\.||' | sort)

for program in zuduzer zuduzer-portcal; do
  [ "$("$stage$prefix/bin/$program" --version)" = "$program $version" ]
done
# The installed programs read the configuration file that this install puts in place, and say so.
for program in zuduzer zuduzer-portcal; do
  # The whole help read first: grep -q would close the pipe early and, under pipefail, a later
  # write's SIGPIPE would fail the check.
  help=$("$stage$prefix/bin/$program" --help)
  grep -qF "$sysconfdir/zuduzer/zuduzer.conf" <<<"$help" ||
    { echo "$program --help does not name $sysconfdir/zuduzer/zuduzer.conf"; exit 1; }
done

unit=$stage$unitdir/zuduzer-alarm.service
grep -qx "ExecStart=$prefix/bin/zuduzer --unattended --directory=%S/zuduzer ALARM" "$unit" ||
  { echo "$unit does not start $prefix/bin/zuduzer --unattended ALARM"; exit 1; }
if command -v systemd-analyze >/dev/null; then
  # The unit as installed, its binary and manual pages looked up in the staging folder.
  sed "s|^ExecStart=$prefix/|ExecStart=$stage$prefix/|" "$unit" >"$stage/zuduzer-alarm.service"
  MANPATH=$stage$prefix/share/man systemd-analyze verify "$stage/zuduzer-alarm.service"
  exposure=$(systemd-analyze security --offline=yes "$stage/zuduzer-alarm.service" |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  awk -v e="$exposure" 'BEGIN { exit !(e != "" && e <= 4.0) }' ||
    { echo "$unit: systemd-analyze security exposure '$exposure' is above 4.0"; exit 1; }
else
  echo "systemd-analyze is not installed: the unit is not verified"
fi

# The maintainer scripts parse and name the unit in each of the steps they must take.
scripts=$(dirname "$0")/../../packaging/debian
for script in postinst prerm postrm; do
  sh -n "$scripts/$script"
done
for step in "postinst:daemon-reload" "postinst:try-restart" "postinst:/var/lib/zuduzer" \
  "postinst:systemd-sysusers" "prerm:stop" "postrm:mask" "postrm:purge"; do
  grep -q -- "${step#*:}" "$scripts/${step%%:*}" ||
    { echo "$scripts/${step%%:*} does not ${step#*:}"; exit 1; }
done

if command -v groff >/dev/null; then
  for page in "$stage$prefix"/share/man/man*/*.gz; do
    warnings=$(gzip -dc "$page" | groff -man -Tutf8 -ww -z 2>&1)
    [ -z "$warnings" ] || { echo "$page: $warnings"; exit 1; }
  done
fi
echo "install: ${#expected[@]} files in place"
