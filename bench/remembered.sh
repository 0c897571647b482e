#!/usr/bin/env bash
# What remembering saves, on the many-files tree (bench/make_many_files.py, 1,000,000 files by default):
#   usage   a fresh analysis five levels deep (as the window asks) against `usage --cached`, and the
#           saving it costs (the same analysis with "Remember analyses" off);
#   dupes   the first duplicates search against the second over the same unchanged files, and
#           `--no-cache`, on the duplicates tree (bench/make_dupes_tree.py) and the many-files tree;
#   store   what the saved analyses and the digests take on disk afterwards.
# Medians of $VELARIN_RUNS runs (default 5). The store goes to a throwaway folder (XDG_STATE_HOME,
# XDG_CACHE_HOME), never the user's. $VELARIN_MANY sets the tree's size; the tree is built once under
# $VELARIN_BENCH_CACHE (default /var/tmp/velarin-bench) and kept, as bench/compare.sh keeps it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
velarin="${VELARIN:-$root/build/velarin}"
files="${VELARIN_MANY:-1000000}"
runs="${VELARIN_RUNS:-5}"
cache="${VELARIN_BENCH_CACHE:-/var/tmp/velarin-bench}"
tree="$cache/tree-$files"
mkdir -p "$cache"
[ -d "$tree" ] || python3 "$root/bench/make_many_files.py" "$tree" --files "$files" --dirs $((files / 20))

store=$(mktemp -d)
trap 'rm -rf "$store"' EXIT
export XDG_STATE_HOME="$store/state" XDG_CACHE_HOME="$store/cache" XDG_CONFIG_HOME="$store/config"
export QT_QPA_PLATFORM=offscreen

# The median wall time of `runs` runs of the command, in seconds; `before` runs ahead of each.
median() {
  local before="$1"; shift
  local times=()
  for _ in $(seq "$runs"); do
    eval "$before"
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'
}
ratio() { echo "scale=3; $1 / $2" | bc; }

echo "tree: $tree ($files files)"
"$velarin" usage "$tree" -d 5 >/dev/null  # warm the page cache
fresh=$(median "" "$velarin" usage "$tree" -d 5)
cached=$(median "" "$velarin" usage "$tree" -d 5 --cached)
config="$XDG_CONFIG_HOME/Velarin/Velarin.conf"
mkdir -p "$(dirname "$config")"
printf '[General]\nrememberAnalyses=false\n' >"$config"
unsaved=$(median "" "$velarin" usage "$tree" -d 5)
rm -f "$config"
echo "usage -d 5: fresh ${fresh}s, --cached ${cached}s ($(ratio "$cached" "$fresh") x), not saving ${unsaved}s (saving costs $(echo "scale=1; ($fresh - $unsaved) * 100 / $unsaved" | bc) %)"

# Only files read in more than one go are cached: the million small files are read again each time,
# the duplicates tree's (every file 1 MiB or more, bench/make_dupes_tree.py) are not.
large="$cache/dupes-tree"
[ -d "$large" ] || python3 "$root/bench/make_dupes_tree.py" "$large"
forget="rm -f $XDG_CACHE_HOME/velarin/hashes.db*"
for t in "$large" "$tree"; do
  first=$(median "$forget" "$velarin" dupes "$t" --min 1 --json)
  "$velarin" dupes "$t" --min 1 --json >/dev/null  # the cache as a first search leaves it
  second=$(median "" "$velarin" dupes "$t" --min 1 --json)
  nocache=$(median "" "$velarin" dupes "$t" --min 1 --json --no-cache)
  cmp <("$velarin" dupes "$t" --min 1 --json --no-cache) <("$velarin" dupes "$t" --min 1 --json) >/dev/null \
    && same="the same answer" || same="ANSWERS DIFFER"
  echo "dupes $t: first ${first}s, second ${second}s ($(ratio "$second" "$first") x, $same), --no-cache ${nocache}s"
done

echo "store: analyses $(du -sh "$XDG_STATE_HOME/velarin" | cut -f1) (history of $(( 2 * runs + 2 )) analyses), digests $(du -sh "$XDG_CACHE_HOME/velarin" | cut -f1)"
