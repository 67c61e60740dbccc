#!/bin/sh
# SCP client of the console: PuTTY's pscp from the putty-tools package.
exec /usr/bin/pscp "$@"
