#!/bin/sh
# SSH terminal window of the console: PuTTY from the putty package.
if [ -x /usr/bin/putty ]; then
  exec /usr/bin/putty "$@"
fi
echo "The SSH terminal window (putty) is not installed: install the Debian package putty." >&2
exit 127
