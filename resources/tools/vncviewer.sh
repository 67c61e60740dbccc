#!/bin/sh
# VNC viewer of the console: TigerVNC's viewer from tigervnc-viewer.
exec /usr/bin/xtigervncviewer "$@"
