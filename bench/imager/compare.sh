#!/bin/sh
# Writes a gzip image onto a file-backed drive on the same disk, with the
# read-back check, three ways, and prints the times and their ratios:
#   engine:   imager_bench write (inflate, write, MD5 of both, read-back MD5)
#   shell:    zcat | dd oflag=direct, then dd iflag=direct | md5sum
#   bmaptool: bmaptool copy --nobmap
# usage: bench/imager/compare.sh [SIZE-MiB]   (default 1024)
# Needs `make bench` first. Work files go to $BENCH_WORK (default
# build/bench/imager-work) and are removed at the end.
set -eu
size_mib=${1:-1024}
root=$(cd "$(dirname "$0")/../.." && pwd)
tool=$root/build/bench/bench/imager/imager_bench
[ -x "$tool" ] || { echo "build it first: make bench" >&2; exit 1; }
work=${BENCH_WORK:-$root/build/bench/imager-work}
mkdir -p "$work"
trap 'rm -f "$work/raw.img" "$work/image.gz" "$work/drive.img"' EXIT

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
"$tool" export "$work/raw.img" "$work/image.gz" >/dev/null 2>&1
expected=$(md5sum < "$work/raw.img" | cut -d' ' -f1)
rm -f "$work/raw.img"
fallocate -l "$bytes" "$work/drive.img" 2>/dev/null || truncate -s "$bytes" "$work/drive.img"

now() { date +%s.%N; }

engine=$("$tool" write "$work/image.gz" "$work/drive.img" 2>/dev/null)

t0=$(now)
zcat "$work/image.gz" | dd of="$work/drive.img" bs=4M oflag=direct iflag=fullblock conv=notrunc status=none
got=$(dd if="$work/drive.img" bs=4M iflag=direct status=none | md5sum | cut -d' ' -f1)
t1=$(now)
shell=$(awk "BEGIN{print $t1 - $t0}")
[ "$got" = "$expected" ] || { echo "shell pipeline wrote different bytes" >&2; exit 1; }

bmap=""
if command -v bmaptool >/dev/null 2>&1; then
  t0=$(now)
  bmaptool -q copy --nobmap "$work/image.gz" "$work/drive.img"
  t1=$(now)
  bmap=$(awk "BEGIN{print $t1 - $t0}")
fi

printf 'image: %s MiB (gzip %s bytes)\n' "$size_mib" "$(stat -c %s "$work/image.gz")"
printf 'engine (write + read-back MD5):       %8.2f s\n' "$engine"
printf 'zcat|dd oflag=direct; dd|md5sum:      %8.2f s   ratio engine/shell    %.2f\n' "$shell" \
  "$(awk "BEGIN{print $engine / $shell}")"
if [ -n "$bmap" ]; then
  printf 'bmaptool copy --nobmap:               %8.2f s   ratio engine/bmaptool %.2f\n' "$bmap" \
    "$(awk "BEGIN{print $engine / $bmap}")"
fi
