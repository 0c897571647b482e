#!/usr/bin/env bash
# The app as a desktop runs it (virtual X display, window manager): time from start to the first painted
# frame, memory (RSS) once idle, and the processor time the idle app uses with its animations running.
#   bench/app_idle.sh [STARTS] [IDLE_SECONDS]      (defaults 7 and 30)
# Each start uses a fresh settings folder; the update check goes nowhere (port 9).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
starts=${1:-7}
idle=${2:-30}
app="$root/build/velarin"
[ -x "$app" ] || { echo "build first: scripts/test or cmake --build build" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export XDG_CONFIG_HOME="$scratch" XDG_RUNTIME_DIR="$scratch" VELARIN_UPDATE_ORIGIN=http://127.0.0.1:9 QT_QPA_PLATFORM=xcb

xvfb-run -a -s "-screen 0 1440x900x24" bash -s "$app" "$starts" "$idle" <<'INNER'
set -euo pipefail
app=$1 starts=$2 idle=$3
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

"$app" >/dev/null 2>&1 & pid=$!
sleep 5  # settle: fonts, first answers, the page fade
cpu() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
before=$(cpu)
sleep "$idle"
after=$(cpu)
rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status")
kill "$pid"; wait "$pid" 2>/dev/null || true
kill "$wm" 2>/dev/null || true
echo "idle RSS: $((rss / 1024)) MiB (peak $((hwm / 1024)) MiB)"
awk -v t="$((after - before))" -v hz="$ticks" -v s="$idle" \
  'BEGIN {printf "idle CPU: %.1f%% of one core over %d s (ambient background and pulsing dot running)\n", t / hz / s * 100, s}'
INNER
