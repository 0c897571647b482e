#!/usr/bin/env bash
# Deleting among many duplicate groups: for each count of groups (default 10000 and 40000), builds that
# many pairs of small copies and times `velarin dupes DIR --min 1` (the scan alone) and
# `velarin dupes DIR --min 1 --delete keep-oldest --yes` (the scan, then one copy of every group
# deleted), RUNS times each (default 3), on a fresh tree every time. Prints the medians of wall-clock
# and processor (user + system) seconds, and how much longer the largest count took than the smallest.
# On a shared machine the processor time is the steadier figure: the wall clock also waits for the disk.
#
# usage: bench/dupes_delete.sh [GROUPS...]      VELARIN=path/to/velarin (default build/velarin), RUNS=3
set -euo pipefail
cd "$(dirname "$0")/.."
velarin=${VELARIN:-build/velarin}
runs=${RUNS:-3}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 40000)

work=$(mktemp -d "${TMPDIR:-/tmp}/velarin-dupes-delete-XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/home" "$work/tmp" "$work/run"
chmod 700 "$work/run"

# Runs the command with the machine pointed into the work folder; prints "wall cpu" in seconds.
timed() {
    HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" VELARIN_PROFILE=linux NO_COLOR=1 python3 -c '
import resource, subprocess, sys, time
start = time.monotonic()
subprocess.run(sys.argv[1:], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.monotonic() - start
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{wall:.3f} {usage.ru_utime + usage.ru_stime:.3f}")' "$velarin" "$@"
}
median() { python3 -c 'import statistics, sys; print(f"{statistics.median(map(float, sys.argv[1:])):.2f}")' "$@"; }

declare -A wall cpu
printf '%8s %10s %20s %26s\n' groups files 'scan wall/cpu (s)' 'scan+delete wall/cpu (s)'
for n in "${counts[@]}"; do
    sw=() sc=() dw=() dc=()
    for ((r = 0; r < runs; r++)); do
        tree="$work/tree-$n"
        python3 bench/make_copy_groups.py "$tree" "$n"
        sync
        read -r w c < <(timed dupes "$tree" --min 1); sw+=("$w"); sc+=("$c")
        read -r w c < <(timed dupes "$tree" --min 1 --delete keep-oldest --yes); dw+=("$w"); dc+=("$c")
        left=$(find "$tree" -type f | wc -l)
        [ "$left" -eq "$n" ] || { echo "expected $n files left, found $left" >&2; exit 1; }
        rm -rf -- "$tree"
    done
    wall[$n]=$(median "${dw[@]}")
    cpu[$n]=$(median "${dc[@]}")
    printf '%8d %10d %9s / %-9s %12s / %-9s\n' "$n" $((2 * n)) "$(median "${sw[@]}")" "$(median "${sc[@]}")" \
        "${wall[$n]}" "${cpu[$n]}"
done
first=${counts[0]} last=${counts[-1]}
python3 -c 'import sys; print(f"scan+delete of {sys.argv[1]} groups against {sys.argv[2]}: {float(sys.argv[3]) / float(sys.argv[4]):.1f} times the wall clock, {float(sys.argv[5]) / float(sys.argv[6]):.1f} times the processor time")' \
    "$last" "$first" "${wall[$last]}" "${wall[$first]}" "${cpu[$last]}" "${cpu[$first]}"
