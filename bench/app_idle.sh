#!/usr/bin/env bash
# The app as a desktop runs it (virtual X display, window manager): time from start to the first painted
# frame, memory (RSS) once idle, and the processor time the idle app uses in three states: its window
# active (ambient animations running), in the background behind another window, and minimised. The active
# figure is also taken for the frame alone (its page area hidden), beside the one with the dashboard, the
# first page: what the page adds to every frame of the ambient background.
#   bench/app_idle.sh [STARTS] [IDLE_SECONDS] [PAGE…]   (defaults 7 and 30; each state is measured that long)
# Each PAGE named (dashboard junk large duplicates apps optimize disk settings about, or "all") is then
# opened in a fresh start and measured active for the same time.
# VELARIN_APP=PATH measures another build of the program (another worktree's, to compare before and after).
# Each start uses a fresh settings folder; the update check goes nowhere (port 9).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
starts=${1:-7}
idle=${2:-30}
pages=("${@:3}")
[ "${pages[0]:-}" = all ] && pages=(dashboard junk large duplicates apps optimize disk settings about)
app="${VELARIN_APP:-$root/build/velarin}"
[ -x "$app" ] || { echo "build first: scripts/test or cmake --build build" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch" VELARIN_UPDATE_ORIGIN=http://127.0.0.1:9 QT_QPA_PLATFORM=xcb

xvfb-run -a -s "-screen 0 1440x900x24" bash -s "$app" "$starts" "$idle" "${pages[@]}" <<'INNER'
set -euo pipefail
app=$1 starts=$2 idle=$3
pages=("${@:4}")
openbox >/dev/null 2>&1 & wm=$!
sleep 1
ticks=$(getconf CLK_TCK)

times=()
for i in $(seq "$starts"); do
  begin=$(date +%s.%N)
  out=$(mktemp)
  VELARIN_BENCH_FIRST_FRAME=1 "$app" >"$out" 2>/dev/null & pid=$!
  for _ in $(seq 200); do grep -q first-frame "$out" && break; sleep 0.05; done
  frame=$(awk '/first-frame/ {print $2}' "$out")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  rm -f "$out"
  times+=("$(awk -v a="$frame" -v b="$begin" 'BEGIN {print a - b}')")
done
printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "start to first frame: median %.0f ms (min %.0f, max %.0f, %d starts)\n", a[int((NR+1)/2)]*1000, a[1]*1000, a[NR]*1000, NR}'

cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
# Processor time over the idle period, in % of one core.
idle_cpu() {
  local before after
  before=$(cpu)
  sleep "$idle"
  after=$(cpu)
  awk -v t="$((after - before))" -v hz="$ticks" -v s="$idle" 'BEGIN {printf "%.2f", t / hz / s * 100}'
}
# Starts the app (with the environment given) and activates its window.
start() {
  env "$@" "$app" >/dev/null 2>&1 & pid=$!
  sleep 5  # settle: fonts, first answers, the page fade
  window=$(xdotool search --sync --onlyvisible --pid "$pid" | head -1)
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  sleep 1
}

start VELARIN_BENCH_NO_PAGE=1
bare=$(idle_cpu)
kill "$pid"; wait "$pid" 2>/dev/null || true

start
active=$(idle_cpu)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")

# Another window takes the focus: the app is in the background, still fully visible.
xmessage -geometry 300x80+40+40 "elsewhere" 2>/dev/null & other=$!
xdotool search --sync --onlyvisible --class xmessage windowactivate --sync >/dev/null 2>&1 || true
sleep 1
inactive=$(idle_cpu)
kill "$other" 2>/dev/null; wait "$other" 2>/dev/null || true

xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
sleep 1
xdotool windowminimize --sync "$window" >/dev/null 2>&1 || true
sleep 1
minimised=$(idle_cpu)

kill "$pid"; wait "$pid" 2>/dev/null || true

per_page=()
for page in "${pages[@]}"; do
  start VELARIN_BENCH_PAGE="$page"
  per_page+=("$page $(idle_cpu)")
  kill "$pid"; wait "$pid" 2>/dev/null || true
done
kill "$wm" 2>/dev/null || true
echo "idle RSS: $((rss / 1024)) MiB (peak $((hwm / 1024)) MiB)"
echo "idle CPU over $idle s each, % of one core: active $active (animations running), inactive $inactive, minimised $minimised"
awk -v a="$active" -v b="$bare" 'BEGIN {printf "window active, dashboard %.2f vs frame alone %.2f: %.2f x\n", a, b, (b > 0 ? a / b : 0)}'
for entry in "${per_page[@]}"; do
  echo "page ${entry% *}, window active: idle CPU ${entry#* } % of one core"
done
INNER
