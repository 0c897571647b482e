#!/usr/bin/env bash
# Whole-tree walking, side by side with the usual tools, warm cache, medians:
#   bench/compare_walk.sh [TREE]   (default: a seeded 300k-file tree built by bench/make_tree.py)
# Needs a built program (scripts/test or scripts/run); installs hyperfine and ncdu when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
velarin="${VELARIN:-$root/build/velarin}"
tree="${1:-/tmp/velarin-bench-tree}"

missing=()
for tool in hyperfine ncdu; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
[ -d "$tree" ] || python3 "$root/bench/make_tree.py" "$tree"

json=$(mktemp)
hyperfine --warmup 2 --runs 7 --export-json "$json" \
  -n "du -sb" "du -sb '$tree'" \
  -n "ncdu -0 -o /dev/null" "ncdu -0 -o /dev/null '$tree'" \
  -n "velarin sizeOf" "'$velarin' call sizeOf '{\"path\":\"$tree\"}'" \
  -n "velarin analyzeDisk depth 5" "'$velarin' call analyzeDisk '{\"path\":\"$tree\",\"depth\":5}'" >/dev/null
python3 - "$json" <<'PY'
import json, sys
runs = {r["command"]: r["median"] for r in json.load(open(sys.argv[1]))["results"]}
du, ncdu = runs["du -sb"], runs["ncdu -0 -o /dev/null"]
for name, t in runs.items():
    print(f"{name:32s} {t:7.3f} s   {t / du:5.2f} x du   {t / ncdu:5.2f} x ncdu")
PY
rm -f "$json"
