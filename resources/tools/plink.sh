#!/bin/sh
# SSH command-line client of the console: PuTTY's plink from putty-tools.
exec /usr/bin/plink "$@"
