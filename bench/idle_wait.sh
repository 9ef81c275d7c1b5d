#!/usr/bin/env bash
# Keeps each field editor, the text-mode menu and the pick list in its key
# wait inside tmux for a few seconds and reports what the wait costs: CPU
# time of the process (from /proc/PID/stat), how often it woke (its voluntary
# context switches, from /proc/PID/task/*/status), bytes it wrote to the terminal
# (wchar of /proc/PID/io), and, for the fields, a series of captures of the
# cursor cell, which should show the mark in some and the character in others
# (the menu and the list show no mark).
# Usage: bench/idle_wait.sh [build dir configured with -DKALVENT_BENCH=ON] [seconds] [waits...]
# With IDLE_WAIT_PEER set to another idle_wait program (an older build), each
# wait is measured IDLE_WAIT_ROUNDS times (3 by default) with both programs in
# turn, and the table gives the minimum and median of each.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=$(cd "${1:-$top/build}" && pwd)
seconds=${2:-5}
shift $(($# > 2 ? 2 : $#))
waits=("$@")
((${#waits[@]})) || waits=(text integer decimal date time menu list)
program=$build_dir/bench/idle_wait
[[ -x $program ]] || { echo "no $program: configure with -DKALVENT_BENCH=ON and build" >&2; exit 1; }
peer=${IDLE_WAIT_PEER:-}
rounds=${IDLE_WAIT_ROUNDS:-3}
[[ -z $peer || -x $peer ]] || { echo "no $peer" >&2; exit 1; }

work=$(mktemp -d)
socket=kalvent-bench-$$
export LANG=C.UTF-8 LC_ALL=C.UTF-8
tmux_() { tmux -u -L "$socket" -f "$work/tmux.conf" "$@"; }
trap 'tmux_ kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
printf 'set -g status off\nset -g default-terminal tmux-256color\n' > "$work/tmux.conf"
ticks_per_second=$(getconf CLK_TCK)

# One run of one program in one wait; prints "wait s cpu% wakeups/s bytes/s marks chars".
measure() {
  local program=$1 wait=$2 pid
  rm -f "$work/pid"
  tmux_ new-session -d -s "$wait" -x 80 -y 25 -c "$work" "$program $work/pid $wait"
  for _ in $(seq 200); do [[ -s $work/pid ]] && break; sleep 0.05; done
  [[ -s $work/pid ]] || { echo "$wait: the program did not start" >&2; exit 1; }
  pid=$(cat "$work/pid")
  sleep 0.5  # past the first full drawing

  cpu_ticks() { awk '{ sub(/^.*\) /, ""); print $12 + $13 }' "/proc/$pid/stat"; }
  written() { awk '/^wchar:/ { print $2 }' "/proc/$pid/io"; }
  # A wake-up is a return from a sleep: a voluntary switch (the involuntary
  # ones are preemptions, which other load makes).
  switches() { cat /proc/"$pid"/task/*/status | awk '/^voluntary_ctxt_switches:/ { n += $2 } END { print n }'; }
  local start_ticks start_bytes start_switches start_ns end_ticks end_bytes end_switches end_ns
  start_ticks=$(cpu_ticks)
  start_bytes=$(written)
  start_switches=$(switches)
  start_ns=$(date +%s%N)
  sleep "$seconds"
  end_ticks=$(cpu_ticks)
  end_bytes=$(written)
  end_switches=$(switches)
  end_ns=$(date +%s%N)

  # The cursor cell of every field: row 7, column 22.
  local marks=0 characters=0 line cell
  for _ in $(seq 20); do
    line=$(tmux_ capture-pane -t "$wait" -p -S 6 -E 6)
    cell=${line:21:1}
    if [[ $cell == "■" ]]; then marks=$((marks + 1)); else characters=$((characters + 1)); fi
    sleep 0.037
  done
  [[ $wait == menu || $wait == list ]] && marks=- characters=-
  tmux_ send-keys -t "$wait" Escape
  tmux_ kill-session -t "$wait" 2>/dev/null || true

  awk -v wait="$wait" -v ticks=$((end_ticks - start_ticks)) -v hz="$ticks_per_second" \
      -v bytes=$((end_bytes - start_bytes)) -v ns=$((end_ns - start_ns)) \
      -v wakeups=$((end_switches - start_switches)) \
      -v marks="$marks" -v characters="$characters" \
      'BEGIN {
         s = ns / 1e9
         printf "%s %.1f %.2f %.1f %.0f %s %s\n", wait, s, 100 * ticks / hz / s, wakeups / s,
                bytes / s, marks, characters
       }'
}

# "min / median" of the numbers on standard input.
min_median() { sort -g | awk '{ v[NR] = $1 } END { printf "%s / %s", v[1], v[int((NR + 1) / 2)] }'; }

echo "Goals: CPU under 2 % of one core, under 20480 bytes/s; the mark flickers when both counts are above 0;"
echo "no wake-ups in the menu and the list."
echo
if [[ -z $peer ]]; then
  echo "| wait     | s     | CPU %  | wake-ups/s | bytes/s  | mark | char |"
  echo "|---|---:|---:|---:|---:|---:|---:|"
  for wait in "${waits[@]}"; do
    measure "$program" "$wait" | awk '{ printf "| %-8s | %5s | %6s | %10s | %8s | %4s | %4s |\n", $1, $2, $3, $4, $5, $6, $7 }'
  done
  exit 0
fi

echo "$rounds paired runs of $seconds s each; min / median."
echo "peer: $peer"
echo
echo "| wait | wake-ups/s, peer | wake-ups/s, this | CPU %, peer | CPU %, this | bytes/s, peer | bytes/s, this |"
echo "|---|---:|---:|---:|---:|---:|---:|"
for wait in "${waits[@]}"; do
  : > "$work/peer" && : > "$work/this"
  for _ in $(seq "$rounds"); do
    measure "$peer" "$wait" >> "$work/peer"
    measure "$program" "$wait" >> "$work/this"
  done
  row="| $wait"
  for column in 4 3 5; do
    row+=" | $(awk -v c=$column '{ print $c }' "$work/peer" | min_median)"
    row+=" | $(awk -v c=$column '{ print $c }' "$work/this" | min_median)"
  done
  echo "$row |"
done
