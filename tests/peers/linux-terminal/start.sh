#!/bin/sh
# Starts the stand-in Linux terminal: an OpenSSH sshd in a root of its own.
#
#   start.sh <fixture folder>
#
# Run inside fresh user, mount, PID, UTS and IPC namespaces (unshare -U -m -p
# -u -i --fork --kill-child --propagation private), as the first process of
# its PID namespace with SIGKILL as its parent-death signal (set again by
# setpriv --pdeathsig: the exec that gives root its capabilities in the new
# user namespace clears the one unshare set), whose user namespace maps
# every user to itself: root of the terminal owns what root owns, but holds no
# capability outside its namespaces (it cannot set the clock, load modules,
# reboot, reach raw devices or change the host's network), every mount made
# here is private to the terminal and every process of the terminal ends with
# it. sshd then runs without the capabilities that could still reach the
# host or undo the mounts made here (no CAP_SYS_ADMIN, so the read-only
# mounts stay read-only).
#
# The fixture folder holds:
#   config/ mnt/ pkg/ tmp/   the terminal's /config, /mnt, /pkg and /tmp
#   home/                    root's home folder on the terminal
#   bin/                     the recording commands
#   tools                    the host programs the terminal may run besides
#                            them (its allowlist: one name a line)
#   etc/                     laid over the host's /etc (ld.so.preload)
#   refuse.so                the refusal recorder every program loads
#   peer/                    sshd_config, host key, authorized keys, password
#                            hash, the records (the terminal's /peer);
#                            peer/profile, when present, is the terminal's
#                            /etc/profile
#   root/                    empty; the terminal's root is mounted here
# The terminal's command folders (/usr/bin, /usr/sbin and so /bin, /sbin,
# /usr/local/bin, /usr/local/sbin) hold only the recording commands and the
# allowlisted programs: any other command is not found (127). Host folders
# are seen read-only; /dev holds only a few harmless devices, its own
# terminals (devpts) and an empty /dev/shm; /proc is the terminal's own, with
# its kernel settings read-only. Nothing run on the terminal can write to the
# host outside the fixture folder.
set -eu

F=$1
R=$F/root
P=$F/peer

mount --make-rprivate /
mount -t tmpfs -o mode=0755 harbix-terminal "$R"

# Merged-/usr links (bin -> usr/bin, ...) as the host has them; /bin and
# /sbin are such links on the terminal in any case (its command folders).
for e in bin sbin lib lib32 lib64 libx32; do
  if [ -L "/$e" ]; then ln -s "$(readlink "/$e")" "$R/$e"; fi
done
for e in bin sbin; do
  [ -L "$R/$e" ] || ln -s "usr/$e" "$R/$e"
done

# Host folders, read-only with everything mounted below them (a user
# namespace may not hide those mounts); rofile binds one file read-only
# (following a symbolic link). Each program started here costs more than its
# mount: a bind and its read-only remount are one mount command, and a mount
# below that is read-only already (a copy keeps its flags) is left as it is.
robind() {
  mount -o rbind,ro "$1" "$2"
  awk -v p="$2" 'index($5, p "/") == 1 && $6 !~ /(^|,)ro(,|$)/ { print $5 }' /proc/self/mountinfo |
    while read -r m; do mount -o remount,bind,ro "$m"; done
}
rofile() {
  mount -o bind,ro "$1" "$2"
}
# /etc is the host's with the fixture's etc/ laid over it (its ld.so.preload,
# naming the refusal recorder every program of the terminal loads).
mkdir "$R/etc"
mount -t overlay harbix-etc -o "lowerdir=$F/etc:/etc" "$R/etc"
for d in var opt; do
  [ -d "/$d" ] || continue
  mkdir "$R/$d"
  robind "/$d" "$R/$d"
done

# /usr without its command folders (libraries, shared data, helpers).
mkdir "$R/usr"
for e in /usr/* /usr/.[!.]*; do
  [ -e "$e" ] || [ -L "$e" ] || continue
  name=${e##*/}
  case $name in bin | sbin | local | games) continue ;; esac
  if [ -L "$e" ]; then
    ln -s "$(readlink "$e")" "$R/usr/$name"
  elif [ -d "$e" ]; then
    mkdir "$R/usr/$name"
    robind "$e" "$R/usr/$name"
  fi
done
if [ ! -d "$R/lib" ] && [ -d /lib ] && [ ! -L /lib ]; then
  for d in lib lib32 lib64 libx32; do
    [ -d "/$d" ] && [ ! -L "/$d" ] || continue
    mkdir "$R/$d"
    robind "/$d" "$R/$d"
  done
fi

# The command folders: the allowlisted host programs, each bound read-only
# from the host under its own name, and the recording commands bound over
# any of the same name. /usr/bin and /usr/sbin both show them; /usr/local/sbin
# (first on root's PATH) holds the recording commands alone.
C=$R/run/harbix-commands
mkdir -p "$R/run" "$R/usr/local/bin" "$R/usr/local/sbin" "$R/usr/bin" "$R/usr/sbin"
mount -t tmpfs -o mode=0755 harbix-run "$R/run"
mkdir -m 0755 "$R/run/sshd" "$C"
mount -t tmpfs -o mode=0755 harbix-commands "$C"
while read -r name rest; do
  case $name in '' | '#'*) continue ;; esac
  for d in /usr/bin /usr/sbin /bin /sbin; do
    if [ -e "$d/$name" ]; then
      : > "$C/$name"
      rofile "$d/$name" "$C/$name"
      break
    fi
  done
done < "$F/tools"
for cmd in "$F"/bin/*; do
  [ -e "$cmd" ] || continue
  name=${cmd##*/}
  [ -e "$C/$name" ] || : > "$C/$name"
  rofile "$cmd" "$C/$name"
done
for d in usr/bin usr/sbin; do
  robind "$C" "$R/$d"
done
robind "$F/bin" "$R/usr/local/sbin"
umount -l "$C"
rmdir "$C"

# A minimal /dev: the harmless character devices of the host, the
# terminal's own pseudo-terminals, an empty /dev/shm.
mkdir "$R/dev"
mount -t tmpfs -o mode=0755,nosuid harbix-dev "$R/dev"
for n in null zero full random urandom tty; do
  [ -c "/dev/$n" ] || continue
  : > "$R/dev/$n"
  mount --bind "/dev/$n" "$R/dev/$n"
done
mkdir "$R/dev/pts" "$R/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$R/dev/pts"
ln -s pts/ptmx "$R/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev harbix-shm "$R/dev/shm"
ln -s /proc/self/fd "$R/dev/fd"
ln -s /proc/self/fd/0 "$R/dev/stdin"
ln -s /proc/self/fd/1 "$R/dev/stdout"
ln -s /proc/self/fd/2 "$R/dev/stderr"

# The terminal's own /proc (its PID namespace), with the kernel's settings
# and triggers read-only; the host's /sys read-only, without what is
# mounted below it.
mkdir "$R/proc" "$R/sys"
mount -t proc proc "$R/proc"
for e in sys sysrq-trigger bus fs irq; do
  if [ -d "$R/proc/$e" ]; then
    robind "$R/proc/$e" "$R/proc/$e"
  elif [ -e "$R/proc/$e" ]; then
    rofile "$R/proc/$e" "$R/proc/$e"
  fi
done
robind /sys "$R/sys"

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

# The terminal's root becomes the root of its mount namespace: the host's
# tree is no longer reachable from it. The tool that drops the capabilities
# is bound where sshd's start can reach it.
mkdir "$R/.host" "$R/run/harbix"
: > "$R/run/harbix/setpriv"
rofile "$(readlink -f "$(command -v setpriv)")" "$R/run/harbix/setpriv"
: > "$R/run/harbix/refuse.so"
rofile "$F/refuse.so" "$R/run/harbix/refuse.so"
umount_tool=$(command -v umount)
cd "$R"
pivot_root . .host
cd /
"/.host$umount_tool" -l /.host
rmdir /.host

exec /run/harbix/setpriv \
  --bounding-set -sys_admin,-sys_time,-sys_boot,-sys_module,-sys_rawio,-net_admin,-mknod,-sys_ptrace,-syslog,-mac_admin,-mac_override,-sys_resource,-sys_pacct,-sys_nice,-lease,-wake_alarm,-block_suspend,-perfmon,-bpf,-checkpoint_restore,-setfcap,-linux_immutable,-ipc_lock,-net_raw,-net_broadcast,-audit_control,-audit_read \
  --inh-caps=-all \
  /usr/sbin/sshd -D -e -f /peer/sshd_config
