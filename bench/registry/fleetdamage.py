#!/usr/bin/env python3
"""The registry store under damage, at the size where every table and index
has an interior page: a fleet map of N terminals in 100 groups (default
1,000) made by `fleetmap_save` (bench/fleet), placed as a machine store
(HKEY_LOCAL_MACHINE.db, folder 0755, file 0644, owned by root) so that the
user 65534 reads the very file the owner reads. Then one damage at a time,
each on a fresh copy of the store file:
  - the cell count of pages (bytes 3 and 4 of the page header) of every
    b-tree: each interior page and up to --leaves leaf pages of each;
  - single bits flipped at random places in the used part of the pages of
    the index of keys (--flips) and of the two indexes of values.
On each damaged copy, as the owner (root) and as the user 65534, each read
a fresh process: the listing of the whole map (`harbix-reg query MAP /s`)
and the listings of four groups (`harbix-reg query GROUP`); then, by the
owner, each on a fresh copy: a value added to a group, a terminal key added
under it, a value of one of its terminals deleted. Counted:
  - reads that ended 0 with keys or values missing or wrong;
  - writes that succeeded where a listing (the map's or the group's, by the
    owner) said the store is damaged;
  - reads on which the owner and 65534 disagree (exit status or output);
  - writes that failed but changed the file.
Run as root (the reads of the user 65534 need it).

usage: bench/registry/fleetdamage.py HARBIX_REG FLEETMAP_SAVE [--terminals N]
                                     [--seed N] [--flips N] [--leaves N]
                                     [--jobs N]
"""
import argparse
import os
import random
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from damage import damaged_copy, random_flips, report, run_trials, store_image  # noqa: E402

FILE = "HKEY_LOCAL_MACHINE.db"
MAP = "HKLM\\Software\\Trevalo\\Harbix\\HarbixClient\\ConfigMap"
GROUPS = ["Group 1", "Group 34", "Group 67", "Group 100"]
DAMAGED = "ERROR: The registry store is damaged."
OTHER = 65534


def mac(index):
    return "00:1A:%02X:%02X:%02X:%02X" % ((index >> 24) & 255, (index >> 16) & 255, (index >> 8) & 255, index & 255)


def run(tool, store, args, other=False):
    env = dict(os.environ, HARBIX_REGISTRY_DIR=store, HOME=store)
    extra = {"user": OTHER, "group": OTHER, "extra_groups": []} if other else {}
    p = subprocess.run([tool] + args, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=300,
                       cwd="/", **extra)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def store_bytes(store):
    out = {}
    for f in (FILE, FILE + "-wal"):
        try:
            with open(os.path.join(store, f), "rb") as fh:
                out[f] = fh.read()
        except FileNotFoundError:
            out[f] = b""
    return out


def reads():
    return [("map /s", ["query", MAP, "/s"])] + [(g, ["query", MAP + "\\" + g]) for g in GROUPS]


def writes():
    g = MAP + "\\" + GROUPS[1]
    return [("add value", ["add", g, "/v", "Added", "/d", "1", "/f"]),
            ("add terminal key", ["add", g + "\\00:1A:00:00:FF:FF"]),
            ("delete value", ["delete", g + "\\" + mac(33), "/v", "TerminalTitle", "/f"])]


def trial(args, base, damage, expected, workdir):
    label, offset, mask = damage
    res = {"damage": label, "reads_ok": 0, "reads_damaged": 0, "reads_other": 0, "reads_silent_missing": 0,
           "disagreements": 0, "writes_ok": 0, "writes_ok_on_damaged": 0, "writes_refused": 0,
           "writes_failed_changed": 0, "notes": []}

    def fresh(tag):
        return damaged_copy(base, os.path.join(workdir, tag), FILE, offset, mask)

    store = fresh("read")
    said_damaged = False
    for what, argv in reads():
        seen = {}
        for other in (False, True):
            rc, out, err = run(args.tool, store, argv, other)
            seen[other] = (rc, out)
            if rc == 0 and out == expected[what]:
                res["reads_ok"] += 1
            elif rc == 0:
                res["reads_silent_missing"] += 1
                res["notes"].append("%s%s ends 0 with %d of %d lines" %
                                    (what, " (65534)" if other else "", len(set(out.splitlines()) &
                                                                          set(expected[what].splitlines())),
                                     len(expected[what].splitlines())))
            elif DAMAGED in err:
                res["reads_damaged"] += 1
                if not other:
                    said_damaged = True
            else:
                res["reads_other"] += 1
                res["notes"].append("%s%s ends %d: %s" % (what, " (65534)" if other else "", rc, err.strip()[:80]))
        if seen[False] != seen[True]:
            res["disagreements"] += 1
            res["notes"].append("%s: owner %d, 65534 %d" % (what, seen[False][0], seen[True][0]))
    before = store_bytes(store)
    shutil.rmtree(store, ignore_errors=True)
    for what, argv in writes():
        store = fresh("write")
        rc, out, err = run(args.tool, store, argv)
        changed = store_bytes(store) != before
        shutil.rmtree(store, ignore_errors=True)
        if rc != 0:
            res["writes_refused"] += 1
            if changed:
                res["writes_failed_changed"] += 1
                res["notes"].append("%s failed (%s) but changed the file" % (what, err.strip()[:60]))
            continue
        res["writes_ok"] += 1
        if said_damaged:
            res["writes_ok_on_damaged"] += 1
            res["notes"].append("%s succeeded; a listing said damaged" % what)
    return res


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("maker")
    ap.add_argument("--terminals", type=int, default=1000)
    ap.add_argument("--seed", type=int, default=115)
    ap.add_argument("--flips", type=int, default=62, help="random flips in the index of keys")
    ap.add_argument("--leaves", type=int, default=4, help="leaf pages of each b-tree whose cell count is flipped")
    ap.add_argument("--jobs", type=int, default=3)
    args = ap.parse_args()
    if os.geteuid() != 0:
        sys.exit("run as root: the reads of the user 65534 need it")
    work = tempfile.mkdtemp(prefix="fleetdamage-", dir="/tmp")
    os.chmod(work, 0o755)
    tooldir = os.path.join(work, "tool")
    os.makedirs(tooldir)
    os.chmod(tooldir, 0o755)
    args.tool = shutil.copy(os.path.abspath(args.tool), tooldir)
    os.chmod(args.tool, 0o755)
    made = os.path.join(work, "made")
    os.makedirs(made, mode=0o700)
    p = subprocess.run([os.path.abspath(args.maker), str(args.terminals)],
                       env=dict(os.environ, HARBIX_REGISTRY_DIR=made), capture_output=True)
    if p.returncode != 0:
        sys.exit("making the map failed: " + p.stderr.decode())
    base = os.path.join(work, "base")
    os.makedirs(base)
    os.chmod(base, 0o755)
    # The user's store placed as the machine store, written back into its
    # file; the owner's first opening syncs its secret marks into it.
    db = sqlite3.connect(os.path.join(made, "HKEY_CURRENT_USER.db"))
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
    shutil.copy(os.path.join(made, "HKEY_CURRENT_USER.db"), os.path.join(base, FILE))
    os.chmod(os.path.join(base, FILE), 0o644)
    run(args.tool, base, ["query", "HKLM\\Software"])
    db = sqlite3.connect(os.path.join(base, FILE))
    db.execute("PRAGMA wal_checkpoint(TRUNCATE)")
    db.close()
    for f in os.listdir(base):
        if f.endswith("-wal") or f.endswith("-shm"):
            os.remove(os.path.join(base, f))
    expected = {}
    for what, argv in reads():
        rc, out, err = run(args.tool, base, argv)
        if rc != 0:
            sys.exit("the whole store does not read: %s %s" % (what, err))
        expected[what] = out
    pages, image, size = store_image(os.path.join(base, FILE))
    rnd = random.Random(args.seed)
    damages = []
    for tree in ("keys", "sqlite_autoindex_keys_1", "vals", "sqlite_autoindex_vals_1", "vals_by_key"):
        interior = [p for p, k in pages.get(tree, []) if k == "internal"]
        leaves = [p for p, k in pages.get(tree, []) if k == "leaf"]
        chosen = interior + rnd.sample(leaves, min(args.leaves, len(leaves)))
        for page in chosen:
            h = (page - 1) * size + (100 if page == 1 else 0)
            kind = "interior" if page in interior else "leaf"
            for byte in (3, 4):
                for mask in (0x01,) if byte == 3 else (0x01, 0x04):
                    damages.append(("cell count of %s %s %d, byte %d ^0x%02x" % (tree, kind, page, byte, mask),
                                    h + byte, mask))
    for tree, count in (("sqlite_autoindex_keys_1", args.flips), ("sqlite_autoindex_vals_1", args.flips // 2),
                        ("vals_by_key", args.flips // 2)):
        damages += random_flips(image, size, pages, tree, count, rnd)
    print("store: %d pages of %d bytes; %s" % (len(image) // size, size, ", ".join(
        "%s %d (%d interior)" % (t, len(p), sum(1 for _, k in p if k == "internal")) for t, p in sorted(pages.items()))),
        flush=True)
    print("damages: %d" % len(damages), flush=True)

    results = run_trials(damages, work, args.jobs, lambda d, wd: trial(args, base, d, expected, wd))
    shutil.rmtree(work, ignore_errors=True)
    report(results)


if __name__ == "__main__":
    main()
