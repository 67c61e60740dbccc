#!/bin/sh
# SSH agent of the console: PuTTY's pageant from the putty package.
if [ -x /usr/bin/pageant ]; then
  exec /usr/bin/pageant "$@"
fi
echo "The SSH agent (pageant) is not installed: install the Debian package putty." >&2
exit 127
