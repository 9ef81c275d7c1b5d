#!/usr/bin/env bash
# The pick list of a folder of many "*.HTM" files against `ls` of the same
# folder, both in one real 80x25 terminal (tmux). A kalvent run counts until
# the list's last row reaches the pane (its output is watched through
# `tmux pipe-pane`); then the script types Enter on the first file, "CLEAN"
# and Enter, and the dialogue cleans that empty file and ends. An ls run
# counts until ls ends. Every round times ls and then each kalvent given, one
# after the other in the same pane; the script prints each round's times and,
# for each kalvent, the median of its rounds' ratios to ls.
# Usage: bench/listing_bench.sh [rounds] [files] [other files] [kalvent...]
#   "other files" are "*.TXT" files beside the "*.HTM" ones, which the mask
#   leaves out.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
rounds=${1:-7}
files=${2:-100000}
others=${3:-0}
shift $(($# < 3 ? $# : 3))
programs=()
for program in "${@:-$top/build/kalvent}"; do programs+=("$(realpath "$program")"); done
work=$(mktemp -d)
socket=kalvent-listing-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

mkdir "$work/folder"
python3 - "$work/folder" "$files" "$others" <<'EOF'
import os, sys
folder, files, others = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
for i in range(1, files + 1):
    open(os.path.join(folder, "F%07d.HTM" % i), "w").close()
for i in range(1, others + 1):
    open(os.path.join(folder, "T%07d.TXT" % i), "w").close()
EOF

# Notes when the list's last row, in the list's colour, passes by in the
# pane's output (ls writes no colours), and says so on the channel "seen".
last_row=$(printf 'F%07d.HTM' $((files < 10 ? files : 10)))
cat > "$work/watch.py" <<'EOF'
import os, subprocess, sys, time
pattern = b"\x1b[32m" + sys.argv[1].encode()
seen_file, socket = sys.argv[2], sys.argv[3]
tail = b""
while True:
    chunk = os.read(0, 1 << 16)
    if not chunk:
        break
    now = time.time()
    data = tail + chunk
    found = data.find(pattern)
    if found < 0:
        tail = data[-len(pattern):]
        continue
    tail = data[found + len(pattern):]
    with open(seen_file, "w") as seen:
        seen.write("%.6f\n" % now)
    subprocess.run(["tmux", "-L", socket, "wait-for", "-S", "seen"])
EOF

# The pane's side: waits for each command, runs it and notes the times.
cat > "$work/pane.sh" <<EOF
#!/usr/bin/env bash
cd '$work/folder'
while true; do
  tmux -L '$socket' wait-for -S ready
  tmux -L '$socket' wait-for go
  command=\$(cat ../next)
  [[ \$command == end ]] && exit
  start=\$EPOCHREALTIME
  if [[ \$command == ls ]]; then ls; else "\$command"; fi
  status=\$?
  end=\$EPOCHREALTIME
  rm -f CLEAN.HTM
  echo "\$status \$start \$end" > ../result
  tmux -L '$socket' wait-for -S done
done
EOF
chmod +x "$work/pane.sh"
tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 \
  "env TERM=tmux-256color '$work/pane.sh'"
tmux -L "$socket" pipe-pane -O "python3 '$work/watch.py' '$last_row' '$work/seen' '$socket'"

# Milliseconds that one command took in the pane.
run() {
  tmux -L "$socket" wait-for ready
  echo "$1" > "$work/next"
  tmux -L "$socket" wait-for -S go
  if [[ $1 != ls ]]; then
    tmux -L "$socket" wait-for seen
    tmux -L "$socket" send-keys Enter
    tmux -L "$socket" send-keys -l CLEAN
    tmux -L "$socket" send-keys Enter
  fi
  tmux -L "$socket" wait-for done
  read -r status start end < "$work/result"
  [[ $status == 0 ]] || { echo "$1 ended with $status" >&2; exit 1; }
  [[ $1 == ls ]] || end=$(cat "$work/seen")
  awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", (e - s) * 1000 }'
}

header="| round | ls |"
rule="|---:|---:|"
for program in "${programs[@]}"; do
  header+=" $program | ratio |"
  rule+="---:|---:|"
done
echo "$files \"*.HTM\" files, $others others; times in ms"
echo
echo "$header"
echo "$rule"
ratios=$work/ratios
: > "$ratios"
run ls > /dev/null  # warm-up: the folder in the caches
for program in "${programs[@]}"; do run "$program" > /dev/null; done
for ((round = 1; round <= rounds; round++)); do
  ls_ms=$(run ls)
  line="| $round | $ls_ms |"
  column=0
  for program in "${programs[@]}"; do
    ms=$(run "$program")
    ratio=$(awk -v a="$ms" -v b="$ls_ms" 'BEGIN { printf "%.2f", a / b }')
    echo "$column $ratio" >> "$ratios"
    line+=" $ms | $ratio |"
    column=$((column + 1))
  done
  echo "$line"
done
tmux -L "$socket" wait-for ready
echo end > "$work/next"
tmux -L "$socket" wait-for -S go

echo
column=0
for program in "${programs[@]}"; do
  median=$(awk -v c="$column" '$1 == c { print $2 }' "$ratios" | sort -g |
    awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }')
  echo "median ratio to ls, $program: $median"
  column=$((column + 1))
done
