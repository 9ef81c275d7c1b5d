#!/usr/bin/env bash
# Keeps each field editor and the text-mode menu in its key wait inside tmux
# for a few seconds and reports what the wait costs: CPU time of the process
# (from /proc/PID/stat), bytes it wrote to the terminal (wchar of
# /proc/PID/io), and, for the fields, a series of captures of the cursor
# cell, which should show the mark in some and the character in others (the
# menu shows no mark).
# Usage: bench/idle_wait.sh [build dir configured with -DKALVENT_BENCH=ON] [seconds] [waits...]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(cd "${1:-$top/build}" && pwd)
seconds=${2:-5}
shift $(($# > 2 ? 2 : $#))
waits=("$@")
((${#waits[@]})) || waits=(text integer decimal date time menu)
program=$build_dir/bench/idle_wait
[[ -x $program ]] || { echo "no $program: configure with -DKALVENT_BENCH=ON and build" >&2; exit 1; }

work=$(mktemp -d)
socket=kalvent-bench-$$
export LANG=C.UTF-8 LC_ALL=C.UTF-8
tmux_() { tmux -u -L "$socket" -f "$work/tmux.conf" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'set -g status off\nset -g default-terminal tmux-256color\n' > "$work/tmux.conf"
ticks_per_second=$(getconf CLK_TCK)

measure() {
  local wait=$1 pid
  rm -f "$work/pid"
  tmux_ new-session -d -s "$wait" -x 80 -y 25 -c "$work" "$program $work/pid $wait"
  for _ in $(seq 200); do [[ -s $work/pid ]] && break; sleep 0.05; done
  [[ -s $work/pid ]] || { echo "$wait: the program did not start" >&2; exit 1; }
  pid=$(cat "$work/pid")
  sleep 0.5  # past the first full drawing

  cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"; }
  written() { awk '/^wchar:/ { print $2 }' "/proc/$pid/io"; }
  local start_ticks start_bytes start_ns end_ticks end_bytes end_ns
  start_ticks=$(cpu_ticks)
  start_bytes=$(written)
  start_ns=$(date +%s%N)
  sleep "$seconds"
  end_ticks=$(cpu_ticks)
  end_bytes=$(written)
  end_ns=$(date +%s%N)

  # The cursor cell of every field: row 7, column 22.
  local marks=0 characters=0 line cell
  for _ in $(seq 20); do
    line=$(tmux_ capture-pane -t "$wait" -p -S 6 -E 6)
    cell=${line:21:1}
    if [[ $cell == "■" ]]; then marks=$((marks + 1)); else characters=$((characters + 1)); fi
    sleep 0.037
  done
  [[ $wait == menu ]] && marks=- characters=-
  tmux_ send-keys -t "$wait" Escape
  tmux_ kill-session -t "$wait" 2>/dev/null || true

  awk -v wait="$wait" -v ticks=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" \
      -v bytes=$((end_bytes - start_bytes)) -v ns=$((end_ns - start_ns)) \
      -v marks="$marks" -v characters="$characters" \
      'BEGIN {
         s = ns / 1e9
         printf "| %-8s | %5.1f | %6.2f | %8.0f | %4s | %4s |\n", wait, s, 100 * ticks / hz / s,
                bytes / s, marks, characters
       }'
}

echo "Goals: CPU under 2 % of one core, under 20480 bytes/s; the mark flickers when both counts are above 0."
echo
echo "| wait     | s     | CPU %  | bytes/s  | mark | char |"
echo "|---|---:|---:|---:|---:|---:|"
for wait in "${waits[@]}"; do measure "$wait"; done
