#!/usr/bin/env bash
# The treemap on the analyser's answer for the bench tree (bench/make_tree.py, 300,000 files in 20,000
# folders, analysed 5 levels deep): layout, first paint and hover repaint of its root folder.
#   bench/treemap.sh     (needs a build: scripts/test or scripts/run)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="${VELARIN_BUILD_DIR:-$root/build}"
tree="${VELARIN_BENCH_DIR:-/tmp}/velarin-bench-tree"
[ -d "$tree" ] || python3 "$root/bench/make_tree.py" "$tree"
cmake --build "$build" --target treemap_bench velarin >/dev/null
answer=$(mktemp)
trap 'rm -f "$answer"' EXIT
"$build/velarin" call analyzeDisk "{\"path\": \"$tree\", \"depth\": 5}" > "$answer"
echo "analyser answer: $(wc -c < "$answer") bytes of JSON"
"$build/bench/treemap_bench" "$answer"
