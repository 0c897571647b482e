#!/usr/bin/env python3
"""Builds a seeded duplicates tree of about 4.3 GB, every file at least 1 MiB:
  - groups of two or three identical copies (whole files hashed),
  - same-size look-alikes that differ only after the first 64 KiB (whole files hashed, no group),
  - same-size files that differ at the start (only their first 64 KiB hashed),
  - files of a size no other file has (never read).

usage: bench/make_dupes_tree.py DEST [--seed S]
The same seed always gives the same tree.
"""
import argparse
import os
import random

MIB = 1 << 20


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("dest")
    ap.add_argument("--seed", type=int, default=11)
    args = ap.parse_args()
    rng = random.Random(args.seed)
    block = rng.randbytes(16 * MIB)
    used_sizes = set()
    serial = 0

    def fresh_size(low, high):
        while True:
            size = rng.randrange(low, high)
            if size not in used_sizes:
                used_sizes.add(size)
                return size

    def content(size):
        # Distinct for every call: a serial number up front, then a slice of the random block.
        nonlocal serial
        serial += 1
        start = rng.randrange(0, len(block) - size) if size < len(block) else 0
        head = serial.to_bytes(8, "little")
        return head + block[start:start + size - len(head)]

    def write(rel, data):
        path = os.path.join(args.dest, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    folders = [f"set{i:02d}/sub{j}" for i in range(20) for j in range(5)]
    place = lambda name: os.path.join(rng.choice(folders), name)

    for g in range(300):                       # copies: about 1.4 GB hashed in full
        data = content(fresh_size(1 * MIB, 3 * MIB))
        for c in range(rng.choice((2, 2, 3))):
            write(place(f"copy{g:03d}-{c}.bin"), data)
    for g in range(250):                       # look-alikes: about 0.5 GB hashed in full
        data = bytearray(content(fresh_size(1 * MIB, 2 * MIB)))
        write(place(f"alike{g:03d}-a.bin"), bytes(data))
        data[65536 + rng.randrange(0, len(data) - 65536)] ^= 0xFF
        write(place(f"alike{g:03d}-b.bin"), bytes(data))
    for g in range(170):                       # same size, different start: the first 64 KiB only
        size = fresh_size(1 * MIB, 3 * MIB)
        for c in range(2):
            write(place(f"prefix{g:03d}-{c}.bin"), content(size))
    for u in range(520):                       # sizes of their own: never read
        write(place(f"unique{u:03d}.bin"), content(fresh_size(1 * MIB, 6 * MIB)))


if __name__ == "__main__":
    main()
