#!/usr/bin/env bash
# Deleting among many duplicate groups: for each count of groups (default 10000 and 40000), builds that
# many pairs of small copies and times `velarin dupes DIR --min 1` (the scan alone) and
# `velarin dupes DIR --min 1 --delete keep-oldest --yes` (the scan, then one copy of every group
# deleted). Prints seconds per run and, last, how much longer the largest count took than the smallest.
#
# usage: bench/dupes_delete.sh [GROUPS...]      VELARIN=path/to/velarin (default build/velarin)
set -euo pipefail
cd "$(dirname "$0")/.."
velarin=${VELARIN:-build/velarin}
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(10000 40000)

work=$(mktemp -d "${TMPDIR:-/tmp}/velarin-dupes-delete-XXXXXX")
trap 'rm -rf -- "$work"' EXIT
mkdir -p "$work/home" "$work/tmp" "$work/run"
chmod 700 "$work/run"
run() {
    HOME="$work/home" TMPDIR="$work/tmp" XDG_RUNTIME_DIR="$work/run" VELARIN_PROFILE=linux NO_COLOR=1 \
        "$velarin" "$@" >/dev/null
}
seconds() { local start=$EPOCHREALTIME; "$@"; python3 -c "print($EPOCHREALTIME - $start)"; }

declare -A total
printf '%8s %10s %16s %16s\n' groups files 'scan (s)' 'scan+delete (s)'
for n in "${counts[@]}"; do
    tree="$work/tree-$n"
    python3 bench/make_copy_groups.py "$tree" "$n"
    sync
    scan=$(seconds run dupes "$tree" --min 1)
    both=$(seconds run dupes "$tree" --min 1 --delete keep-oldest --yes)
    left=$(find "$tree" -type f | wc -l)
    [ "$left" -eq "$n" ] || { echo "expected $n files left, found $left" >&2; exit 1; }
    total[$n]=$both
    printf '%8d %10d %16.2f %16.2f\n' "$n" $((2 * n)) "$scan" "$both"
    rm -rf -- "$tree"
done
first=${counts[0]} last=${counts[-1]}
printf 'scan+delete of %d groups took %.1f times as long as of %d\n' "$last" \
    "$(python3 -c "print(${total[$last]} / ${total[$first]})")" "$first"
