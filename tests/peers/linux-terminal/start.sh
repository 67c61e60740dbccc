#!/bin/sh
# Starts the stand-in Linux terminal: an OpenSSH sshd in a root of its own.
#
#   start.sh <fixture folder>
#
# Run inside fresh mount and PID namespaces (unshare -m -p --fork
# --kill-child --propagation private), so that every mount made here is
# private to the terminal and every process of the terminal ends with it.
#
# The fixture folder holds:
#   config/ mnt/ pkg/ tmp/   the terminal's /config, /mnt, /pkg and /tmp
#   home/                    root's home folder on the terminal
#   bin/                     the recording commands, first on root's PATH and
#                            in place of the real programs of the same name
#   peer/                    sshd_config, host key, authorized keys, password
#                            hash, the command record (the terminal's /peer);
#                            peer/profile, when present, is the terminal's
#                            /etc/profile
#   root/                    empty; the terminal's root is mounted here
# Host folders are seen read-only; nothing run on the terminal can write to
# the host outside the fixture folder.
set -eu

F=$1
R=$F/root
P=$F/peer

mount --make-rprivate /
mount -t tmpfs -o mode=0755 harbix-terminal "$R"

# Merged-/usr links (bin -> usr/bin, ...) as the host has them.
for e in bin sbin lib lib32 lib64 libx32; do
  if [ -L "/$e" ]; then ln -s "$(readlink "/$e")" "$R/$e"; fi
done

# Host folders, read-only.
for d in usr etc var opt; do
  [ -d "/$d" ] || continue
  mkdir "$R/$d"
  mount --bind "/$d" "$R/$d"
  mount -o remount,bind,ro "$R/$d"
done

mkdir "$R/dev" "$R/proc" "$R/sys" "$R/run"
mount --rbind /dev "$R/dev"
mount -t proc proc "$R/proc"
mount --rbind /sys "$R/sys"
mount -o remount,bind,ro "$R/sys" 2>/dev/null || true
mount -t tmpfs -o mode=0755 harbix-run "$R/run"
mkdir -m 0755 "$R/run/sshd"

# The terminal's own folders.
for d in config mnt pkg tmp peer; do
  mkdir "$R/$d"
done
mount --bind "$F/config" "$R/config"
mount --bind "$F/mnt" "$R/mnt"
mount --bind "$F/pkg" "$R/pkg"
mount --bind "$F/tmp" "$R/tmp"
mount --bind "$P" "$R/peer"
mkdir "$R/root"
mount --bind "$F/home" "$R/root"

# Root's password exists only on the terminal: a copy of the shadow file
# whose root entry carries the fixture's hash.
hash=$(cat "$P/root.hash")
sed "s|^root:[^:]*:|root:$hash:|" /etc/shadow > "$P/shadow"
chmod 0600 "$P/shadow"
mount --bind "$P/shadow" "$R/etc/shadow"

# The terminal's own /etc/profile (its environment: ZAZOD, MODEL, ...).
if [ -f "$P/profile" ] && [ -f "$R/etc/profile" ]; then
  mount --bind "$P/profile" "$R/etc/profile"
fi

# The recording commands: first on PATH (/usr/local/sbin leads root's PATH)
# and in place of every real program of the same name, also one called by
# its full path (/usr/sbin/reboot) or one the host lacks (a terminal's own
# programs): /usr/bin and /usr/sbin are read-only overlays with the commands
# as their upper layer when the kernel allows it, else each command is bound
# over the real program. A real program that is a symbolic link (merged
# /usr: /usr/sbin/reboot -> /bin/systemctl) is never bound over: the bind
# would follow the link to a host path.
mount --bind "$F/bin" "$R/usr/local/sbin"
dirs="usr/local/bin"
for d in usr/bin usr/sbin; do
  if ! mount -t overlay "harbix-${d#usr/}" -o "lowerdir=$F/bin:/$d" "$R/$d" 2>/dev/null; then
    dirs="$dirs $d"
  fi
done
for cmd in "$F"/bin/*; do
  name=${cmd##*/}
  for d in $dirs; do
    if [ -e "$R/$d/$name" ] && [ ! -d "$R/$d/$name" ] && [ ! -L "$R/$d/$name" ]; then
      mount --bind "$cmd" "$R/$d/$name"
    fi
  done
done

exec chroot "$R" /usr/sbin/sshd -D -e -f /peer/sshd_config
