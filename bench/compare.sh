#!/usr/bin/env bash
# Velarin's scans side by side with the usual tools, on the same seeded trees, in one run:
#   bench/compare.sh           warm page cache, medians of 7 runs
#   bench/compare.sh --cold    also with the page cache dropped before every run (needs root)
#   bench/compare.sh broad     only the named comparisons: disk broad size large dupes folders junk many
#   bench/compare.sh many      only the many-files comparison: one run per tool, time and memory
# The commands for people (velarin usage, large, dupes) run beside the host calls they print: the
# human layer should add no real cost.
# Trees are built on first use under $VELARIN_BENCH_DIR (default /tmp); the many-files trees, which take
# minutes to write, under $VELARIN_BENCH_CACHE (default /var/tmp/velarin-bench), kept between runs.
# $VELARIN_MANY names their sizes (default 1000000; e.g. "100000 300000 1000000"). Needs a built program
# (scripts/test or scripts/run); installs hyperfine and the peer tools when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
velarin="${VELARIN:-$root/build/velarin}"
work="${VELARIN_BENCH_DIR:-/tmp}"
tree="$work/velarin-bench-tree"
broad="$work/velarin-bench-broad"
dupes="$work/velarin-bench-dupes"
junk="$work/velarin-bench-junk"
folders="$work/velarin-bench-folders"
idle="$work/velarin-bench-idle"
cold=false
[ "${1:-}" = "--cold" ] && { cold=true; shift; }
only=" $* "
wants() { [ "$only" = "  " ] || [[ "$only" == *" $1 "* ]]; }
cache="${VELARIN_BENCH_CACHE:-/var/tmp/velarin-bench}"
out=$(mktemp -d)  # what the peers write: never /dev/null, which a tool that renames its old output would move
trap 'rm -rf "$out"' EXIT

need=()
for pair in hyperfine:hyperfine ncdu:ncdu gdu:gdu fdfind:fd-find jdupes:jdupes rmlint:rmlint fdupes:fdupes; do
  command -v "${pair%%:*}" >/dev/null || need+=("${pair#*:}")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
fi

[ -d "$tree" ] || python3 "$root/bench/make_tree.py" "$tree"
# The same 300,000 files and 20,000 folders, no folder more than 6 levels below the root (files 7, so
# 8 levels counting the root): thousands of folders near the top, so the depth-5 answer has about
# 44,000 nodes and 6 MB of JSON.
if wants broad && [ ! -d "$broad" ]; then python3 "$root/bench/make_tree.py" "$broad" --max-depth 6; fi
if wants dupes && [ ! -d "$dupes" ]; then python3 "$root/bench/make_dupes_tree.py" "$dupes"; fi
# A folder of photos, two whole copies of it and a copy of one of its folders elsewhere: what duplicate
# folders look like after a backup copied next to the original.
if wants folders && [ ! -d "$folders" ]; then
  python3 "$root/bench/make_tree.py" "$folders/photos" --files 20000 --dirs 1000 --seed 11
  cp -a "$folders/photos" "$folders/photos (backup)"
  cp -a "$folders/photos" "$folders/old disk"
  mkdir -p "$folders/elsewhere"
  cp -a "$folders/photos/$(ls "$folders/photos" | head -n 1)" "$folders/elsewhere/"
fi
# 20,000 idle files in a user's cache folder, owned by an ordinary user ("nobody") when run as root: the
# junk scan as that user, who cannot look into other users' processes, against sizeOf of the same folder.
if wants junk && [ ! -d "$idle" ]; then
  mkdir -p "$idle/home" "$idle/tmp" "$idle/sys" "$idle/cache"
  python3 - "$idle/cache" <<'PY'
import os, sys, time
old = time.time() - 3 * 86400
for i in range(20000):
    p = os.path.join(sys.argv[1], f"t{i:05d}.tmp")
    with open(p, "w") as f:
        f.write("x" * (100 + i % 900))
    os.utime(p, (old, old))
PY
  [ "$(id -u)" -eq 0 ] && chown -R nobody "$idle"
fi
if wants junk && [ ! -d "$junk" ]; then
  python3 "$root/bench/make_tree.py" "$junk/home/Library/Caches" --files 100000 --dirs 6000 --seed 3
  python3 "$root/bench/make_tree.py" "$junk/home/.npm/_cacache" --files 20000 --dirs 1000 --seed 4
  python3 "$root/bench/make_tree.py" "$junk/tmp" --files 5000 --dirs 200 --seed 5
  mkdir -p "$junk/sys"
fi

q() { printf "'%s'" "$1"; }  # one shell word for hyperfine's command lines
call() { printf "%s call %s %s" "$(q "$velarin")" "$1" "$(q "$2")"; }
junkenv="env HOME=$(q "$junk/home") TMPDIR=$(q "$junk/tmp") VELARIN_SYSROOT=$(q "$junk/sys") VELARIN_PROFILE=macos"

# compare TITLE GOAL BASELINE-NAME NAME COMMAND [NAME COMMAND ...]
compare() {
  local title=$1 goal=$2 base=$3; shift 3
  local args=() json
  while [ $# -gt 0 ]; do args+=(-n "$1" "$2"); shift 2; done
  json=$(mktemp)
  echo "## $title  (goal: $goal)"
  # -N: no shell in between, so the commands are split into words by hyperfine itself
  hyperfine -N --warmup 2 --runs 7 --export-json "$json" "${args[@]}" >/dev/null
  report "$json" "$base" warm
  if $cold; then
    hyperfine -N --runs 3 --prepare 'sh -c "sync; echo 3 > /proc/sys/vm/drop_caches"' --export-json "$json" "${args[@]}" >/dev/null
    report "$json" "$base" cold
  fi
  rm -f "$json"
  echo
}

report() {
  python3 - "$1" "$2" "$3" <<'PY'
import json, sys
runs = [(r["command"], r["median"]) for r in json.load(open(sys.argv[1]))["results"]]
base = dict(runs)[sys.argv[2]]
for name, t in runs:
    print(f"  {sys.argv[3]:4s} {name:36s} {t:7.3f} s   {t / base:5.2f} x {sys.argv[2]}")
PY
}

peak_rss() {  # NAME COMMAND...
  local name=$1; shift
  local kb
  kb=$( { /usr/bin/time -f '%M' "$@" >/dev/null; } 2>&1 | tail -n 1)
  awk -v n="$name" -v kb="$kb" 'BEGIN { printf "  peak RSS %-30s %6.1f MiB\n", n, kb / 1024 }' 
}

echo "# $(nproc) cores, $(date -u +%Y-%m-%d), $(find "$tree" -type f | wc -l) files in the walk tree"
echo

if wants disk; then
  compare "disk usage, depth 5" "<= 0.6 x ncdu, peak RSS <= 40 MiB" "ncdu -0 -o /dev/null" \
    "ncdu -0 -o /dev/null" "ncdu -0 -o /dev/null $(q "$tree")" \
    "du -sb" "du -sb $(q "$tree")" \
    "gdu -n -p -a" "gdu -n -p -a $(q "$tree")" \
    "velarin analyzeDisk" "$(call analyzeDisk "{\"path\":\"$tree\",\"depth\":5}")" \
    "velarin usage" "$(q "$velarin") usage $(q "$tree") --depth 5"
  peak_rss "velarin analyzeDisk" "$velarin" call analyzeDisk "{\"path\":\"$tree\",\"depth\":5}"
  peak_rss "gdu -n -p -a" gdu -n -p -a "$tree"
  peak_rss "ncdu -0 -o /dev/null" ncdu -0 -o /dev/null "$tree"
  echo
fi

if wants broad; then
  compare "disk usage of a broad tree, depth 5 (about 44,000 nodes, 6 MB of JSON)" "<= 0.6 x ncdu, peak RSS < 40 MiB" \
    "ncdu -0 -o /dev/null" \
    "ncdu -0 -o /dev/null" "ncdu -0 -o /dev/null $(q "$broad")" \
    "velarin analyzeDisk" "$(call analyzeDisk "{\"path\":\"$broad\",\"depth\":5}")"
  peak_rss "velarin analyzeDisk" "$velarin" call analyzeDisk "{\"path\":\"$broad\",\"depth\":5}"
  peak_rss "ncdu -0 -o /dev/null" ncdu -0 -o /dev/null "$broad"
  echo
fi

if wants size; then
  compare "whole-tree size" "<= 0.6 x du" "du -sb" \
    "du -sb" "du -sb $(q "$tree")" \
    "velarin sizeOf" "$(call sizeOf "{\"path\":\"$tree\"}")"
fi

if wants large; then
  compare "large files >= 1 MiB, hidden and node_modules pruned" "<= 0.75 x fd" "fdfind" \
    "fdfind" "fdfind -j 2 -t f -S +1Mi -E node_modules '' $(q "$tree")" \
    "find" "find $(q "$tree") ( -name .* -o -name node_modules ) -prune -o -type f -size +1048575c -print" \
    "velarin scanLargeFiles" "$(call scanLargeFiles "{\"root\":\"$tree\",\"minSize\":1048576}")" \
    "velarin large" "$(q "$velarin") large $(q "$tree") --min 1MiB"
fi

if wants dupes; then
  compare "duplicates >= 1 MiB" "<= 0.2 x rmlint sha256, <= 1.7 x jdupes warm, <= 1.3 x jdupes cold" "jdupes -r" \
    "jdupes -r" "jdupes -r -q $(q "$dupes")" \
    "rmlint -a sha256" "rmlint -T df -a sha256 --no-backup -o summary:$(q "$out/rmlint.txt") $(q "$dupes")" \
    "fdupes -r" "fdupes -r -q $(q "$dupes")" \
    "velarin scanDuplicates" "$(call scanDuplicates "{\"root\":\"$dupes\",\"minSize\":1048576}")" \
    "velarin dupes" "$(q "$velarin") dupes $(q "$dupes") --min 1MiB"
fi

if wants folders; then
  compare "duplicate folders (three copies of a 20,000-file folder, one of its folders copied elsewhere)" \
    "<= 0.1 x rmlint -D" "rmlint -D" \
    "rmlint -D" "rmlint -D -T df,dd -a sha256 --no-backup -o summary:$(q "$out/rmlint-d.txt") $(q "$folders")" \
    "velarin scanDuplicates" "$(call scanDuplicates "{\"root\":\"$folders\",\"minSize\":1}")" \
    "velarin dupes" "$(q "$velarin") dupes $(q "$folders") --min 1"
fi

if wants junk; then
  compare "junk scan of a sandbox with large caches" "<= 1.0 x du" "du -sb" \
    "du -sb" "du -sb $(q "$junk/home/Library/Caches") $(q "$junk/home/.npm/_cacache") $(q "$junk/tmp")" \
    "velarin scanJunk" "$junkenv $(call scanJunk "{}")"
  # The junk ratio: the junk scan over 20,000 idle files against sizeOf of the same folder, process start
  # included, as an ordinary user (who can never read other users' processes, so each file is asked about).
  as=""; [ "$(id -u)" -eq 0 ] && as="runuser -u nobody -- "
  idleenv="env HOME=$(q "$idle/home") TMPDIR=$(q "$idle/tmp") XDG_CACHE_HOME=$(q "$idle/cache") VELARIN_SYSROOT=$(q "$idle/sys") VELARIN_PROFILE=linux"
  compare "junk ratio: scanJunk over 20,000 idle files against sizeOf of their folder, as an ordinary user" \
    "<= 2 x sizeOf" "velarin sizeOf" \
    "velarin sizeOf" "$as$idleenv $(call sizeOf "{\"path\":\"$idle/cache\"}")" \
    "velarin scanJunk" "$as$idleenv $(call scanJunk "{}")"
fi

# One run per tool on a tree of many small files, wall time, processor time (user + system) and peak
# resident size side by side: the machine may be shared, so processor time is the steadier figure.
# Every tool gets 10 minutes.
measure() {  # NAME COMMAND... -> one table row
  local name=$1; shift
  local t="$out/time" status=0
  /usr/bin/time -o "$t" -f '%e %U %S %M' timeout 600 "$@" >"$out/stdout" 2>"$out/stderr" || status=$?
  if [ "$status" -eq 124 ]; then
    printf "  %-34s %10s\n" "$name" "did not finish in 600 s"
  else
    awk -v n="$name" -v s="$status" '{ printf "  %-34s %8.1f s %8.1f s %9.1f MiB%s\n", n, $1, $2 + $3, $4 / 1024, s == 0 ? "" : "  (exit " s ")" }' "$t"
  fi
}

if wants many; then
  for files in ${VELARIN_MANY:-1000000}; do
    many="$cache/tree-$files"
    if [ ! -d "$many" ]; then
      mkdir -p "$cache"
      python3 "$root/bench/make_many_files.py" "$many" --files "$files" --dirs $((files / 20))
    fi
    # Every file read once first, so that no tool pays for the first read of the tree: the first to run
    # would otherwise measure the disk.
    find "$many" -type f -print0 | xargs -0 cat >/dev/null
    echo "## $files small files in $((files / 20)) folders, 80 % copies of four contents"
    echo "  (goals on a million: duplicates peak <= 0.5 x and time <= 0.35 x rmlint; disk usage peak <= 60 MiB)"
    printf "  %-34s %10s %10s %13s\n" "tool" "wall" "cpu" "max RSS"
    measure "velarin scanDuplicates (min 1 B)" "$velarin" call scanDuplicates "{\"root\":\"$many\",\"minSize\":1}"
    measure "rmlint -T df -a sha256" rmlint -T df -a sha256 --no-backup -o "summary:$out/rmlint.txt" "$many"
    measure "jdupes -r -q" jdupes -r -q "$many"
    measure "fdupes -r -q" fdupes -r -q "$many"
    measure "velarin analyzeDisk (depth 5)" "$velarin" call analyzeDisk "{\"path\":\"$many\",\"depth\":5}"
    measure "ncdu -0 -o FILE" ncdu -0 -o "$out/ncdu.json" "$many"
    measure "gdu -n -p -a" gdu -n -p -a "$many"
    measure "du -s" du -s "$many"
    echo
  done
fi
