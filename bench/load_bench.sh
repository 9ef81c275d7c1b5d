#!/usr/bin/env bash
# A bookmark file of 1 GiB (and one of 64 MiB beside it, to show that memory
# does not grow with the file) cleaned three ways: by the dialogue in a real
# 80x25 terminal (tmux) with its progress lines, by `kalvent IN OUT`, and
# through `-` pipes. Prints the time and the peak resident memory of each,
# and checks that every way gives the same bytes.
# Usage: bench/load_bench.sh [path to kalvent] [MiB of the large file]
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
kalvent=$(realpath "${1:-$top/build/kalvent}")
large=${2:-1024}
work=$(mktemp -d)
socket=kalvent-load-$$
trap 'tmux -L "$socket" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT

peak_kib() { awk -F: '/Maximum resident/ {gsub(/ /,"",$2); print $2}' "$1"; }
elapsed() { awk '/Elapsed \(wall clock\)/ {print $NF}' "$1"; }

echo "| file | way | time (m:ss) | peak resident memory |"
echo "|---|---|---:|---:|"
for mib in 64 "$large"; do
  mkdir -p "$work/$mib"
  cd "$work/$mib"
  python3 "$top/bench/make_bookmarks.py" "$mib" BOOK.HTM

  # The dialogue: Enter picks the only file, "CLEAN" names the output. The
  # pane's last picture must hold both progress lines.
  script="/usr/bin/time -v -o time.txt '$kalvent'; echo \$? > status; exec cat > /dev/null"
  tmux -L "$socket" -f /dev/null new-session -d -x 80 -y 25 -c "$PWD" \
    "env TERM=tmux-256color sh -c \"$script\""
  until tmux -L "$socket" capture-pane -p | grep -q 'BOOK.HTM'; do sleep 0.2; done
  tmux -L "$socket" send-keys Enter
  until tmux -L "$socket" capture-pane -p | grep -q 'Output File Name'; do sleep 0.2; done
  tmux -L "$socket" send-keys CLEAN Enter
  until [[ -s status ]]; do sleep 0.5; done
  tmux -L "$socket" capture-pane -p > pane.txt
  tmux -L "$socket" kill-server
  [[ $(cat status) == 0 ]] || { echo "the dialogue ended with $(cat status)" >&2; exit 1; }
  grep -q 'A HREF' pane.txt || { echo "no progress line on the pane" >&2; cat pane.txt >&2; exit 1; }
  echo "| $mib MiB | dialogue in tmux, progress lines | $(elapsed time.txt) | $(peak_kib time.txt) KiB |"

  /usr/bin/time -v -o time.txt "$kalvent" BOOK.HTM BATCH.HTM 2>/dev/null
  echo "| $mib MiB | kalvent IN OUT | $(elapsed time.txt) | $(peak_kib time.txt) KiB |"
  cmp CLEAN.HTM BATCH.HTM

  cat BOOK.HTM | /usr/bin/time -v -o time.txt "$kalvent" - - 2>/dev/null | cat > PIPED.HTM
  echo "| $mib MiB | cat IN \\| kalvent - - \\| cat > OUT | $(elapsed time.txt) | $(peak_kib time.txt) KiB |"
  cmp CLEAN.HTM PIPED.HTM
  cd "$work"
  rm -rf "$work/$mib"
done
echo
echo "The three ways gave the same bytes for each file."
