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
# The stand-ins start side by side and every one of them (every process, its
# mounts and folder) ends with the run.
#
# usage: bench/terminals/compare.sh [N] [C]     one run
#        bench/terminals/compare.sh --sizes [R] [SIZES]
#                                                R runs (default 3) each of
#                                                the sizes N/C (default
#                                                "20/5 80/20 160/40"), the
#                                                runs of a size on the same
#                                                stand-ins, then
#                                                every run's figures: times,
#                                                ratios, failed terminals,
#                                                the console's CPU and memory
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
sizes=${3:-20/5 80/20 160/40}
summary=$(mktemp)
out=$(mktemp)
trap 'rm -f "$summary" "$out"' EXIT
for size in $sizes; do
  set -- $(echo "$size" | tr / ' ')
  echo "== $1 terminals, $2 at a time, $runs runs on the same stand-ins"
  # A run with failed terminals still gives its line (failed column).
  "$tool" "$1" "$2" "$runs" > "$out" || true
  grep -v '^summary ' "$out" || true
  if [ "$(grep -c '^summary ' "$out")" -ne "$runs" ]; then
    echo "run failed" >&2
    exit 1
  fi
  grep '^summary ' "$out" >> "$summary"
done
echo
echo "N/C: terminals/at a time; s/N: console s / N; in a slot: console s x C / N; CPU: console's share of one"
echo "core; MiB: its peak memory; busy/term: processor seconds of the whole machine (client and terminals) per"
echo "terminal, console and pssh -I"
echo "   N/C  console s  pssh s  pssh-I s  console/pssh  console/pssh-I  failed   s/N  in a slot  CPU %  MiB  busy/term"
while read -r _ n c console pssh once ratio ratioOnce failed per cpu mem each busy busyOnce; do
  printf '%6s  %9s  %6s  %8s  %12s  %14s  %6s  %5s  %9s  %5s  %3s  %s %s\n' "$n/$c" "$console" "$pssh" "$once" \
    "$ratio" "$ratioOnce" "$failed" "$each" "$per" "$cpu" "$mem" "$busy" "$busyOnce"
done < "$summary"
