#!/bin/sh
# A bandwidth-limited download of a file (default 4 MiB at 1024 KB/s, where
# one KB/s is one byte per millisecond) from the network layer's own HTTP
# server on 127.0.0.1, through the console's HTTP client and through
# curl --limit-rate at the same rate; prints both rates and how far each lies
# from the limit (the console's should stay within 10%).
# usage: bench/http/compare.sh [limit KB/s] [size MiB]
# Needs `make bench` first and curl (Debian package curl).
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=$root/build/bench/bench/http/httptransfer_bench
[ -x "$tool" ] || { echo "build it first: make bench" >&2; exit 1; }
exec "$tool" "${1:-1024}" "${2:-4}"
