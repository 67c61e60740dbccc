#!/bin/sh
# A terminal command as the stand-in terminal knows it: records its name and
# arguments (one line, fields separated by tabs) in /peer/commands.log, then
# prints /peer/replies/<name>.out when present, waits the seconds in
# /peer/replies/<name>.sleep when present (a terminal that stalls), and exits
# with the number in /peer/replies/<name>.rc (0 when absent). It never acts
# on anything else.
name=$(basename "$0")
{
  printf '%s' "$name"
  for a in "$@"; do printf '\t%s' "$a"; done
  printf '\n'
} >> /peer/commands.log
if [ -f "/peer/replies/$name.out" ]; then cat "/peer/replies/$name.out"; fi
if [ -f "/peer/replies/$name.sleep" ]; then sleep "$(cat "/peer/replies/$name.sleep")"; fi
rc=0
if [ -f "/peer/replies/$name.rc" ]; then rc=$(cat "/peer/replies/$name.rc"); fi
exit "$rc"
