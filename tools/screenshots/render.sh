#!/usr/bin/env bash
# Renders the app's window to PNG in both languages and both themes, without a display:
#   tools/screenshots/render.sh [OUTPUT_FOLDER]    (default build/screenshots)
# Each run uses a fresh settings folder, so the stored language and theme are exactly the ones asked.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
out="${1:-$root/build/screenshots}"
mkdir -p "$out"
for lang in en fa; do
  for theme in dark light; do
    config=$(mktemp -d)
    mkdir -p "$config/Velarin"
    mode=2; [ "$theme" = light ] && mode=1
    printf '[General]\nlocale=%s\nthemeMode=%s\n' "$lang" "$mode" > "$config/Velarin/Velarin.conf"
    XDG_CONFIG_HOME="$config" QT_QPA_PLATFORM=offscreen VELARIN_SCREENSHOT="$out/shell-$lang-$theme.png" \
      "$root/build/velarin"
    rm -rf "$config"
    echo "$out/shell-$lang-$theme.png"
  done
done
