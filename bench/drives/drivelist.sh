#!/bin/sh
# Lists the drives with a slow disk present that is never offered (a loop
# device over a FUSE file whose every read waits DELAY-MS, as a failing disk
# or a USB hard disk spinning up does) and one small disk that is offered,
# then prints the listing's time beside that of a libblkid probe of every
# disk (what each listing cost before), both from the same run.
# usage: bench/drives/drivelist.sh [DELAY-MS]   (default 300)
# Needs root, /dev/fuse and loop devices, and `make bench` first. Work files
# go to $BENCH_WORK (default build/bench/drivelist-work); everything it
# attaches or mounts is let go at the end.
set -eu
delay=${1:-300}
root=$(cd "$(dirname "$0")/../.." && pwd)
bench=$root/build/bench/bench/drives/drivelist_bench
slowdisk=$root/build/bench/bench/drives/slowdisk
for tool in "$bench" "$slowdisk"; do
  [ -x "$tool" ] || { echo "build it first: make bench" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "needs root (loop devices)" >&2; exit 1; }
work=${BENCH_WORK:-$root/build/bench/drivelist-work}
mkdir -p "$work/slow"
slow_loop=""
offered_loop=""
cleanup() {
  [ -n "$slow_loop" ] && losetup -d "$slow_loop" 2>/dev/null || true
  [ -n "$offered_loop" ] && losetup -d "$offered_loop" 2>/dev/null || true
  umount -l "$work/slow" 2>/dev/null || true
  rm -f "$work/offered.img"
  rmdir "$work/slow" 2>/dev/null || true
}
trap cleanup EXIT INT TERM

"$slowdisk" 64 "$delay" "$work/slow"
slow_loop=$(losetup -f --show "$work/slow/disk.img")
truncate -s 64M "$work/offered.img"
offered_loop=$(losetup -f --show "$work/offered.img")

echo "slow disk: $slow_loop (every read waits $delay ms, never offered)"
echo "offered disk: $offered_loop"
PIVODA_TEST_LOOP_DEVICES=$work/offered.img "$bench" --flush "$slow_loop"
