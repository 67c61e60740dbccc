#!/bin/sh
# Public-key and fingerprint tool of the console: "<tool>" "<key>" "<out>"
# writes "publickey|<public key line>" and "fingerprint|<fingerprint>" into
# the output file; exit code 0 on success.
if [ $# -ne 2 ]; then
  echo "usage: $0 <key file> <output file>" >&2
  exit 2
fi
pub=$(/usr/bin/puttygen "$1" -O public-openssh) || exit 1
fp=$(/usr/bin/puttygen "$1" -l) || exit 1
umask 077
printf 'publickey|%s\nfingerprint|%s\n' "$pub" "$fp" > "$2"
