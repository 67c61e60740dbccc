# Given to every bash of the terminal by its gate: a command the terminal does
# not have is recorded in /peer/refused.log, one name a line, and fails with
# 127 as before.
command_not_found_handle() {
  printf '%s\n' "$1" >> /peer/refused.log
  printf 'bash: %s: command not found\n' "$1" >&2
  return 127
}
