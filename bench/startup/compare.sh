#!/bin/sh
# How long the console takes to start, three ways, each timed with the
# console's two SSH keys to convert (their converted forms removed before
# every run, as every start converted them before a start kept them) and
# with nothing to convert (the forms in place from an earlier start):
#   usage   Harbix -?, to its end
#   batch   Harbix -WolTerminals -Terminals Bench, to its end (one terminal
#           of the fleet map, its magic packet sent to 127.0.0.1 port 9)
#   window  Harbix, until its main window is mapped (on an Xvfb display of
#           the bench's own, xvfb-run), then closed with SIGTERM
# Each figure is the median of R runs (default 5), in seconds.
# usage: bench/startup/compare.sh [R]
# Needs `make bench` first (or BENCH_BUILD_DIR naming a build folder),
# xvfb-run and xwininfo (xvfb, x11-utils). HARBIX=<program> times another
# build of the program with the same settings store.
set -eu
command -v xvfb-run >/dev/null 2>&1 && command -v xwininfo >/dev/null 2>&1 ||
  { echo "xvfb-run and xwininfo are missing (Debian packages xvfb, x11-utils)" >&2; exit 1; }
# The whole bench runs beside a display of its own, for the window runs.
if [ -z "${BENCH_STARTUP_DISPLAY:-}" ]; then
  BENCH_STARTUP_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" "$@"
fi
display=$DISPLAY
runs=${1:-5}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build/bench}
case $build in /*) ;; *) build=$root/$build ;; esac
program=${HARBIX:-$build/console/app/Harbix}
reg=$build/platform/harbix-reg
[ -x "$program" ] && [ -x "$reg" ] || { echo "build it first: make bench" >&2; exit 1; }

# A user of its own: home, data, settings store and temporary folder.
work=$(mktemp -d /tmp/harbix-startup-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/home" "$work/config" "$work/data" "$work/cache" "$work/temp" "$work/registry"
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache"
export TEMP="$work/temp" HARBIX_REGISTRY_DIR="$work/registry" LC_ALL=C
export HARBIX_WOL_TARGET=127.0.0.1:9 HARBIX_DISCOVER_TARGET=127.0.0.1:9
unset HARBIX_MODE DISPLAY WAYLAND_DISPLAY
map='HKCU\Software\Trevalo\Harbix\HarbixClient\ConfigMap\Hall\00:11:22:33:44:01'
"$reg" add "$map" /v TerminalTitle /d Bench /f >/dev/null
"$reg" add "$map" /v TerminalIPAddr /d 127.0.0.1 /f >/dev/null
"$reg" add "$map" /v TerminalIPNetmask /d 255.0.0.0 /f >/dev/null
"$reg" add "$map" /v TerminalPort /t REG_DWORD /d 22 /f >/dev/null
"$reg" add "$map" /v TerminalType /t REG_DWORD /d 6 /f >/dev/null

title="Harbix - QelTerm configuration"

now() { date +%s.%N; }
# Removes the converted forms of the console's keys (and their record).
unconvert() { rm -f "$TEMP/HarbixWorkDir/_xpk" "$TEMP/HarbixWorkDir/_xpk2" "$TEMP/HarbixWorkDir"/_xpk*.ppk*; }
# Seconds of one run of `what` (usage, batch, window).
once() {
  case $1 in
    usage | batch)
      if [ "$1" = usage ]; then set -- -?; else set -- -WolTerminals -Terminals Bench; fi
      t0=$(now)
      "$program" "$@" >/dev/null 2>&1 || { echo "'$program $*' failed" >&2; exit 1; }
      t1=$(now)
      ;;
    window)
      t0=$(now)
      DISPLAY=$display "$program" >"$work/window.out" 2>&1 &
      pid=$!
      until DISPLAY=$display xwininfo -name "$title" 2>/dev/null | grep -q 'Map State: IsViewable'; do
        kill -0 "$pid" 2>/dev/null || {
          echo "the window run ended before its window mapped:" >&2
          cat "$work/window.out" >&2
          exit 1
        }
        sleep 0.01
      done
      t1=$(now)
      kill -TERM "$pid"
      wait "$pid" || true
      ;;
  esac
  awk "BEGIN{printf \"%.3f\n\", $t1 - $t0}"
}
# The median of `runs` runs of `what`; with "convert", the keys' converted
# forms are removed before each.
median() {
  : >"$work/times"
  n=0
  while [ $n -lt "$runs" ]; do
    [ "$2" = convert ] && unconvert
    once "$1" >>"$work/times"
    n=$((n + 1))
  done
  sort -n "$work/times" | awk '{t[NR] = $1} END {printf "%.3f", NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2}'
}

# A first start makes the keys of this installation.
once batch >/dev/null
echo "console start-up on $(nproc) cores, $(date -u +%Y-%m-%dT%H:%MZ), median of $runs runs, seconds;" \
  "other work on the machine shows in the figures"
echo "program: $program"
printf '%-8s %16s %18s %8s\n' "start" "keys to convert" "nothing to convert" "ratio"
for what in usage batch window; do
  before=$(median "$what" convert)
  after=$(median "$what" kept)
  printf '%-8s %16s %18s %8s\n' "$what" "$before" "$after" "$(awk "BEGIN{printf \"%.1f\", $before / $after}")"
done
