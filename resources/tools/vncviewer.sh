#!/bin/sh
# VNC viewer of the console: TigerVNC's viewer from tigervnc-viewer.
#
# The console starts it as
#     vncviewer.sh /config "<session file>"
# with the session file it has just written ([connection] host, port,
# proxyhost, proxyport, password; [options] shared, viewonly, fullscreen).
# The file holds the encoded password: it is opened and removed at once,
# before anything else, and the password's 8 bytes reach the viewer through
# a pipe (-passwd /dev/fd/3), never through a file left on disk. Any other
# arguments go to the viewer unchanged.
#
# TigerVNC has no VNC proxy or repeater connection: the console puts its own
# relay on 127.0.0.1 in front of the repeater and names the relay here. A
# session that still asks for a proxy is refused with a message, not
# connected some other way.
#
# HARBIX_VNC_VIEWER names another viewer program (tests use it).
set -u

say() { printf 'vncviewer: %s\n' "$*" >&2; }

viewer=${HARBIX_VNC_VIEWER:-}
if [ -z "$viewer" ]; then
  for candidate in /usr/bin/xtigervncviewer /usr/bin/vncviewer; do
    if [ -x "$candidate" ]; then
      viewer=$candidate
      break
    fi
  done
fi

if [ "$#" -ne 2 ] || [ "$1" != "/config" ]; then
  if [ -z "$viewer" ]; then
    say "no VNC viewer found (package tigervnc-viewer)"
    exit 127
  fi
  exec "$viewer" "$@"
fi

session=$2
if [ -L "$session" ] || [ ! -f "$session" ]; then
  say "no session file '$session'"
  exit 2
fi
# Read from the open file after its name is gone.
exec 4<"$session" || exit 2
rm -f -- "$session"

cr=$(printf '\r')
section=
host=
port=5900
proxy=
proxyhost=
proxyport=
password=
shared=0
viewonly=0
fullscreen=0
while IFS= read -r line <&4 || [ -n "$line" ]; do
  line=${line%"$cr"}
  case $line in
    \[*\]) section=$line; continue ;;
  esac
  key=${line%%=*}
  value=${line#*=}
  [ "$key" = "$line" ] && continue
  case $section in
    "[connection]")
      case $key in
        host) host=$value ;;
        port) port=$value ;;
        proxyhost) proxy=1; proxyhost=$value ;;
        proxyport) proxy=1; proxyport=$value ;;
        password) password=$value ;;
      esac
      ;;
    "[options]")
      case $key in
        shared) shared=$value ;;
        viewonly) viewonly=$value ;;
        fullscreen) fullscreen=$value ;;
        UseProxy) [ "$value" = 1 ] && proxy=1 ;;
      esac
      ;;
  esac
done
exec 4<&-

if [ -n "$proxy" ]; then
  say "the session asks for the VNC proxy or gateway '$proxyhost:$proxyport'; the TigerVNC viewer cannot connect through it, nothing started"
  exit 3
fi
case $host in
  "" | -* | *[!A-Za-z0-9._-]*)
    say "invalid host '$host' in the session file"
    exit 2
    ;;
esac
case $port in
  "" | *[!0-9]*)
    say "invalid port '$port' in the session file"
    exit 2
    ;;
esac
if [ -z "$viewer" ]; then
  say "no VNC viewer found (package tigervnc-viewer)"
  exit 127
fi

set -- "$host::$port"
[ "$shared" = 1 ] && set -- -Shared "$@"
[ "$viewonly" = 1 ] && set -- -ViewOnly "$@"
[ "$fullscreen" = 1 ] && set -- -FullScreen "$@"

if [ -z "$password" ]; then
  exec "$viewer" "$@"
fi
case $password in
  ???????????????? ) ;;
  *) password=x ;;
esac
case $password in
  *[!0-9A-Fa-f]*)
    say "invalid password in the session file"
    exit 2
    ;;
esac

# The 8 bytes as octal escapes of printf (a shell builtin: no byte of the
# password appears in a process's arguments).
escapes=
rest=$password
while [ -n "$rest" ]; do
  pair=${rest%"${rest#??}"}
  rest=${rest#??}
  escapes="$escapes$(printf '\\%03o' "0x$pair")"
done
unset password pair rest
printf "$escapes" | "$viewer" -passwd /dev/fd/3 "$@" 3<&0 </dev/null
