#!/bin/sh
# Key tool of the console: "<tool>" "<key.ppk>" reads the PuTTY-form private
# key and writes it in OpenSSH form beside it, under the same name cut
# before its first ".ppk". Success is judged by that file alone.
if [ $# -ne 1 ]; then
  echo "usage: $0 <key.ppk>" >&2
  exit 2
fi
case "$1" in
  *.ppk*) ;;
  *) echo "$0: '$1' is not a .ppk key file" >&2; exit 2 ;;
esac
umask 077
exec /usr/bin/puttygen "$1" -O private-openssh -o "${1%%.ppk*}"
