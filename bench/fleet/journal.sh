#!/bin/sh
# The settings store's files after S saves of a fleet map of N terminals,
# each save by a process of its own that ends normally: the sizes of the
# store file and of its journal (-wal), and the terminal entries that a copy
# of the store file alone holds (the map and its copy "ConfigMap.Save", so
# twice N once there were two saves).
# usage: bench/fleet/journal.sh N S
# Needs `make bench` first (or BENCH_BUILD_DIR naming a build with
# -DHARBIX_BENCH=ON) and python3.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build/bench}
case $build in /*) ;; *) build=$root/$build ;; esac
tool=$build/bench/fleet/fleetmap_save
[ -x "$tool" ] || { echo "build it first: make bench" >&2; exit 1; }
[ $# -eq 2 ] || { echo "usage: $0 N S" >&2; exit 1; }
work=$(mktemp -d /tmp/harbix-journal-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/registry" "$work/copy"
store=$work/registry/HKEY_CURRENT_USER.db
size() { if [ -e "$1" ]; then stat -c %s "$1"; else echo 0; fi; }
start=$(date +%s)
i=0
while [ "$i" -lt "$2" ]; do
  HARBIX_REGISTRY_DIR=$work/registry "$tool" "$1"
  i=$((i + 1))
done
end=$(date +%s)
cp "$store" "$work/copy/"
entries=$(python3 - "$work/copy/HKEY_CURRENT_USER.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
print(db.execute("SELECT count(*) FROM vals WHERE name COLLATE BINARY = 'TerminalTitle'").fetchone()[0])
PY
)
echo "$2 saves of $1 terminals in $((end - start)) s: store $(size "$store") bytes, journal (-wal) $(size "$store-wal") bytes;" \
  "the store file alone holds $entries terminal entries"
