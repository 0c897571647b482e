#!/usr/bin/env python3
"""Builds a seeded many-small-files tree: by default about 300,000 files in 20,000 folders.

usage: bench/make_tree.py DEST [--files N] [--dirs N] [--seed S] [--max-depth D]
The same seed always gives the same tree (names, nesting, sizes), so runs compare like with like.
--max-depth D keeps every folder within D levels of DEST (files then lie up to D + 1 levels down):
a broad tree whose top levels hold thousands of folders, so that a disk-usage answer a few levels
deep has tens of thousands of nodes. Without it, folders nest about ten deep, as in a home folder.
"""
import argparse
import os
import random


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dest")
    ap.add_argument("--files", type=int, default=300_000)
    ap.add_argument("--dirs", type=int, default=20_000)
    ap.add_argument("--seed", type=int, default=7)
    ap.add_argument("--max-depth", type=int, default=0, help="deepest folder level below DEST; 0: no limit")
    args = ap.parse_args()
    rng = random.Random(args.seed)

    os.makedirs(args.dest, exist_ok=True)
    dirs = [args.dest]
    parents = [args.dest]  # hidden and node_modules folders hold files but no further folders, so
    depth = {args.dest: 0}  # the scans that skip them still see most of the tree
    for i in range(args.dirs):
        # Any earlier folder may be the parent: depths of about ten, as in a home folder.
        parent = parents[rng.randrange(len(parents))]
        special = rng.random()
        name = ("." if special < 0.03 else "") + f"d{i:05d}"
        if 0.03 <= special < 0.04:
            name = "node_modules"
        path = os.path.join(parent, name)
        if os.path.exists(path):
            path += f"_{i}"
        os.mkdir(path)
        dirs.append(path)
        depth[path] = depth[parent] + 1
        if special >= 0.04 and (args.max_depth <= 0 or depth[path] < args.max_depth):
            parents.append(path)

    payload = b"v" * (4 << 20)
    for i in range(args.files):
        folder = dirs[rng.randrange(len(dirs))]
        roll = rng.random()
        size = rng.randrange(0, 8192) if roll < 0.995 else rng.randrange(1 << 20, 4 << 20)
        with open(os.path.join(folder, f"f{i:06d}.dat"), "wb") as f:
            f.write(payload[:size])


if __name__ == "__main__":
    main()
