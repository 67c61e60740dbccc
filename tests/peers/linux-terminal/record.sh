#!/bin/sh
# A terminal command as the stand-in terminal knows it: records its name and
# arguments (one line, fields separated by tabs) in /peer/commands.log, then
# answers from /peer/replies:
#   <name>@<last argument's base name>.out/.rc/.sleep when that set exists
#   (per-argument answers: "uname -r" reads uname@-r.*), else <name>.*;
#   .out is printed, .sleep holds the seconds it then stalls (a terminal that
#   stalls), .rc its exit code (0 when absent).
# With /peer/replies/<name>.drop it ends the SSH session serving it instead of
# exiting (a terminal going down: the client sees the channel end without an
# exit status); with <name>.droponce only one call does: the one after as
# many calls as the file says, which removes it. It never acts on anything else.
name=${0##*/}
{
  printf '%s' "$name"
  for a in "$@"; do printf '\t%s' "$a"; done
  printf '\n'
} >> /peer/commands.log
reply="/peer/replies/$name"
if [ $# -gt 0 ]; then
  eval "last=\${$#}"
  while [ "${last%/}" != "$last" ]; do last=${last%/}; done
  key=${last##*/}
  if [ -n "$key" ] && { [ -f "$reply@$key.out" ] || [ -f "$reply@$key.rc" ]; }; then reply="$reply@$key"; fi
fi
if [ -f "$reply.out" ]; then cat "$reply.out"; fi
drop=
if [ -f "/peer/replies/$name.drop" ]; then drop=1; fi
# .droponce holds how many calls still run first; the call that finds 0
# drops and removes the file.
once="/peer/replies/$name.droponce"
if [ -f "$once" ]; then
  left=$(cat "$once")
  if [ "${left:-0}" -gt 0 ]; then
    echo $((left - 1)) > "$once"
  elif rm "$once" 2>/dev/null; then
    drop=1
  fi
fi
if [ -n "$drop" ]; then
  # The nearest sshd above this command that is not the listener (the
  # terminal's first process) serves the session: end it, and so the
  # connection.
  pid=$$
  while [ "$pid" -gt 1 ]; do
    ppid=
    while read -r k v; do
      if [ "$k" = "PPid:" ]; then ppid=$v; fi
    done < "/proc/$pid/status"
    [ -n "$ppid" ] || break
    pid=$ppid
    [ "$pid" -gt 1 ] || break
    read -r comm < "/proc/$pid/comm" || break
    case $comm in
      sshd|sshd-session)
        kill -KILL "$pid"
        # And the shell that ran this command, which would otherwise go on
        # with the rest of its command line until it noticed. Only that
        # shell: a process group can hold other sessions' commands too.
        kill -KILL "$PPID"
        exit 0
        ;;
    esac
  done
  exit 0
fi
if [ -f "$reply.sleep" ]; then sleep "$(cat "$reply.sleep")"; fi
rc=0
if [ -f "$reply.rc" ]; then rc=$(cat "$reply.rc"); fi
exit "$rc"
