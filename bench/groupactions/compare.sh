#!/bin/sh
# Restarts a group of N stand-in terminals (sshd on 127.0.0.1, each in its
# own namespaces; default 20) with at most C at a time (default 5) twice,
# and prints both times and their ratio:
#   console: the group restart of the main window (MaxConcurrentTerms = C)
#   pssh:    parallel-ssh -p C "reboot"
# Both log in with the same ed25519 key and check the terminals' host keys.
# usage: bench/groupactions/compare.sh [N] [C]
# Needs root (the stand-ins), the pssh package and `make bench` first.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=$root/build/bench/bench/groupactions/groupactions_bench
[ -x "$tool" ] || { echo "build it first: make bench" >&2; exit 1; }
command -v parallel-ssh >/dev/null 2>&1 || { echo "parallel-ssh is missing (Debian package pssh)" >&2; exit 1; }
exec "$tool" "${1:-20}" "${2:-5}"
