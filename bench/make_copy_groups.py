#!/usr/bin/env python3
"""Builds GROUPS groups of two small identical files (32 bytes, distinct per group), spread over
folders of 500 files, for measuring a deletion among many duplicate groups.

usage: bench/make_copy_groups.py DEST GROUPS
"""
import os
import sys


def main():
    dest, groups = sys.argv[1], int(sys.argv[2])
    for g in range(groups):
        folder = os.path.join(dest, f"f{g // 250:04d}")
        if g % 250 == 0:
            os.makedirs(folder, exist_ok=True)
        data = f"group {g:012d} of {groups:012d}\n".encode()
        for copy in ("a", "b"):
            with open(os.path.join(folder, f"{g:06d}-{copy}.bin"), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
