#!/usr/bin/env bash
# Renders every section and the shared views to PNG, without a display:
#   tools/screenshots/render.sh [--canned] [OUTPUT_FOLDER]     (default build/screenshots)
# --canned answers with fixed values instead of this machine's, so the same build renders the same images.
# Animations hold a still frame. The window as the desktop draws it: tools/screenshots/window.sh.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
canned=()
if [ "${1:-}" = --canned ]; then canned=(--canned); shift; fi
out="${1:-$root/build/screenshots}"
mkdir -p "$out"
# Settings and caches go to a throwaway folder: the stored language and theme are the ones asked.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch" QT_QPA_PLATFORM=offscreen VELARIN_STILL=1 \
  "$root/build/tools/velarin_screenshots" "${canned[@]}" --out "$out"
