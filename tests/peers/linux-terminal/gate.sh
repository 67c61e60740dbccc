#!/bin/bash
# The terminal's gate (sshd's ForceCommand): every command a client asks the
# terminal to run passes here first. It is recorded, as sent, in
# /peer/sent.log (each followed by a NUL byte; a login shell without a
# command as "(shell)"), then run by this shell, root's: one shell per
# command, as on a terminal, not a second one started for it. A command name
# the terminal does not have is recorded in /peer/refused.log (refuse.bash,
# defined here and handed to every bash below as an exported function) and
# fails with 127.
. /peer/refuse.bash
export -f command_not_found_handle
if [ -n "${SSH_ORIGINAL_COMMAND+set}" ]; then
  printf '%s\0' "$SSH_ORIGINAL_COMMAND" >> /peer/sent.log
  eval "$SSH_ORIGINAL_COMMAND"
  exit
fi
printf '%s\0' "(shell)" >> /peer/sent.log
exec -a -bash /bin/bash
