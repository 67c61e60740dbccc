#!/bin/sh
# The console's own work at the size of a large fleet, each figure beside its
# floor in the same run: a fleet map of N terminals in G groups (default
# 100) written with the console's writers, then
#   load:        the standalone load into a real fleet tree (under Xvfb),
#                beside SQLite reading the same rows, and the longest stretch
#                the GUI thread spent on the load without answering;
#   save:        the save of the tree into the map, beside SQLite writing the
#                rows the save leaves (the map and its copy) in one
#                transaction;
#   server load: the client-server load of a tree of the same size from the
#                stand-in fleet server, beside a plain JSON parse of the
#                document.
# usage: bench/fleet/compare.sh N [G]
# Needs `make bench` first, python3 and openssl (the stand-in fleet server)
# and xvfb-run.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=$root/build/bench/bench/fleet/fleet_bench
[ -x "$tool" ] || { echo "build it first: make bench" >&2; exit 1; }
[ $# -ge 1 ] || { echo "usage: $0 N [G]" >&2; exit 1; }
if [ -n "${DISPLAY:-}" ]; then
  exec "$tool" "$1" "${2:-100}"
fi
command -v xvfb-run >/dev/null 2>&1 || { echo "xvfb-run is missing (Debian package xvfb)" >&2; exit 1; }
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$1" "${2:-100}"
