#!/usr/bin/env python3
"""The registry store under damage: a store of 400 values made with the real
`harbix-reg add` (HKLM\\Software\\D\\K0..K3, 100 values each), then one damage
at a time, each on a fresh copy of the store file:
  - the cell count of each leaf page (bytes 3 and 4 of its header) of the
    values table and of each of its indexes, flipped;
  - single bits flipped at random places in the used part of the pages of
    the indexes of values (by key and name; by key), and of keys.
On each damaged copy every key is listed (`harbix-reg query KEY`), then, each
on a fresh copy again and by a fresh process: a value added to the key, one
deleted from it, and a sub-key added. Counted:
  - reads that ended 0 with values wrong or missing;
  - reads that showed a value with another value's data (whatever their end);
  - writes that succeeded where the key's read said the store is damaged;
  - writes that changed or deleted another value than the one they name
    (rows read from the values table itself, before and after);
  - writes that made a second key of a name the index of keys lost;
  - writes that failed but changed the file.

usage: bench/registry/damage.py HARBIX_REG [--maker HARBIX_REG] [--seed N]
                                [--flips N] [--jobs N] [--keep DIR]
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
from concurrent.futures import ThreadPoolExecutor

KEYS = 4
PER_KEY = 100
ROOT = "HKLM\\Software\\D"
FILE = "HKEY_LOCAL_MACHINE.db"
DAMAGED = "ERROR: The registry store is damaged."


def name_of(i):
    return "v%03d" % i


def data_of(k, i):
    return "data of K%d %s " % (k, name_of(i)) + "x" * 180


def run(tool, store, args):
    env = dict(os.environ, HARBIX_REGISTRY_DIR=store)
    p = subprocess.run([tool] + args, env=env, stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")


def make_store(tool, store):
    os.makedirs(store, mode=0o755)
    for i in range(PER_KEY):
        for k in range(KEYS):
            rc, out, err = run(tool, store, ["add", "%s\\K%d" % (ROOT, k), "/v", name_of(i), "/d", data_of(k, i), "/f"])
            if rc != 0:
                sys.exit("making the store failed: " + err)


def regname(a, b):
    a, b = a.upper(), b.upper()
    return (a > b) - (a < b)


def connect(path):
    db = sqlite3.connect("file:%s?mode=ro" % path, uri=True)
    db.create_collation("REGNAME", regname)
    return db


def btree_pages(path):
    """{b-tree name: [(page number, 'leaf'|'internal')]}"""
    db = connect(path)
    out = {}
    for name, page, kind in db.execute("SELECT name, pageno, pagetype FROM dbstat ORDER BY pageno"):
        out.setdefault(name, []).append((page, kind))
    db.close()
    return out


def scan(store):
    """The rows of the values and keys tables, read from the tables
    themselves (no index); None when that read meets damage."""
    scratch = tempfile.mkdtemp(prefix="scan-", dir=os.path.dirname(store))
    try:
        for f in os.listdir(store):
            shutil.copy(os.path.join(store, f), scratch)
        db = connect(os.path.join(scratch, FILE))
        try:
            vals = {r[0]: r[1:] for r in db.execute("SELECT id, key, name, type, data FROM vals NOT INDEXED")}
            keys = {r[0]: r[1:] for r in db.execute("SELECT id, parent, name FROM keys NOT INDEXED")}
            return vals, keys
        except sqlite3.DatabaseError:
            return None
        finally:
            db.close()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def parse_listing(out):
    """[(name, data)] of the value lines of a query's output."""
    rows = []
    for line in out.splitlines():
        if not line.startswith("    "):
            continue
        parts = line[4:].split("    ", 2)
        if len(parts) == 3:
            rows.append((parts[0], parts[2]))
    return rows


def used_ranges(page, size, first):
    """The byte ranges of a b-tree page in use: header and cell pointers,
    and the cell content area."""
    h = 100 if first else 0
    kind = page[h]
    hdr = 8 if kind in (0x0A, 0x0D) else 12
    cells = struct.unpack(">H", page[h + 3:h + 5])[0]
    content = struct.unpack(">H", page[h + 5:h + 7])[0] or 65536
    return [(h, h + hdr + 2 * cells), (min(content, size), size)]


def store_image(path):
    """The b-trees of a store file (btree_pages), its bytes and its page size."""
    pages = btree_pages(path)
    with open(path, "rb") as fh:
        image = fh.read()
    size = struct.unpack(">H", image[16:18])[0]
    return pages, image, 65536 if size == 1 else size


def random_flips(image, size, pages, tree, count, rnd):
    """`count` damages of one bit each at random places in the used part of
    the pages of the b-tree `tree`: [(description, offset, mask)]."""
    damages = []
    tree_pages = [p for p, _ in pages.get(tree, [])]
    for _ in range(count):
        page = rnd.choice(tree_pages)
        start = (page - 1) * size
        spans = [(a, b) for a, b in used_ranges(image[start:start + size], size, page == 1) if b > a]
        at = rnd.randrange(sum(b - a for a, b in spans))
        for a, b in spans:
            if at < b - a:
                at += a
                break
            at -= b - a
        mask = 1 << rnd.randrange(8)
        damages.append(("%s page %d byte %d ^0x%02x" % (tree, page, at, mask), start + at, mask))
    return damages


def run_trials(damages, work, jobs, trial_of):
    """`trial_of(damage, folder)` for each damage, `jobs` at a time, each
    in a folder of its own below `work` (0755, removed after): the
    results in the order of the damages."""
    def one(i_d):
        i, d = i_d
        wd = os.path.join(work, "t%d" % i)
        os.makedirs(wd)
        os.chmod(wd, 0o755)
        try:
            return trial_of(d, wd)
        finally:
            shutil.rmtree(wd, ignore_errors=True)

    with ThreadPoolExecutor(max_workers=jobs) as pool:
        return list(pool.map(one, enumerate(damages)))


def report(results):
    """Prints each damage's notes, then the counts by kind of damage (the
    b-tree and what was damaged in it) and in all."""
    totals = {}
    kinds = {}
    for r in results:
        kind = r["damage"].split(" page")[0].split(" interior")[0].split(" leaf")[0]
        kinds.setdefault(kind, {"trials": 0})["trials"] += 1
        for key, v in r.items():
            if isinstance(v, int):
                totals[key] = totals.get(key, 0) + v
                kinds[kind][key] = kinds[kind].get(key, 0) + v
        for n in r["notes"]:
            print("%s: %s" % (r["damage"], n))
    print()
    for kind, t in sorted(kinds.items()):
        print("%s: %s" % (kind, ", ".join("%s %d" % (k, v) for k, v in sorted(t.items()))))
    print("total: %s" % ", ".join("%s %d" % (k, v) for k, v in sorted(totals.items())))


def files_of(store):
    out = {}
    for f in sorted(os.listdir(store)):
        with open(os.path.join(store, f), "rb") as fh:
            out[f] = fh.read()
    return out


def damaged_copy(base, store, file, offset, mask):
    """A copy of the store folder `base` at `store` (0755) whose store file
    `file` has the bits `mask` of its byte at `offset` flipped."""
    shutil.copytree(base, store)
    os.chmod(store, 0o755)
    with open(os.path.join(store, file), "r+b") as fh:
        fh.seek(offset)
        b = fh.read(1)[0]
        fh.seek(offset)
        fh.write(bytes([b ^ mask]))
    return store


def trial(args, base, damage, workdir):
    """One damage: the reads and writes on fresh copies; a dict of counts."""
    label, offset, mask = damage
    res = {"damage": label, "reads_ok": 0, "reads_damaged": 0, "reads_other": 0, "reads_silent_wrong": 0,
           "reads_wrong_data": 0, "writes_ok_on_damaged": 0, "writes_other_changed": 0,
           "writes_failed_changed": 0, "writes_ok": 0, "writes_second_key": 0, "writes_unknown": 0, "notes": []}

    def fresh(tag):
        return damaged_copy(base, os.path.join(workdir, tag), FILE, offset, mask)

    store = fresh("read")
    said_damaged = {}
    for k in range(KEYS):
        rc, out, err = run(args.tool, store, ["query", "%s\\K%d" % (ROOT, k)])
        rows = parse_listing(out)
        expected = [(name_of(i), data_of(k, i)) for i in range(PER_KEY)]
        wrong_data = [r for r in rows if r[0].startswith("v") and r[1] != dict(expected).get(r[0], r[1])]
        if wrong_data:
            res["reads_wrong_data"] += 1
            res["notes"].append("K%d read shows %s with %r (exit %d)" % (k, wrong_data[0][0], wrong_data[0][1][:22], rc))
        said_damaged[k] = rc != 0 and DAMAGED in err
        if rc == 0 and rows == expected:
            res["reads_ok"] += 1
        elif rc == 0:
            res["reads_silent_wrong"] += 1
            res["notes"].append("K%d read ends 0 with %d of %d values right" %
                                (k, len(set(rows) & set(expected)), PER_KEY))
        elif said_damaged[k]:
            res["reads_damaged"] += 1
        else:
            res["reads_other"] += 1
            res["notes"].append("K%d read ends %d: %s" % (k, rc, err.strip()[:80]))
    before_files = files_of(store)
    before = scan(store)
    shutil.rmtree(store, ignore_errors=True)

    writes = [("add value", lambda k: ["add", "%s\\K%d" % (ROOT, k), "/v", "new", "/d", "1", "/f"]),
              ("delete value", lambda k: ["delete", "%s\\K%d" % (ROOT, k), "/v", name_of(50), "/f"]),
              ("add sub-key", lambda k: ["add", "%s\\K%d\\Sub" % (ROOT, k)])]
    for k in range(KEYS):
        for what, argv in writes:
            store = fresh("write")
            rc, out, err = run(args.tool, store, argv(k))
            after_files = files_of(store)
            changed = after_files.get(FILE) != before_files.get(FILE) or \
                after_files.get(FILE + "-wal", b"") != before_files.get(FILE + "-wal", b"")
            after = scan(store) if changed else before
            shutil.rmtree(store, ignore_errors=True)
            if rc != 0:
                if changed:
                    res["writes_failed_changed"] += 1
                    res["notes"].append("K%d %s failed (%s) but changed the file" % (k, what, err.strip()[:60]))
                continue
            res["writes_ok"] += 1
            if said_damaged[k]:
                res["writes_ok_on_damaged"] += 1
                res["notes"].append("K%d %s succeeded; the key's read said damaged" % (k, what))
            if before is None or after is None:
                res["writes_unknown"] += 1
                continue
            bv, bk = before
            av, ak = after
            kid = [i for i, (p, n) in bk.items() if n.upper() == "K%d" % k]
            kid = kid[0] if kid else None
            removed = {i: v for i, v in bv.items() if i not in av}
            added = {i: v for i, v in av.items() if i not in bv}
            altered = {i for i in bv if i in av and bv[i] != av[i]}
            newkeys = {i: v for i, v in ak.items() if i not in bk}
            if any(n.upper() == "K%d" % k for p, n in newkeys.values()):
                # The index of keys lost the key: the write made it anew
                # beside it (no other value changed).
                res["writes_second_key"] += 1
                res["notes"].append("K%d %s made a second key of that name" % (k, what))
                continue
            if what == "add value":
                ok = not removed and not altered and len(added) == 1 and \
                    list(added.values())[0][:2] == (kid, "new")
            elif what == "delete value":
                ok = not added and not altered and len(removed) == 1 and \
                    list(removed.values())[0][:2] == (kid, name_of(50))
            else:
                ok = not added and not altered and not removed
            if not ok:
                res["writes_other_changed"] += 1
                res["notes"].append("K%d %s changed others: %d removed, %d added, %d altered" %
                                    (k, what, len(removed), len(added), len(altered)))
    return res


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("tool")
    ap.add_argument("--maker", help="the harbix-reg that makes the store (default: the tool)")
    ap.add_argument("--seed", type=int, default=106)
    ap.add_argument("--flips", type=int, default=150, help="random flips in each index of values")
    ap.add_argument("--jobs", type=int, default=3)
    ap.add_argument("--only", help="only the damages whose description holds this text")
    ap.add_argument("--keep", help="a folder for the store made (kept, and used again when there)")
    args = ap.parse_args()
    args.tool = os.path.abspath(args.tool)
    work = tempfile.mkdtemp(prefix="regdamage-")
    base = os.path.join(args.keep or work, "base")
    if not os.path.exists(os.path.join(base, FILE)):
        make_store(os.path.abspath(args.maker or args.tool), base)
    pages, image, size = store_image(os.path.join(base, FILE))
    rnd = random.Random(args.seed)
    damages = []
    for tree in ("vals", "sqlite_autoindex_vals_1", "vals_by_key"):
        for page, kind in pages.get(tree, []):
            if kind != "leaf":
                continue
            h = (page - 1) * size + (100 if page == 1 else 0)
            for byte in (3, 4):
                for mask in (0x01, 0x80) if byte == 3 else (0x01, 0x02, 0x04, 0x10):
                    damages.append(("cell count of %s leaf %d, byte %d ^0x%02x" % (tree, page, byte, mask),
                                    h + byte, mask))
    for tree, count in (("sqlite_autoindex_vals_1", args.flips), ("vals_by_key", args.flips * 2 // 3),
                        ("sqlite_autoindex_keys_1", args.flips // 3)):
        damages += random_flips(image, size, pages, tree, count, rnd)
    if args.only:
        damages = [d for d in damages if args.only in d[0]]
    print("store: %d pages of %d bytes; %s" % (len(image) // size, size,
          ", ".join("%s %d" % (t, len(p)) for t, p in sorted(pages.items()))), flush=True)
    print("damages: %d" % len(damages), flush=True)

    results = run_trials(damages, work, args.jobs, lambda d, wd: trial(args, base, d, wd))
    shutil.rmtree(work, ignore_errors=True)
    report(results)


if __name__ == "__main__":
    main()
