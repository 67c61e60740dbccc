#!/bin/sh
# Remote execution on Windows hosts has no tool on this system.
echo "PsExec is not available on this system: remote execution on Windows terminals is not supported." >&2
exit 1
