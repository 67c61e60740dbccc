#!/bin/sh
# Sends a changed configuration to N stand-in terminals (sshd on 127.0.0.1,
# each in its own namespaces; default 20) with at most C at a time (default
# 5) three ways, and prints the times and the console's ratio to each peer:
#   console:  the console's send operation (MaxConcurrentTerms = C)
#   pssh:     parallel-ssh "config unlock;<backup>", parallel-scp of the file,
#             parallel-ssh "<restart list>;config lock", each -p C
#   pssh -I:  one parallel-ssh -I login per terminal as the console makes:
#             the same unlock and backup, the file from standard input into
#             its ".part" file and moved into place, the restart list and
#             "config lock"
# All log in with the same ed25519 key and check the terminals' host keys.
#
# usage: bench/terminals/compare.sh [N] [C]     one run
#        bench/terminals/compare.sh --sizes [R]  R runs (default 3) each of
#                                                20/5, 80/20 and 160/40, then
#                                                every run's ratios
# Needs root (the stand-ins), the pssh package and `make bench` first.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=$root/build/bench/bench/terminals/terminals_bench
[ -x "$tool" ] || { echo "build it first: make bench" >&2; exit 1; }
command -v parallel-ssh >/dev/null 2>&1 && command -v parallel-scp >/dev/null 2>&1 ||
  { echo "parallel-ssh and parallel-scp are missing (Debian package pssh)" >&2; exit 1; }

if [ "${1:-}" != "--sizes" ]; then
  exec "$tool" "${1:-20}" "${2:-5}"
fi

runs=${2:-3}
summary=$(mktemp)
out=$(mktemp)
trap 'rm -f "$summary" "$out"' EXIT
for size in "20 5" "80 20" "160 40"; do
  set -- $size
  i=1
  while [ "$i" -le "$runs" ]; do
    echo "== $1 terminals, $2 at a time, run $i of $runs"
    if ! "$tool" "$1" "$2" > "$out"; then
      cat "$out"
      echo "run failed" >&2
      exit 1
    fi
    grep -v '^summary ' "$out" || true
    grep '^summary ' "$out" >> "$summary"
    i=$((i + 1))
  done
done
echo
echo "terminals  at-a-time  console s  pssh s  pssh-I s  console/pssh  console/pssh-I"
while read -r _ n c console pssh once ratio ratioOnce; do
  printf '%9s  %9s  %9s  %6s  %8s  %12s  %14s\n' "$n" "$c" "$console" "$pssh" "$once" "$ratio" "$ratioOnce"
done < "$summary"
