#!/usr/bin/env bash
# Keeps a text field in its key wait inside tmux for a few seconds and
# reports what the wait costs: CPU time of the process (from /proc/PID/stat),
# bytes it wrote to the terminal (wchar of /proc/PID/io), and a series of
# captures of the cursor cell, which should show the mark in some and the
# character in others.
# Usage: bench/idle_wait.sh [build dir configured with -DKALVENT_BENCH=ON] [seconds]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(cd "${1:-$top/build}" && pwd)
seconds=${2:-5}
program=$build_dir/bench/idle_wait
[[ -x $program ]] || { echo "no $program: configure with -DKALVENT_BENCH=ON and build" >&2; exit 1; }

work=$(mktemp -d)
socket=kalvent-bench-$$
export LANG=C.UTF-8 LC_ALL=C.UTF-8
tmux_() { tmux -u -L "$socket" -f "$work/tmux.conf" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'set -g status off\nset -g default-terminal tmux-256color\n' > "$work/tmux.conf"

tmux_ new-session -d -x 80 -y 25 -c "$work" "$program $work/pid"
for _ in $(seq 200); do [[ -s $work/pid ]] && break; sleep 0.05; done
[[ -s $work/pid ]] || { echo "the program did not start" >&2; exit 1; }
pid=$(cat "$work/pid")
sleep 0.5  # past the first full drawing

ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"; }
written() { awk '/^wchar:/ { print $2 }' "/proc/$pid/io"; }

start_ticks=$(cpu_ticks)
start_bytes=$(written)
start_ns=$(date +%s%N)
sleep "$seconds"
end_ticks=$(cpu_ticks)
end_bytes=$(written)
end_ns=$(date +%s%N)

# The cursor cell: row 7, column 22.
marks=0
characters=0
samples=""
for _ in $(seq 20); do
  line=$(tmux_ capture-pane -p -S 6 -E 6)
  cell=${line:21:1}
  samples+="$cell"
  if [[ $cell == "■" ]]; then marks=$((marks + 1)); else characters=$((characters + 1)); fi
  sleep 0.037
done
tmux_ send-keys Enter

awk -v ticks=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" \
    -v bytes=$((end_bytes - start_bytes)) -v ns=$((end_ns - start_ns)) \
    'BEGIN {
       s = ns / 1e9
       printf "seconds in the key wait:   %.1f\n", s
       printf "CPU use:                   %.2f %% of one core (goal: under 2 %%)\n", 100 * ticks / hz / s
       printf "written to the terminal:   %.0f bytes/s (goal: under 20480)\n", bytes / s
     }'
echo "cursor cell in 20 captures: $samples"
echo "  mark in $marks, character in $characters (the mark flickers when both are above 0)"
