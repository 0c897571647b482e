#!/usr/bin/env python3
"""Builds a seeded tree of many small files for measuring scans at scale: by default 1,000,000 files
in 50,000 folders, 80 % of the files copies of four small contents and the rest small files of their
own (random lengths up to 8 KiB, so most of them share a size with others and must be read to be told
apart). The folders lie two levels deep: --dirs / 1000 folders at the top (at least one), the rest shared
out evenly below them, as on a broad data disk: a disk-usage walk five levels deep keeps every file of
every folder while it walks, but its answer shows only the 40 largest at each level.

usage: bench/make_many_files.py DEST [--files N] [--dirs N] [--seed S]
The same arguments always give the same tree. DEST must not exist yet (or be empty): the tree is
written beside it as DEST.partial and renamed into place when complete, so an interrupted run never
leaves a tree that looks finished.
"""
import argparse
import os
import random
import shutil


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dest")
    ap.add_argument("--files", type=int, default=1_000_000)
    ap.add_argument("--dirs", type=int, default=50_000)
    ap.add_argument("--seed", type=int, default=25)
    args = ap.parse_args()
    rng = random.Random(args.seed)

    dest = os.path.abspath(args.dest)
    if os.path.isdir(dest) and os.listdir(dest):
        raise SystemExit(f"{dest} exists and is not empty")
    work = dest + ".partial"
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    top = max(1, args.dirs // 1000)
    tops = [os.path.join(work, f"t{i:03d}") for i in range(top)]
    for path in tops:
        os.mkdir(path)
    dirs = []
    for i in range(args.dirs - top):
        path = os.path.join(tops[i % top], f"d{i:05d}")
        os.mkdir(path)
        dirs.append(path)

    # Four contents of distinct small lengths; each copy is one of them.
    common = [rng.randbytes(n) for n in (700, 1500, 3100, 6300)]
    flags = os.O_WRONLY | os.O_CREAT | os.O_EXCL
    for i in range(args.files):
        folder = dirs[rng.randrange(len(dirs))]
        if rng.random() < 0.8:
            data = common[rng.randrange(4)]
        else:
            # A serial number up front keeps every one of these apart from all other files.
            data = i.to_bytes(4, "little") + rng.randbytes(rng.randrange(0, 8188))
        fd = os.open(os.path.join(folder, f"f{i:07d}.dat"), flags, 0o644)
        try:
            os.write(fd, data)
        finally:
            os.close(fd)

    if os.path.isdir(dest):
        os.rmdir(dest)
    os.rename(work, dest)


if __name__ == "__main__":
    main()
