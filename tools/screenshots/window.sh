#!/usr/bin/env bash
# Starts the app in a virtual X display with a window manager and captures the screen, so the window is
# seen as a desktop draws it (title bar, frame, real fonts):
#   tools/screenshots/window.sh [--language en|fa] [--theme dark|light] [OUTPUT.png]
# Default output: build/screenshots/window-LANGUAGE-THEME.png
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
language=en theme=dark
while [ $# -gt 1 ]; do
  case "$1" in
    --language) language=$2; shift 2 ;;
    --theme) theme=$2; shift 2 ;;
    *) break ;;
  esac
done
out="${1:-$root/build/screenshots/window-$language-$theme.png}"
mkdir -p "$(dirname "$out")"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/Velarin"
mode=2; [ "$theme" = light ] && mode=1
printf '[General]\nlocale=%s\nthemeMode=%s\n' "$language" "$mode" > "$scratch/Velarin/Velarin.conf"
export XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch" VELARIN_STILL=1 QT_QPA_PLATFORM=xcb
xvfb-run -a -s "-screen 0 1440x900x24" bash -c '
  openbox >/dev/null 2>&1 & wm=$!
  sleep 1
  "$1/build/velarin" >/dev/null 2>&1 & app=$!
  sleep 4
  status=0
  "$1/build/tools/velarin_screenshots" --grab-screen "$2" || status=$?
  kill "$app" "$wm" 2>/dev/null || true
  wait 2>/dev/null || true
  exit $status' bash "$root" "$out"
echo "$out"
