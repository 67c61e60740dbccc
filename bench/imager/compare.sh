#!/bin/sh
# The imager's copy engine side by side with the tools that do the same job,
# all in one run on this machine:
#   write:  a gzip image onto a file standing in for a drive, and onto a loop
#           device with direct I/O (root only), each with
#             engine    imager_bench write (inflate, write, read-back MD5)
#             shell     zcat | dd oflag=direct, then dd iflag=direct | md5sum
#             bmaptool  bmaptool copy --nobmap (checks nothing)
#             bound     two MD5 passes over the image (md5sum; and the
#                       engine's own MD5 code), measured in the same run
#   export: a raw drive file to gzip, engine against pigz -6 on all cores,
#           with both sizes; the engine's file is checked with gunzip -t
#           and read back through the engine's gzip reader.
# Peak memory of the engine runs is printed beside them.
# usage: bench/imager/compare.sh [IMAGE-MiB] [EXPORT-MiB]   (4096, 1024)
# Needs the release build of make bench. Work files go to $BENCH_WORK
# (default build/bench/imager-work) and are removed at the end.
set -eu
size_mib=${1:-4096}
export_mib=${2:-1024}
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=$root/build/bench/bench/imager/imager_bench
[ -x "$tool" ] || { echo "build it first: make bench" >&2; exit 1; }
work=${BENCH_WORK:-$root/build/bench/imager-work}
mkdir -p "$work"
loop=""
cleanup() {
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null || true
  rm -f "$work/raw.img" "$work/export.raw" "$work/export.gz" "$work/pigz.gz" "$work/image.gz" \
    "$work/drive.img" "$work/loop.img" "$work/mem"
}
trap cleanup EXIT

now() { date +%s.%N; }
elapsed() { awk "BEGIN{printf \"%.2f\", $2 - $1}"; }
ratio() { awk "BEGIN{printf \"%.2f\", $1 / $2}"; }
# Runs the tool with its peak memory noted in $work/mem (KiB).
measured() { /usr/bin/time -f %M -o "$work/mem" "$tool" "$@" 2>/dev/null; }
peak() { awk '{printf "%.0f MiB", $1 / 1024}' "$work/mem"; }

# A disk-like image: each MiB holds 256 KiB of noise and 768 KiB of text.
python3 - "$work/raw.img" "$size_mib" <<'PY'
import os, sys
text = (b"Pivoda thin client image block " * 40000)[:768 * 1024]
with open(sys.argv[1], "wb") as f:
    for _ in range(int(sys.argv[2])):
        f.write(os.urandom(256 * 1024))
        f.write(text)
PY
bytes=$((size_mib * 1024 * 1024))
expected=$(md5sum < "$work/raw.img" | cut -d' ' -f1)

echo "imager bench on $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ); other work on the machine shows in the figures"

# The bound: two MD5 passes over the (cached) image.
t0=$(now); md5sum "$work/raw.img" >/dev/null; md5sum "$work/raw.img" >/dev/null; t1=$(now)
bound=$(elapsed "$t0" "$t1")
own1=$("$tool" md5 "$work/raw.img" 2>/dev/null); own2=$("$tool" md5 "$work/raw.img" 2>/dev/null)
own=$(awk "BEGIN{printf \"%.2f\", $own1 + $own2}")

# Export of EXPORT-MiB: engine and pigz -6.
head -c $((export_mib * 1024 * 1024)) "$work/raw.img" > "$work/export.raw"
cat "$work/export.raw" > /dev/null
engine_export=$(measured export "$work/export.raw" "$work/export.gz")
engine_export_mem=$(peak)
t0=$(now); pigz -6 -p "$(nproc)" -c "$work/export.raw" > "$work/pigz.gz"; t1=$(now)
pigz_export=$(elapsed "$t0" "$t1")
engine_size=$(stat -c %s "$work/export.gz"); pigz_size=$(stat -c %s "$work/pigz.gz")
gunzip -t "$work/export.gz" && gunzip_ok=yes || gunzip_ok=NO
[ "$(gunzip -c "$work/export.gz" | md5sum | cut -d' ' -f1)" = "$(md5sum < "$work/export.raw" | cut -d' ' -f1)" ] \
  || gunzip_ok=NO
"$tool" gunzip "$work/export.gz" >/dev/null 2>&1 && reader_ok=yes || reader_ok=NO
rm -f "$work/export.raw" "$work/pigz.gz"

# The gzip image to write, made by the engine itself.
"$tool" export "$work/raw.img" "$work/image.gz" >/dev/null 2>&1
rm -f "$work/raw.img"

printf '\nexport %s MiB to gzip\n' "$export_mib"
printf '  engine            %8.2f s   %12s bytes   peak %s   gunzip: %s, imager reader: %s\n' \
  "$engine_export" "$engine_size" "$engine_export_mem" "$gunzip_ok" "$reader_ok"
printf '  pigz -6 -p %-2s     %8.2f s   %12s bytes\n' "$(nproc)" "$pigz_export" "$pigz_size"
printf '  engine/pigz time %.2f, size %.4f\n' "$(ratio "$engine_export" "$pigz_export")" \
  "$(awk "BEGIN{printf \"%.4f\", $engine_size / $pigz_size}")"

# One destination: engine, shell pipeline, bmaptool, against the bound.
run() {
  name=$1 target=$2
  engine=$(measured write "$work/image.gz" "$target")
  engine_mem=$(peak)
  t0=$(now)
  zcat "$work/image.gz" | dd of="$target" bs=4M oflag=direct iflag=fullblock conv=notrunc status=none
  got=$(dd if="$target" bs=4M iflag=direct count=$((size_mib / 4)) status=none | md5sum | cut -d' ' -f1)
  t1=$(now)
  shell=$(elapsed "$t0" "$t1")
  [ "$got" = "$expected" ] || { echo "shell pipeline wrote different bytes" >&2; exit 1; }
  bmap="-"
  if command -v bmaptool >/dev/null 2>&1; then
    t0=$(now); bmaptool -q copy --nobmap "$work/image.gz" "$target"; t1=$(now)
    bmap=$(elapsed "$t0" "$t1")
  fi
  printf '\nwrite %s MiB (gzip %s bytes) onto %s\n' "$size_mib" "$(stat -c %s "$work/image.gz")" "$name"
  printf '  engine (write + read-back)     %8.2f s   peak %s\n' "$engine" "$engine_mem"
  printf '  shell (zcat|dd; dd|md5sum)     %8.2f s   engine/shell %.2f\n' "$shell" "$(ratio "$engine" "$shell")"
  printf '  bmaptool copy --nobmap         %8s s\n' "$bmap"
  printf '  bound, 2 x md5sum              %8.2f s   engine/bound %.2f\n' "$bound" "$(ratio "$engine" "$bound")"
  printf '  bound, 2 x engine MD5 code     %8.2f s   engine/bound %.2f\n' "$own" "$(ratio "$engine" "$own")"
}

fallocate -l "$bytes" "$work/drive.img" 2>/dev/null || truncate -s "$bytes" "$work/drive.img"
run "a file" "$work/drive.img"
rm -f "$work/drive.img"

if [ "$(id -u)" = 0 ] && command -v losetup >/dev/null 2>&1; then
  fallocate -l "$bytes" "$work/loop.img" 2>/dev/null || truncate -s "$bytes" "$work/loop.img"
  if loop=$(losetup --direct-io=on -f --show "$work/loop.img" 2>/dev/null); then
    run "loop device $loop (direct I/O)" "$loop"
  else
    loop=""
    echo "no loop device: losetup failed"
  fi
else
  echo "loop device run skipped: needs root and losetup"
fi
